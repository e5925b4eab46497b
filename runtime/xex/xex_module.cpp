#include "runtime/xex/xex_module.h"

#include <fmt/core.h>

#include <algorithm>
#include <cstring>

#include "runtime/filesystem/read_file.h"
#include "runtime/logging/logging.h"
#include "runtime/memory/endian.h"
#include "runtime/memory/memory.h"
#include "runtime/xex/pe_image.h"
#include "runtime/xex/xex_header.h"
#include "runtime/xex/xex_image.h"

namespace loom::xex {
namespace {

// The word at each import entry names its library and ordinal until the runtime binds it.
Status ResolveImports(std::span<const uint8_t> image, uint32_t loadAddress,
                      std::vector<ImportLibrary>& imports, XexError& error) {
  for (size_t index = 0; index < imports.size(); ++index) {
    ImportLibrary& library = imports[index];
    for (ImportEntry& entry : library.entries) {
      const uint64_t offset = uint64_t{entry.address} - loadAddress;
      if (entry.address < loadAddress || !XexFits(image.size(), offset, 4)) {
        return XexRefuse(error, status::kInvalidImageFormat,
                         fmt::format("import entry {:08X} of {} lies outside the image",
                                     entry.address, library.name));
      }
      const uint32_t word = memory::ReadBE32(image.data() + offset);
      const uint32_t kind = word >> 24;
      // Ordinal 0 names nothing: a word of zeros (an entry the loader cleared, or none at all)
      // is not an import.
      if ((kind != kImportVariable && kind != kImportThunk) || ((word >> 16) & 0xFFu) != index ||
          (word & 0xFFFFu) == 0) {
        return XexRefuse(error, status::kInvalidImageFormat,
                         fmt::format("import entry {:08X} of {} holds {:08X}, not an import of "
                                     "that library",
                                     entry.address, library.name, word));
      }
      entry.ordinal = static_cast<uint16_t>(word & 0xFFFFu);
      entry.kind = kind == kImportThunk ? ImportKind::kThunk : ImportKind::kVariable;
    }
  }
  return status::kSuccess;
}

struct MappedRun {
  uint32_t address;
  uint32_t size;
  memory::Protect protect;
  std::string name;
};

// Pages holding writable or zero-filled data are writable; the rest of the image (headers, read-
// only data, code, the padding between sections) is read-only.
std::vector<MappedRun> PlanImageRuns(const std::string& moduleName, uint32_t loadAddress,
                                     uint32_t imageSize, const std::vector<Section>& sections) {
  const uint32_t pageCount =
      (imageSize + memory::Memory::kPageSize - 1) / memory::Memory::kPageSize;
  std::vector<memory::Protect> pages(pageCount, memory::Protect::kRead);
  std::vector<std::string> names(pageCount);
  for (const Section& section : sections) {
    if (section.size == 0) {
      continue;
    }
    const uint32_t first = (section.address - loadAddress) / memory::Memory::kPageSize;
    const uint32_t last =
        (section.address - loadAddress + section.size - 1) / memory::Memory::kPageSize;
    for (uint32_t page = first; page <= last; ++page) {
      if (section.kind == SectionKind::kWritable || section.kind == SectionKind::kZeroFilled) {
        pages[page] = memory::Protect::kReadWrite;
      }
      if (names[page].empty()) {
        names[page] = section.name;
      }
    }
  }
  std::vector<MappedRun> runs;
  for (uint32_t page = 0; page < pageCount; ++page) {
    if (runs.empty() || runs.back().protect != pages[page]) {
      runs.push_back({loadAddress + page * memory::Memory::kPageSize, 0, pages[page],
                      moduleName + " " + (names[page].empty() ? "headers" : names[page])});
    }
    runs.back().size += memory::Memory::kPageSize;
  }
  return runs;
}

Status MapImage(memory::Memory& memory, const std::vector<MappedRun>& runs,
                std::span<const uint8_t> image, uint32_t loadAddress, XexError& error) {
  std::vector<uint32_t> committed;
  auto rollBack = [&] {
    for (uint32_t address : committed) {
      memory.Decommit(address);
    }
  };
  for (const MappedRun& run : runs) {
    if (!memory.Commit(run.address, run.size, memory::Protect::kReadWrite, run.name)) {
      rollBack();
      return XexRefuse(error, status::kConflictingAddresses,
                       fmt::format("the range {:08X}-{:08X} for the image is not free", run.address,
                                   uint64_t{run.address} + run.size));
    }
    committed.push_back(run.address);
    const size_t offset = run.address - loadAddress;
    std::memcpy(memory.Translate(run.address), image.data() + offset,
                std::min<size_t>(run.size, image.size() - offset));
  }
  for (const MappedRun& run : runs) {
    if (run.protect != memory::Protect::kReadWrite &&
        !memory.SetProtect(run.address, run.size, run.protect)) {
      rollBack();
      return XexRefuse(
          error, status::kUnsuccessful,
          fmt::format("the image pages at {:08X} could not be protected", run.address));
    }
  }
  return status::kSuccess;
}

Status LoadXexModule(std::span<const uint8_t> file, memory::Memory& memory,
                     const LoadOptions& options, XexModule& module, XexError& error) {
  if (!memory.valid()) {
    return XexRefuse(error, status::kNoMemory, "the console address space is not reserved");
  }
  XexHeader header;
  if (Status s = ParseXexHeader(file, header, error); Failed(s)) {
    return s;
  }
  std::vector<uint8_t> image;
  if (Status s = ExtractXexImage(file, header, options.key, image, error); Failed(s)) {
    return s;
  }
  XexModule loaded;
  if (Status s = ParsePeSections(image, header.loadAddress, loaded.sections, error); Failed(s)) {
    if (header.encryption == Encryption::kNormal) {
      // A wrong key yields noise, and noise is no PE image.
      return XexRefuse(error, status::kDecryptionFailed,
                       "the decrypted image is not a PE image: the image key "
                       "(xex_image_key) is wrong for this module (" +
                           error.text + ")");
    }
    return s;
  }
  for (const Section& section : loaded.sections) {
    if (section.kind == SectionKind::kZeroFilled) {
      std::memset(image.data() + (section.address - header.loadAddress), 0, section.size);
    }
  }
  if (Status s = ResolveImports(image, header.loadAddress, header.imports, error); Failed(s)) {
    return s;
  }
  loaded.imports = std::move(header.imports);
  const std::vector<MappedRun> runs =
      PlanImageRuns(options.name, header.loadAddress, header.imageSize, loaded.sections);
  if (Status s = MapImage(memory, runs, image, header.loadAddress, error); Failed(s)) {
    return s;
  }
  loaded.name = options.name;
  loaded.moduleFlags = header.moduleFlags;
  loaded.imageFlags = header.imageFlags;
  loaded.loadAddress = header.loadAddress;
  loaded.imageSize = header.imageSize;
  loaded.entryPoint = header.entryPoint;
  loaded.encryption = header.encryption;
  loaded.compression = header.compression;
  loaded.execution = header.execution;
  module = std::move(loaded);
  return status::kSuccess;
}

}  // namespace

const Section* XexModule::FindSection(std::string_view sectionName) const {
  for (const Section& section : sections) {
    if (section.name == sectionName) {
      return &section;
    }
  }
  return nullptr;
}

const ImportLibrary* XexModule::FindLibrary(std::string_view libraryName) const {
  for (const ImportLibrary& library : imports) {
    if (library.name == libraryName) {
      return &library;
    }
  }
  return nullptr;
}

const ImportEntry* XexModule::FindImport(std::string_view libraryName, uint16_t ordinal,
                                         ImportKind kind) const {
  const ImportLibrary* library = FindLibrary(libraryName);
  if (!library) {
    return nullptr;
  }
  for (const ImportEntry& entry : library->entries) {
    if (entry.ordinal == ordinal && entry.kind == kind) {
      return &entry;
    }
  }
  return nullptr;
}

Status LoadXex(std::span<const uint8_t> file, memory::Memory& memory, const LoadOptions& options,
               XexModule& module) {
  XexError error;
  const Status status = LoadXexModule(file, memory, options, module, error);
  if (Failed(status)) {
    LOOM_LOG_ERROR("core", "Cannot load {}: {} ({:08X})", options.name, error.text, status);
  }
  return status;
}

Status LoadXexFile(const std::filesystem::path& path, memory::Memory& memory,
                   const LoadOptions& options, XexModule& module) {
  // An uncompressed image of the largest size with its headers is the largest file worth reading.
  const filesystem::FileContents contents = filesystem::ReadRegularFile(path, 2ull * kMaxImageSize);
  if (!contents.ok()) {
    LOOM_LOG_ERROR("core", "Cannot load {}: {}", options.name, contents.problem());
    return contents.missing ? status::kNoSuchFile : status::kUnsuccessful;
  }
  const std::vector<uint8_t> file(contents.bytes.begin(), contents.bytes.end());
  return LoadXex(file, memory, options, module);
}

Status ParseImageKey(std::string_view text, std::optional<ImageKey>& key) {
  if (text.empty()) {
    key.reset();
    return status::kSuccess;
  }
  ImageKey parsed{};
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  bool ok = text.size() == 2 * parsed.size();
  for (size_t i = 0; ok && i < parsed.size(); ++i) {
    const int high = digit(text[2 * i]);
    const int low = digit(text[2 * i + 1]);
    ok = high >= 0 && low >= 0;
    parsed[i] = static_cast<uint8_t>(high << 4 | low);
  }
  if (!ok) {
    // The text is a secret: say what is wrong with it, never what it is.
    LOOM_LOG_ERROR("core", "xex_image_key must be 32 hex digits ({} characters given)",
                   text.size());
    return status::kInvalidParameter;
  }
  key = parsed;
  return status::kSuccess;
}

}  // namespace loom::xex
