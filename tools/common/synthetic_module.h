// tools/common/synthetic_module.h: the synthetic game module. Its image has the game module's
// layout (read-only data from the image base, code at 0x82060000, writable data from 0x821A0000,
// 0x320000 bytes in all), holds every module data entry at its address with its synthetic value
// and the synthetic marker at the end of the stand-in range, the game's import entries of the
// console services the port replaces, and the compiled-script archive section (empty until the
// script data is built). Shared by the builder and the tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "game/module_data.h"
#include "runtime/memory/endian.h"
#include "tools/common/xex_writer.h"

namespace tools {

inline constexpr uint32_t kSyntheticTitleId = 0x4E4D2017u;
inline constexpr uint32_t kSyntheticMediaId = 0x46574B31u;
inline constexpr uint32_t kSyntheticLoadAddress = game::md::kImageBase;
inline constexpr uint32_t kSyntheticImageSize = game::md::kImageSize;
// The PE headers take the start of the first page; read-only data follows them.
inline constexpr uint32_t kSyntheticReadOnlyStart = 0x82000400u;
inline constexpr uint32_t kSyntheticCodeBase = 0x82060000u;
inline constexpr uint32_t kSyntheticCodeSize = 0x00136B0Cu;
inline constexpr uint32_t kSyntheticWritableStart = 0x821A0000u;
// The script archive closes the image; the writable data's zero-filled part ends where it starts.
inline constexpr uint32_t kSyntheticScriptStart = 0x822F0000u;
inline constexpr uint32_t kSyntheticEntryPoint = kSyntheticCodeBase;
inline constexpr const char* kScriptSectionName = ".scripts";
inline constexpr uint32_t kScriptArchiveMagic = 0x4B565549u;  // "KVUI"

// The import entries of the services the port replaces, at the game's addresses. The ordinals
// are the synthetic module's own; the runtime binds these entries by address.
struct SyntheticImport {
  const char* service;
  uint32_t address;
  uint16_t ordinal;
};
inline constexpr const char* kSyntheticImportLibrary = "xam.xex";
inline constexpr SyntheticImport kSyntheticImports[] = {
    {"XamInputGetState", 0x8219617Cu, 1},
    {"XamShowSigninUI", 0x8219620Cu, 2},
    {"XamUserGetName", 0x8219626Cu, 3},
    {"XamUserGetSigninState", 0x8219627Cu, 4},
    {"XamUserCheckPrivilege", 0x8219628Cu, 5},
    {"XamUserGetXUID", 0x821962BCu, 6},
    {"XamUserReadProfileSettings", 0x821968BCu, 7},
    {"XamUserWriteProfileSettings", 0x821968CCu, 8},
};
inline constexpr uint32_t kSyntheticThunkSize = 16;

// An archive with no scripts: the magic and an entry count of zero.
inline std::vector<uint8_t> EmptyScriptArchive() {
  std::vector<uint8_t> archive(8, 0);
  loom::memory::WriteBE32(archive.data(), kScriptArchiveMagic);
  return archive;
}

// The module description, or an empty image and `problem` set when the manifest collides with
// what the module itself keeps (its headers, the import entries, the script archive).
inline XexModuleLayout SyntheticModuleLayout(
    std::string& problem, const std::vector<uint8_t>& scriptArchive = EmptyScriptArchive()) {
  using loom::xex::SectionKind;
  XexModuleLayout layout;
  layout.loadAddress = kSyntheticLoadAddress;
  layout.imageSize = kSyntheticImageSize;
  layout.entryPoint = kSyntheticEntryPoint;
  layout.execution.titleId = kSyntheticTitleId;
  layout.execution.mediaId = kSyntheticMediaId;
  layout.execution.discNumber = 1;
  layout.execution.discCount = 1;

  problem = game::md::LayoutProblem();
  struct Reserved {
    const char* what;
    uint32_t begin;
    uint32_t end;
  };
  std::vector<Reserved> reserved = {
      {"the module headers", kSyntheticLoadAddress, kSyntheticReadOnlyStart},
      {"the script archive", kSyntheticScriptStart, kSyntheticLoadAddress + kSyntheticImageSize}};
  for (const SyntheticImport& import : kSyntheticImports) {
    reserved.push_back({import.service, import.address, import.address + kSyntheticThunkSize});
  }
  uint32_t writableEnd = kSyntheticWritableStart + 0x1000;
  for (const game::md::EntryInfo& entry : game::md::Entries()) {
    const uint32_t end = entry.address + entry.size;
    for (const Reserved& r : reserved) {
      if (problem.empty() && entry.address < r.end && r.begin < end) {
        problem = std::string(entry.name) + " overlaps " + r.what;
      }
    }
    if (entry.address >= kSyntheticWritableStart && entry.address < kSyntheticScriptStart) {
      writableEnd = std::max(writableEnd, (end + 0xFFFu) & ~0xFFFu);
    }
  }
  if (scriptArchive.size() > kSyntheticLoadAddress + kSyntheticImageSize - kSyntheticScriptStart) {
    problem = "the script archive is larger than its section";
  }
  if (!problem.empty()) {
    return layout;
  }

  layout.sections = {
      {".rdata", kSyntheticReadOnlyStart, kSyntheticCodeBase - kSyntheticReadOnlyStart,
       SectionKind::kReadOnly},
      {".text", kSyntheticCodeBase, kSyntheticCodeSize, SectionKind::kCode},
      {".data", kSyntheticWritableStart, writableEnd - kSyntheticWritableStart,
       SectionKind::kWritable},
      {".bss", writableEnd, kSyntheticScriptStart - writableEnd, SectionKind::kZeroFilled},
      {kScriptSectionName, kSyntheticScriptStart,
       kSyntheticLoadAddress + kSyntheticImageSize - kSyntheticScriptStart, SectionKind::kReadOnly},
  };
  XexImportLayout xam;
  xam.library = kSyntheticImportLibrary;
  for (const SyntheticImport& import : kSyntheticImports) {
    xam.entries.push_back({import.address, import.ordinal, loom::xex::ImportKind::kThunk});
  }
  layout.imports.push_back(std::move(xam));

  layout.image.assign(kSyntheticImageSize, 0);
  for (const game::md::EntryInfo& entry : game::md::Entries()) {
    const std::vector<uint8_t> bytes = game::md::SyntheticBytes(entry);
    std::memcpy(layout.image.data() + (entry.address - kSyntheticLoadAddress), bytes.data(),
                bytes.size());
  }
  // The marker that tells the loader its stand-in entries are real data here.
  std::memcpy(layout.image.data() + (game::md::kSyntheticMarkerAddress - kSyntheticLoadAddress),
              game::md::kSyntheticMarker.data(), game::md::kSyntheticMarkerSize);
  std::copy(scriptArchive.begin(), scriptArchive.end(),
            layout.image.begin() + (kSyntheticScriptStart - kSyntheticLoadAddress));
  return layout;
}

}  // namespace tools
