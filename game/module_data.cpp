#include "game/module_data.h"

#include <fmt/core.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <type_traits>
#include <utility>

#include "runtime/logging/logging.h"
#include "runtime/memory/endian.h"
#include "runtime/memory/memory.h"

namespace game::md {
namespace {

constexpr bool MdInsideImage(uint64_t address, uint64_t size) {
  return address >= kImageBase && address + size <= uint64_t{kImageBase} + kImageSize;
}

// Compile-time checks of each line: inside the image, values that fit their declaration.
#define FWK_MD_SCALAR(name, address, type, synthetic)                                   \
  static_assert(std::is_arithmetic_v<type>, #name ": a scalar has an arithmetic type"); \
  static_assert(MdInsideImage(address, sizeof(type)), #name " lies outside the module image");
#define FWK_MD_ARRAY(name, address, type, count, ...)                                   \
  static_assert(std::is_arithmetic_v<type>, #name ": an array has an arithmetic type"); \
  static_assert((count) > 0, #name ": an array holds at least one value");              \
  static_assert(MdInsideImage(address, uint64_t{sizeof(type)} * (count)),               \
                #name " lies outside the module image");                                \
  static_assert(std::initializer_list<type>{__VA_ARGS__}.size() <= (count),             \
                #name ": more synthetic values than the array holds");
#define FWK_MD_STRING(name, address, capacity, synthetic)                                  \
  static_assert((capacity) > 0, #name ": a string has a capacity");                        \
  static_assert(MdInsideImage(address, capacity), #name " lies outside the module image"); \
  static_assert(sizeof(synthetic) <= (capacity),                                           \
                #name ": the synthetic text and its terminator exceed the capacity");
#define FWK_MD_WSTRING(name, address, capacity, synthetic)          \
  static_assert((capacity) > 0, #name ": a string has a capacity"); \
  static_assert(MdInsideImage(address, uint64_t{2} * (capacity)),   \
                #name " lies outside the module image");            \
  static_assert(sizeof(synthetic) / sizeof(char16_t) <= (capacity), \
                #name ": the synthetic text and its terminator exceed the capacity");
#define FWK_MD_ALIAS(alias, name)
#include "game/module_data.h"
#undef FWK_MD_SCALAR
#undef FWK_MD_ARRAY
#undef FWK_MD_STRING
#undef FWK_MD_WSTRING
#undef FWK_MD_ALIAS

// Console-order codecs, one per member shape. `size` is the entry's size in the image.
template <typename T>
void EncodeMdField(const T& value, uint8_t* out, uint32_t /*size*/) {
  loom::memory::StoreBE(out, value);
}
template <typename T, size_t N>
void EncodeMdField(const std::array<T, N>& values, uint8_t* out, uint32_t /*size*/) {
  for (size_t i = 0; i < N; ++i) {
    loom::memory::StoreBE(out + i * sizeof(T), values[i]);
  }
}
// Text fills its capacity: the characters, then zeros. Text as long as the capacity has no
// terminator, as in the image.
void EncodeMdField(const std::string& text, uint8_t* out, uint32_t size) {
  std::memset(out, 0, size);
  std::memcpy(out, text.data(), std::min<size_t>(text.size(), size));
}
void EncodeMdField(const std::u16string& text, uint8_t* out, uint32_t size) {
  std::memset(out, 0, size);
  const size_t units = std::min<size_t>(text.size(), size / 2);
  for (size_t i = 0; i < units; ++i) {
    loom::memory::StoreBE(out + 2 * i, static_cast<uint16_t>(text[i]));
  }
}

template <typename T>
void DecodeMdField(T& value, const uint8_t* in, uint32_t /*size*/) {
  value = loom::memory::LoadBE<T>(in);
}
template <typename T, size_t N>
void DecodeMdField(std::array<T, N>& values, const uint8_t* in, uint32_t /*size*/) {
  for (size_t i = 0; i < N; ++i) {
    values[i] = loom::memory::LoadBE<T>(in + i * sizeof(T));
  }
}
// Text ends at its terminator or at the end of its capacity, whichever comes first.
void DecodeMdField(std::string& text, const uint8_t* in, uint32_t size) {
  const auto* end = static_cast<const uint8_t*>(std::memchr(in, 0, size));
  text.assign(reinterpret_cast<const char*>(in), end ? static_cast<size_t>(end - in) : size);
}
void DecodeMdField(std::u16string& text, const uint8_t* in, uint32_t size) {
  text.clear();
  for (uint32_t i = 0; i + 1 < size; i += 2) {
    const uint16_t unit = loom::memory::ReadBE16(in + i);
    if (unit == 0) {
      break;
    }
    text.push_back(static_cast<char16_t>(unit));
  }
}

template <auto Member, uint32_t Size>
void EncodeMdMember(const ModuleData& data, uint8_t* out) {
  EncodeMdField(data.*Member, out, Size);
}
template <auto Member, uint32_t Size>
void DecodeMdMember(ModuleData& data, const uint8_t* in) {
  DecodeMdField(data.*Member, in, Size);
}

#define FWK_MD_ENTRY(name, address, size, kind)                              \
  EntryInfo{#name,                                                           \
            address,                                                         \
            static_cast<uint32_t>(size),                                     \
            kind,                                                            \
            &EncodeMdMember<&ModuleData::name, static_cast<uint32_t>(size)>, \
            &DecodeMdMember<&ModuleData::name, static_cast<uint32_t>(size)>},
#define FWK_MD_SCALAR(name, address, type, synthetic) \
  FWK_MD_ENTRY(name, address, sizeof(type), EntryKind::kScalar)
#define FWK_MD_ARRAY(name, address, type, count, ...) \
  FWK_MD_ENTRY(name, address, sizeof(type) * (count), EntryKind::kArray)
#define FWK_MD_STRING(name, address, capacity, synthetic) \
  FWK_MD_ENTRY(name, address, capacity, EntryKind::kString)
#define FWK_MD_WSTRING(name, address, capacity, synthetic) \
  FWK_MD_ENTRY(name, address, 2 * (capacity), EntryKind::kWString)
#define FWK_MD_ALIAS(alias, name)
// The last element only keeps the array non-empty while the manifest is.
const EntryInfo kMdEntries[] = {
#include "game/module_data.h"
    EntryInfo{}};
#undef FWK_MD_ENTRY
#undef FWK_MD_SCALAR
#undef FWK_MD_ARRAY
#undef FWK_MD_STRING
#undef FWK_MD_WSTRING
#undef FWK_MD_ALIAS

#define FWK_MD_SCALAR(name, address, type, synthetic)
#define FWK_MD_ARRAY(name, address, type, count, ...)
#define FWK_MD_STRING(name, address, capacity, synthetic)
#define FWK_MD_WSTRING(name, address, capacity, synthetic)
#define FWK_MD_ALIAS(alias, name) AliasInfo{#alias, #name},
const AliasInfo kMdAliases[] = {
#include "game/module_data.h"
    AliasInfo{}};
#undef FWK_MD_ALIAS

#define FWK_MD_ALIAS(alias, name) data.alias = data.name;
void ApplyMdAliases(ModuleData& data) {
  (void)data;
#include "game/module_data.h"
}
#undef FWK_MD_SCALAR
#undef FWK_MD_ARRAY
#undef FWK_MD_STRING
#undef FWK_MD_WSTRING
#undef FWK_MD_ALIAS

#define FWK_MD_SCALAR(name, address, type, synthetic) data.name = type{synthetic};
#define FWK_MD_ARRAY(name, address, type, count, ...) \
  data.name = std::array<type, count>{__VA_ARGS__};
#define FWK_MD_STRING(name, address, capacity, synthetic) data.name = synthetic;
#define FWK_MD_WSTRING(name, address, capacity, synthetic) data.name = synthetic;
#define FWK_MD_ALIAS(alias, name)
ModuleData MakeSyntheticData() {
  ModuleData data;
#include "game/module_data.h"
  ApplyMdAliases(data);
  return data;
}
#undef FWK_MD_SCALAR
#undef FWK_MD_ARRAY
#undef FWK_MD_STRING
#undef FWK_MD_WSTRING
#undef FWK_MD_ALIAS

ModuleData& MdStorage() {
  static ModuleData data;
  return data;
}

// True when every byte of the range lies in committed memory that may be read.
bool MdReadable(const loom::memory::Memory& memory, uint32_t address, uint32_t size) {
  return memory.ReadableExtent(address) >= size;
}

}  // namespace

std::span<const EntryInfo> Entries() { return {kMdEntries, std::size(kMdEntries) - 1}; }

std::span<const AliasInfo> Aliases() { return {kMdAliases, std::size(kMdAliases) - 1}; }

const EntryInfo* FindEntry(std::string_view name) {
  for (const EntryInfo& entry : Entries()) {
    if (entry.name == name) {
      return &entry;
    }
  }
  return nullptr;
}

const ModuleData& Synthetic() {
  static const ModuleData data = MakeSyntheticData();
  return data;
}

std::vector<uint8_t> SyntheticBytes(const EntryInfo& entry) {
  std::vector<uint8_t> bytes(entry.size);
  entry.encode(Synthetic(), bytes.data());
  return bytes;
}

std::string LayoutProblem() {
  std::vector<const EntryInfo*> sorted;
  for (const EntryInfo& entry : Entries()) {
    if (!MdInsideImage(entry.address, entry.size)) {
      return fmt::format("{} at {:08X} ({} bytes) lies outside the game module image", entry.name,
                         entry.address, entry.size);
    }
    sorted.push_back(&entry);
  }
  std::sort(sorted.begin(), sorted.end(),
            [](const EntryInfo* a, const EntryInfo* b) { return a->address < b->address; });
  for (size_t i = 1; i < sorted.size(); ++i) {
    const EntryInfo& previous = *sorted[i - 1];
    const EntryInfo& next = *sorted[i];
    if (uint64_t{previous.address} + previous.size > next.address) {
      return fmt::format(
          "{} at {:08X} ({} bytes) and {} at {:08X} share bytes; one address with several roles "
          "is one entry with FWK_MD_ALIAS lines",
          previous.name, previous.address, previous.size, next.name, next.address);
    }
  }
  return {};
}

const ModuleData& Data() { return MdStorage(); }

loom::Status LoadFromImage(const loom::memory::Memory& memory, std::string* problem) {
  std::string text = LayoutProblem();
  loom::Status status = loom::status::kInvalidParameter;
  ModuleData loaded;
  if (text.empty()) {
    for (const EntryInfo& entry : Entries()) {
      if (!MdReadable(memory, entry.address, entry.size)) {
        text = fmt::format("module data {} at {:08X} ({} bytes) is not in the mapped module",
                           entry.name, entry.address, entry.size);
        status = loom::status::kInvalidAddress;
        break;
      }
      entry.decode(loaded, memory.Translate(entry.address));
    }
  }
  if (!text.empty()) {
    LOOM_LOG_ERROR("core", "Module data not loaded: {}", text);
    if (problem) {
      *problem = std::move(text);
    }
    return status;
  }
  ApplyMdAliases(loaded);
  MdStorage() = std::move(loaded);
  return loom::status::kSuccess;
}

void LoadSynthetic() { MdStorage() = Synthetic(); }

}  // namespace game::md
