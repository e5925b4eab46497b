// game/module_data/manifest.h: what a manifest of module data is made of, whatever block it
// fills. The game's manifest (game/module_data.h) is one; tests of the mechanism declare their
// own from a list of their own, so that nothing the game does not read is in the game's block.
//
// A manifest list is a file of X-macro lines, expanded by game/module_data/declare.inc (the
// members of the native block) and game/module_data/define.inc (the entry table, the synthetic
// values and the compile-time checks); the line forms are described in game/module_data.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace loom::memory {
class Memory;
}

namespace game::md {

// The game module's image.
inline constexpr uint32_t kImageBase = 0x82000000u;
inline constexpr uint32_t kImageSize = 0x00320000u;

// Addresses for entries whose console address is not known yet: the tail of the code range's
// last 64 KiB page. Code ends at 0x82196B0C and writable data begins at 0x821A0000; the module
// keeps nothing there but the code page's padding.
inline constexpr uint32_t kStandInBase = 0x82197000u;
inline constexpr uint32_t kStandInEnd = 0x821A0000u;

// The synthetic module says it is one with these bytes at the end of the stand-in range. A
// module without them is a real one: its stand-in range is padding, so the stand-in entries
// keep their synthetic values.
inline constexpr uint32_t kSyntheticMarkerSize = 16;
inline constexpr uint32_t kSyntheticMarkerAddress = kStandInEnd - kSyntheticMarkerSize;
inline constexpr std::string_view kSyntheticMarker = "FWK:SYNTHETIC:01";
static_assert(kSyntheticMarker.size() == kSyntheticMarkerSize);

// An address written FWK_MD_STAND_IN(address) in a manifest line.
struct StandIn {
  uint32_t address;
};
#define FWK_MD_STAND_IN(address) \
  ::game::md::StandIn { address }
constexpr uint32_t AddressOf(uint32_t address) { return address; }
constexpr uint32_t AddressOf(StandIn standIn) { return standIn.address; }
constexpr bool IsStandIn(uint32_t) { return false; }
constexpr bool IsStandIn(StandIn) { return true; }
constexpr bool InStandInRange(uint32_t address) {
  return address >= kStandInBase && address < kStandInEnd;
}
constexpr bool InsideImage(uint64_t address, uint64_t size) {
  return address >= kImageBase && address + size <= uint64_t{kImageBase} + kImageSize;
}

// The subsystem of a manifest file: its name without folder and extension.
constexpr std::string_view AreaOf(std::string_view file) {
  const size_t slash = file.find_last_of("/\\");
  if (slash != std::string_view::npos) {
    file.remove_prefix(slash + 1);
  }
  return file.substr(0, file.find('.'));
}

// A table of console pointers to NUL-terminated text, and the text they point at. The pointers
// are the entry's bytes; the text is read where they point when the module loads.
template <size_t N>
struct StringPointerTable {
  std::array<uint32_t, N> pointers{};
  std::array<std::string, N> strings;

  const std::string& operator[](size_t index) const { return strings[index]; }
  static constexpr size_t size() { return N; }
  auto begin() const { return strings.begin(); }
  auto end() const { return strings.end(); }
};

enum class EntryKind : uint8_t { kScalar, kArray, kString, kWString, kRecord, kPointerTable };

// One entry as the image holds it. A family's items are entries named `family[index]`;
// aliases have no entry of their own.
template <typename Data>
struct Entry {
  std::string_view name;
  std::string_view area;  // the manifest file that declares it
  uint32_t address = 0;
  uint32_t size = 0;  // bytes the entry occupies in the image
  EntryKind kind = EntryKind::kScalar;
  bool standIn = false;
  // Writes the entry's member of `data` in console order into `out` (size bytes).
  void (*encode)(const Data& data, uint8_t* out) = nullptr;
  // Reads the entry's member of `data` from `in` (size bytes in console order).
  void (*decode)(Data& data, const uint8_t* in) = nullptr;
};

struct AliasInfo {
  std::string_view alias;
  std::string_view name;
};

// An entry whose synthetic value is the natural one rather than a distinct test value.
struct NaturalInfo {
  std::string_view name;
  std::string_view reason;
};

struct FamilyInfo {
  std::string_view name;
  uint32_t count = 0;
};

template <typename Data>
struct PointerTableInfo {
  std::string_view name;
  std::string_view family;  // the strings the synthetic table points at
  // Reads the text the table's pointers point at; false, with `problem` set, when one points
  // where the module holds no terminated text.
  bool (*resolve)(Data& data, const loom::memory::Memory& memory, std::string& problem) = nullptr;
  // Copies the table's text from `from`, for a table whose pointers were not read.
  void (*copy)(Data& data, const Data& from) = nullptr;
};

template <typename Data>
struct Manifest {
  std::span<const Entry<Data>> entries;
  std::span<const AliasInfo> aliases;
  std::span<const NaturalInfo> natural;
  std::span<const FamilyInfo> families;
  std::span<const PointerTableInfo<Data>> pointerTables;
  void (*applyAliases)(Data& data) = nullptr;
  // The values the synthetic module holds.
  const Data& (*synthetic)() = nullptr;

  const Entry<Data>* Find(std::string_view name) const {
    for (const Entry<Data>& entry : entries) {
      if (entry.name == name) {
        return &entry;
      }
    }
    return nullptr;
  }
  // Why the entry's synthetic value is the natural one; empty when it is a distinct value.
  std::string_view NaturalReason(std::string_view name) const {
    for (const NaturalInfo& info : natural) {
      if (info.name == name) {
        return info.reason;
      }
    }
    return {};
  }
};

}  // namespace game::md
