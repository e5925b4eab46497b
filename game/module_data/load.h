// game/module_data/load.h: checking a manifest's layout and filling its block from a mapped
// module or from the synthetic values. Included where a manifest's tables are defined
// (game/module_data.cpp, and tests with a manifest of their own).
#pragma once

#include <fmt/core.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "game/module_data/codec.h"
#include "game/module_data/manifest.h"
#include "runtime/logging/logging.h"
#include "runtime/memory/memory.h"
#include "runtime/status.h"

namespace game::md {

// The codec of one entry's member, by its shape. `size` is the entry's size in the image.
template <typename T>
void EncodeEntry(const T& value, uint8_t* out, uint32_t /*size*/) {
  EncodeValue(value, out);
}
inline void EncodeEntry(const std::string& text, uint8_t* out, uint32_t size) {
  EncodeText(text, out, size);
}
inline void EncodeEntry(const std::u16string& text, uint8_t* out, uint32_t size) {
  EncodeText(text, out, size);
}
template <size_t N>
void EncodeEntry(const StringPointerTable<N>& table, uint8_t* out, uint32_t /*size*/) {
  EncodeValue(table.pointers, out);
}

template <typename T>
void DecodeEntry(T& value, const uint8_t* in, uint32_t /*size*/) {
  DecodeValue(value, in);
}
inline void DecodeEntry(std::string& text, const uint8_t* in, uint32_t size) {
  DecodeText(text, in, size);
}
inline void DecodeEntry(std::u16string& text, const uint8_t* in, uint32_t size) {
  DecodeText(text, in, size);
}
template <size_t N>
void DecodeEntry(StringPointerTable<N>& table, const uint8_t* in, uint32_t /*size*/) {
  DecodeValue(table.pointers, in);
}

// The text at `address`: it must lie in readable memory of the module image and end there.
inline bool ReadImageText(const loom::memory::Memory& memory, uint32_t address, std::string& text) {
  if (!InsideImage(address, 1)) {
    return false;
  }
  const uint64_t limit = std::min<uint64_t>(memory.ReadableExtent(address),
                                            uint64_t{kImageBase} + kImageSize - address);
  const uint8_t* bytes = limit > 0 ? memory.Translate(address) : nullptr;
  const auto* end =
      bytes ? static_cast<const uint8_t*>(std::memchr(bytes, 0, static_cast<size_t>(limit)))
            : nullptr;
  if (!end) {
    return false;
  }
  text.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(end - bytes));
  return true;
}

template <size_t N>
bool ResolvePointerTable(std::string_view name, StringPointerTable<N>& table,
                         const loom::memory::Memory& memory, std::string& problem) {
  for (size_t i = 0; i < N; ++i) {
    if (!ReadImageText(memory, table.pointers[i], table.strings[i])) {
      problem = fmt::format("module data {}[{}] points at {:08X}, where the module holds no text",
                            name, i, table.pointers[i]);
      return false;
    }
  }
  return true;
}

// The synthetic table points at the items of its family, and holds their text.
template <typename Data, size_t N, typename Family>
void PointAtFamily(StringPointerTable<N>& table, const Family& family,
                   std::span<const Entry<Data>> entries, std::string_view familyName) {
  for (size_t i = 0; i < N; ++i) {
    const std::string item = fmt::format("{}[{}]", familyName, i);
    for (const Entry<Data>& entry : entries) {
      if (entry.name == item) {
        table.pointers[i] = entry.address;
      }
    }
    table.strings[i] = family[i];
  }
}

template <typename Data>
std::vector<uint8_t> EntryBytes(const Entry<Data>& entry, const Data& data) {
  std::vector<uint8_t> bytes(entry.size);
  entry.encode(data, bytes.data());
  return bytes;
}

inline bool HasSyntheticMarker(const loom::memory::Memory& memory) {
  return memory.ReadableExtent(kSyntheticMarkerAddress) >= kSyntheticMarkerSize &&
         std::memcmp(memory.Translate(kSyntheticMarkerAddress), kSyntheticMarker.data(),
                     kSyntheticMarkerSize) == 0;
}

// The first problem of the manifest's layout (an entry outside the module image, two entries
// sharing bytes, an entry over the synthetic marker, a family with an item missing), named
// with the entries concerned; empty when there is none.
template <typename Data>
std::string ManifestProblem(const Manifest<Data>& manifest) {
  std::vector<const Entry<Data>*> sorted;
  for (const Entry<Data>& entry : manifest.entries) {
    if (!InsideImage(entry.address, entry.size)) {
      return fmt::format("{} at {:08X} ({} bytes) lies outside the game module image", entry.name,
                         entry.address, entry.size);
    }
    if (entry.address < kSyntheticMarkerAddress + kSyntheticMarkerSize &&
        kSyntheticMarkerAddress < uint64_t{entry.address} + entry.size) {
      return fmt::format("{} at {:08X} ({} bytes) covers the synthetic module's marker", entry.name,
                         entry.address, entry.size);
    }
    sorted.push_back(&entry);
  }
  std::sort(sorted.begin(), sorted.end(),
            [](const Entry<Data>* a, const Entry<Data>* b) { return a->address < b->address; });
  for (size_t i = 1; i < sorted.size(); ++i) {
    const Entry<Data>& previous = *sorted[i - 1];
    const Entry<Data>& next = *sorted[i];
    if (uint64_t{previous.address} + previous.size > next.address) {
      return fmt::format(
          "{} at {:08X} ({} bytes) and {} at {:08X} share bytes; one address with several roles "
          "is one entry with FWK_MD_ALIAS lines",
          previous.name, previous.address, previous.size, next.name, next.address);
    }
  }
  for (const FamilyInfo& family : manifest.families) {
    for (uint32_t i = 0; i < family.count; ++i) {
      if (!manifest.Find(fmt::format("{}[{}]", family.name, i))) {
        return fmt::format("family {} has no item {}", family.name, i);
      }
    }
  }
  return {};
}

// Fills `out` from the mapped module. Every entry must lie in mapped memory and every pointer
// table point at text there; the first that does not is logged and returned in `problem` (when
// given), the status is a failure and `out` keeps its values. A module without the synthetic
// marker is a real one: its stand-in entries keep their synthetic values, and one warning says
// how many do, by subsystem.
template <typename Data>
loom::Status LoadManifest(const Manifest<Data>& manifest, const loom::memory::Memory& memory,
                          Data& out, std::string* problem) {
  std::string text = ManifestProblem(manifest);
  loom::Status status = loom::status::kInvalidParameter;
  Data loaded;
  const bool synthetic = HasSyntheticMarker(memory);
  std::map<std::string_view, int> standIns;
  int standInCount = 0;
  if (text.empty()) {
    for (const Entry<Data>& entry : manifest.entries) {
      if (entry.standIn && !synthetic) {
        const std::vector<uint8_t> bytes = EntryBytes(entry, manifest.synthetic());
        entry.decode(loaded, bytes.data());
        ++standIns[entry.area];
        ++standInCount;
        continue;
      }
      if (memory.ReadableExtent(entry.address) < entry.size) {
        text = fmt::format("module data {} at {:08X} ({} bytes) is not in the mapped module",
                           entry.name, entry.address, entry.size);
        status = loom::status::kInvalidAddress;
        break;
      }
      entry.decode(loaded, memory.Translate(entry.address));
    }
  }
  for (const PointerTableInfo<Data>& table : manifest.pointerTables) {
    if (!text.empty()) {
      break;
    }
    const Entry<Data>* entry = manifest.Find(table.name);
    if (entry && entry->standIn && !synthetic) {
      table.copy(loaded, manifest.synthetic());
    } else if (!table.resolve(loaded, memory, text)) {
      status = loom::status::kInvalidAddress;
    }
  }
  if (!text.empty()) {
    LOOM_LOG_ERROR("core", "Module data not loaded: {}", text);
    if (problem) {
      *problem = std::move(text);
    }
    return status;
  }
  if (standInCount > 0) {
    std::string areas;
    for (const auto& [area, count] : standIns) {
      areas += fmt::format("{}{} {}", areas.empty() ? "" : ", ", area, count);
    }
    LOOM_LOG_WARN("core",
                  "The game module is not the synthetic one: {} module data entries whose "
                  "addresses are not known yet keep their built-in values ({})",
                  standInCount, areas);
  }
  manifest.applyAliases(loaded);
  out = std::move(loaded);
  return loom::status::kSuccess;
}

}  // namespace game::md
