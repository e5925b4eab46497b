#include "runtime/xex/xex_header.h"

#include <fmt/core.h>

#include <bit>
#include <cstring>
#include <set>

#include "runtime/memory/endian.h"

namespace loom::xex {
namespace {

// The data of one optional header, found inside the header area [0, areaSize).
Status LocateHeaderData(std::span<const uint8_t> area, uint32_t key, uint32_t value,
                        std::span<const uint8_t>& data, XexError& error) {
  const uint32_t kind = key & 0xFFu;
  uint64_t size = 0;
  if (kind == 0xFFu) {
    if (!XexFits(area.size(), value, 4)) {
      return XexRefuse(
          error, status::kInvalidImageFormat,
          fmt::format("optional header {:08X} at 0x{:X} lies past the header area", key, value));
    }
    size = memory::ReadBE32(area.data() + value);
    if (size < 4) {
      return XexRefuse(error, status::kInvalidImageFormat,
                       fmt::format("optional header {:08X} has a size of {}", key, size));
    }
  } else {
    size = uint64_t{kind} * 4;
  }
  if (!XexFits(area.size(), value, size)) {
    return XexRefuse(
        error, status::kInvalidImageFormat,
        fmt::format("optional header {:08X} (0x{:X} bytes at 0x{:X}) runs past the header area",
                    key, size, value));
  }
  data = area.subspan(value, size);
  return status::kSuccess;
}

Status ParseFileFormat(std::span<const uint8_t> data, XexHeader& header, XexError& error) {
  if (data.size() < file_format::kBlocks) {
    return XexRefuse(error, status::kInvalidImageFormat,
                     fmt::format("file format information of {} bytes is too short", data.size()));
  }
  const uint16_t encryption = memory::ReadBE16(data.data() + file_format::kEncryption);
  const uint16_t compression = memory::ReadBE16(data.data() + file_format::kCompression);
  if (encryption > static_cast<uint16_t>(Encryption::kNormal)) {
    return XexRefuse(error, status::kNotSupported,
                     fmt::format("unknown encryption type {}", encryption));
  }
  header.encryption = static_cast<Encryption>(encryption);
  switch (static_cast<Compression>(compression)) {
    case Compression::kNone:
    case Compression::kBasic:
    case Compression::kNormal:
      break;
    case Compression::kDelta:
      return XexRefuse(error, status::kNotSupported,
                       "the image is a delta patch, which this loader does not apply");
    default:
      return XexRefuse(error, status::kNotSupported,
                       fmt::format("unknown compression type {}", compression));
  }
  header.compression = static_cast<Compression>(compression);
  if (header.compression == Compression::kBasic) {
    const size_t blockBytes = data.size() - file_format::kBlocks;
    if (blockBytes % file_format::kBlockSize != 0) {
      return XexRefuse(
          error, status::kInvalidImageFormat,
          fmt::format("basic compression table of {} bytes is not whole blocks", blockBytes));
    }
    for (size_t at = file_format::kBlocks; at < data.size(); at += file_format::kBlockSize) {
      header.blocks.push_back(
          {memory::ReadBE32(data.data() + at), memory::ReadBE32(data.data() + at + 4)});
    }
  }
  if (header.compression == Compression::kNormal) {
    if (data.size() < file_format::kNormalInfoSize) {
      return XexRefuse(
          error, status::kInvalidImageFormat,
          fmt::format("normal compression information of {} bytes is too short", data.size()));
    }
    const uint32_t window = memory::ReadBE32(data.data() + file_format::kWindowSize);
    const bool powerOfTwo = window != 0 && (window & (window - 1)) == 0;
    if (!powerOfTwo || window < (1u << kLzxMinWindowBits) || window > (1u << kLzxMaxWindowBits)) {
      return XexRefuse(error, status::kInvalidImageFormat,
                       fmt::format("LZX window of 0x{:X} bytes is none of the powers of two "
                                   "from 32 KiB to 2 MiB",
                                   window));
    }
    header.lzxWindowBits = std::countr_zero(window);
    header.firstBlockSize = memory::ReadBE32(data.data() + file_format::kFirstBlockSize);
    std::memcpy(header.firstBlockDigest.data(), data.data() + file_format::kFirstBlockDigest,
                kDigestSize);
  }
  return status::kSuccess;
}

Status ParseImports(std::span<const uint8_t> data, XexHeader& header, XexError& error) {
  using namespace import_libraries;
  auto refuse = [&](std::string text) {
    return XexRefuse(error, status::kInvalidImageFormat, "import libraries: " + text);
  };
  if (data.size() < kNames) {
    return refuse("header too short");
  }
  const uint32_t tableSize = memory::ReadBE32(data.data() + kNameTableSize);
  const uint32_t nameCount = memory::ReadBE32(data.data() + kNameCount);
  if (!XexFits(data.size(), kNames, tableSize)) {
    return refuse(fmt::format("name table of {} bytes runs past the header", tableSize));
  }
  const std::span<const uint8_t> table = data.subspan(kNames, tableSize);
  std::vector<std::string> names;
  size_t at = 0;
  for (uint32_t i = 0; i < nameCount; ++i) {
    while (at < table.size() && table[at] == 0) {
      ++at;  // the padding after the previous name
    }
    const void* end =
        at < table.size() ? std::memchr(table.data() + at, 0, table.size() - at) : nullptr;
    if (!end) {
      return refuse(fmt::format("name {} of {} is missing or not terminated", i, nameCount));
    }
    const size_t length = static_cast<const uint8_t*>(end) - (table.data() + at);
    names.emplace_back(reinterpret_cast<const char*>(table.data() + at), length);
    at += length + 1;
  }
  for (size_t offset = kNames + size_t{tableSize}; offset < data.size();) {
    if (!XexFits(data.size(), offset, kLibraryEntries)) {
      return refuse(fmt::format("library record at +0x{:X} is truncated", offset));
    }
    const uint8_t* record = data.data() + offset;
    const uint32_t recordSize = memory::ReadBE32(record + kLibrarySize);
    const uint16_t nameIndex = memory::ReadBE16(record + kLibraryNameIndex);
    const uint16_t entryCount = memory::ReadBE16(record + kLibraryEntryCount);
    if (recordSize < kLibraryEntries || !XexFits(data.size(), offset, recordSize) ||
        kLibraryEntries + 4ull * entryCount > recordSize) {
      return refuse(fmt::format("library record at +0x{:X} has a bad size ({} bytes, {} entries)",
                                offset, recordSize, entryCount));
    }
    if (nameIndex >= names.size()) {
      return refuse(fmt::format("library record at +0x{:X} names library {} of {}", offset,
                                nameIndex, names.size()));
    }
    ImportLibrary library;
    library.name = names[nameIndex];
    library.id = memory::ReadBE32(record + kLibraryId);
    library.version = memory::ReadBE32(record + kLibraryVersion);
    library.minVersion = memory::ReadBE32(record + kLibraryMinVersion);
    for (uint32_t i = 0; i < entryCount; ++i) {
      library.entries.push_back(
          {memory::ReadBE32(record + kLibraryEntries + 4 * i), 0, ImportKind::kThunk});
    }
    header.imports.push_back(std::move(library));
    offset += recordSize;
  }
  return status::kSuccess;
}

Status ParseSecurityInfo(std::span<const uint8_t> area, XexHeader& header, XexError& error) {
  using namespace security_info;
  const uint32_t at = header.securityInfoOffset;
  if (!XexFits(area.size(), at, kPageDescriptors)) {
    return XexRefuse(error, status::kInvalidImageFormat,
                     fmt::format("security info at 0x{:X} runs past the header area", at));
  }
  const uint8_t* info = area.data() + at;
  header.imageSize = memory::ReadBE32(info + kImageSize);
  header.imageFlags = memory::ReadBE32(info + kImageFlags);
  header.loadAddress = memory::ReadBE32(info + kLoadAddress);
  header.pageDescriptorCount = memory::ReadBE32(info + kPageDescriptorCount);
  if (!XexFits(area.size() - at, kPageDescriptors,
               uint64_t{header.pageDescriptorCount} * kPageDescriptorSize)) {
    return XexRefuse(
        error, status::kInvalidImageFormat,
        fmt::format("{} page descriptors run past the header area", header.pageDescriptorCount));
  }
  if (header.imageSize == 0) {
    return XexRefuse(error, status::kInvalidImageFormat, "the image size is zero");
  }
  if (header.imageSize > kMaxImageSize) {
    return XexRefuse(
        error, status::kInvalidImageFormat,
        fmt::format("image size 0x{:X} is larger than any module image", header.imageSize));
  }
  const uint64_t end = uint64_t{header.loadAddress} + header.imageSize;
  constexpr uint64_t kAliasBase = 0xE0000000u;  // the physical aliases begin here
  if (header.loadAddress % kSmallPageSize != 0 || end > 0x100000000ull ||
      (header.loadAddress < kAliasBase && end > kAliasBase)) {
    return XexRefuse(error, status::kInvalidImageFormat,
                     fmt::format("image of 0x{:X} bytes cannot load at {:08X}", header.imageSize,
                                 header.loadAddress));
  }
  const uint64_t pageSize =
      (header.imageFlags & kImageSmallPages) != 0 ? kSmallPageSize : kLargePageSize;
  uint64_t described = 0;
  for (uint32_t i = 0; i < header.pageDescriptorCount; ++i) {
    described +=
        (memory::ReadBE32(info + kPageDescriptors + i * kPageDescriptorSize) >> 4) * pageSize;
  }
  if (described > (uint64_t{header.imageSize} + pageSize - 1) / pageSize * pageSize) {
    return XexRefuse(error, status::kInvalidImageFormat,
                     fmt::format("page descriptors describe 0x{:X} bytes of a 0x{:X}-byte "
                                 "image",
                                 described, header.imageSize));
  }
  return status::kSuccess;
}

}  // namespace

Status ParseXexHeader(std::span<const uint8_t> file, XexHeader& header, XexError& error) {
  using namespace file_header;
  if (file.size() < kHeaders) {
    return XexRefuse(error, status::kInvalidImageFormat,
                     fmt::format("file of {} bytes is shorter than a module header", file.size()));
  }
  const uint32_t magic = memory::ReadBE32(file.data() + kMagicField);
  if (magic != kMagic) {
    return XexRefuse(error, status::kInvalidImageFormat,
                     fmt::format("bad magic {:08X}: not an XEX2 module", magic));
  }
  header = XexHeader{};
  header.moduleFlags = memory::ReadBE32(file.data() + kModuleFlags);
  header.peDataOffset = memory::ReadBE32(file.data() + kPeDataOffset);
  header.securityInfoOffset = memory::ReadBE32(file.data() + kSecurityInfoOffset);
  const uint32_t headerCount = memory::ReadBE32(file.data() + kHeaderCount);
  if ((header.moduleFlags & (kModulePatch | kModulePatchFull | kModulePatchDelta)) != 0) {
    return XexRefuse(error, status::kNotSupported,
                     fmt::format("module flags {:08X} mark a patch, which this loader does "
                                 "not apply",
                                 header.moduleFlags));
  }
  if (header.peDataOffset < kHeaders || header.peDataOffset > file.size()) {
    return XexRefuse(error, status::kInvalidImageFormat,
                     fmt::format("PE data offset 0x{:X} lies outside the file ({} bytes)",
                                 header.peDataOffset, file.size()));
  }
  // Every header lies before the image data.
  const std::span<const uint8_t> area = file.first(header.peDataOffset);
  if (!XexFits(area.size(), kHeaders, uint64_t{headerCount} * kHeaderEntrySize)) {
    return XexRefuse(error, status::kInvalidImageFormat,
                     fmt::format("{} optional headers run past the header area", headerCount));
  }
  if (Status s = ParseSecurityInfo(area, header, error); Failed(s)) {
    return s;
  }

  bool haveFileFormat = false;
  std::set<uint32_t> seen;
  for (uint32_t i = 0; i < headerCount; ++i) {
    const uint8_t* entry = area.data() + kHeaders + i * kHeaderEntrySize;
    const uint32_t key = memory::ReadBE32(entry);
    const uint32_t value = memory::ReadBE32(entry + 4);
    const bool known = key == header_key::kFileFormatInfo || key == header_key::kEntryPoint ||
                       key == header_key::kImageBaseAddress ||
                       key == header_key::kImportLibraries || key == header_key::kExecutionInfo;
    if (!known) {
      continue;
    }
    if (!seen.insert(key).second) {
      return XexRefuse(error, status::kInvalidImageFormat,
                       fmt::format("optional header {:08X} appears twice", key));
    }
    if (key == header_key::kEntryPoint) {
      header.entryPoint = value;
      continue;
    }
    if (key == header_key::kImageBaseAddress) {
      if (value != header.loadAddress) {
        return XexRefuse(error, status::kInvalidImageFormat,
                         fmt::format("image base {:08X} differs from the load address {:08X}",
                                     value, header.loadAddress));
      }
      continue;
    }
    std::span<const uint8_t> data;
    if (Status s = LocateHeaderData(area, key, value, data, error); Failed(s)) {
      return s;
    }
    Status s = status::kSuccess;
    if (key == header_key::kFileFormatInfo) {
      haveFileFormat = true;
      s = ParseFileFormat(data, header, error);
    } else if (key == header_key::kImportLibraries) {
      s = ParseImports(data, header, error);
    } else {
      using namespace execution_info;
      ExecutionInfo& e = header.execution;
      e.mediaId = memory::ReadBE32(data.data() + kMediaId);
      e.version = memory::ReadBE32(data.data() + kVersion);
      e.baseVersion = memory::ReadBE32(data.data() + kBaseVersion);
      e.titleId = memory::ReadBE32(data.data() + kTitleId);
      e.platform = data[kPlatform];
      e.executableType = data[kExecutableType];
      e.discNumber = data[kDiscNumber];
      e.discCount = data[kDiscCount];
    }
    if (Failed(s)) {
      return s;
    }
  }
  if (!haveFileFormat) {
    return XexRefuse(error, status::kInvalidImageFormat, "no file format information");
  }
  if (header.entryPoint != 0 && (header.entryPoint < header.loadAddress ||
                                 header.entryPoint - header.loadAddress >= header.imageSize)) {
    return XexRefuse(error, status::kInvalidImageFormat,
                     fmt::format("entry point {:08X} lies outside the image", header.entryPoint));
  }
  return status::kSuccess;
}

}  // namespace loom::xex
