// tools/common/xex_writer.h: writes XEX2 modules the loader in runtime/xex reads: a memory image
// with PE headers, sections, import entries and execution info, stored uncompressed, with basic
// block compression or with normal compression (LZX frames in a chain of blocks with SHA-1
// digests), optionally AES-128-CBC encrypted with a key the caller gives. Shared by the
// synthetic data builder and the tests (header-only: tools/ holds executables, not libraries).
// The security info's digests, signature and key field are left zero; the loader does not use
// them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/memory/endian.h"
#include "runtime/xex/aes_cbc.h"
#include "runtime/xex/sha1.h"
#include "runtime/xex/xex_format.h"
#include "runtime/xex/xex_module.h"
#include "tools/common/lzx_encoder.h"

namespace tools {

struct XexSectionLayout {
  std::string name;  // at most 8 characters
  uint32_t address = 0;
  uint32_t size = 0;
  loom::xex::SectionKind kind = loom::xex::SectionKind::kReadOnly;
};

struct XexImportLayout {
  std::string library;
  uint32_t version = 0;
  uint32_t minVersion = 0;
  std::vector<loom::xex::ImportEntry> entries;
};

struct XexModuleLayout {
  uint32_t moduleFlags = loom::xex::kModuleTitle;
  uint32_t loadAddress = 0;
  uint32_t imageSize = 0;
  uint32_t entryPoint = 0;
  loom::xex::ExecutionInfo execution;
  std::vector<XexSectionLayout> sections;
  std::vector<XexImportLayout> imports;
  // The image as it lies in memory (imageSize bytes, shorter is zero-extended). The writer puts
  // the PE headers at its start and the import words at the import entries.
  std::vector<uint8_t> image;
};

struct XexStorage {
  loom::xex::Compression compression = loom::xex::Compression::kNone;
  std::optional<loom::xex::ImageKey> key;  // encrypts the stored image when set
  // Normal compression: the LZX window is 2^lzxWindowBits bytes; a block holds whole frames,
  // as many as fit in lzxBlockBytes (a larger frame has a block of its own).
  int lzxWindowBits = 17;
  uint32_t lzxBlockBytes = 0x8000;
};

// The block chain of a normal-compressed image: its bytes, and the first block's size and digest
// that the file format info holds.
struct LzxBlockChain {
  std::vector<uint8_t> bytes;
  uint32_t firstSize = 0;
  loom::xex::Sha1Digest firstDigest{};
};

// The bodies of the blocks (what follows each block's header): whole frames behind their 16-bit
// lengths and a length of 0, as many frames a block as fit in `blockBytes`.
inline std::vector<std::vector<uint8_t>> LzxBlockBodies(
    const std::vector<std::vector<uint8_t>>& frames, uint32_t blockBytes) {
  namespace lb = loom::xex::lzx_block;
  std::vector<std::vector<uint8_t>> bodies;
  std::vector<uint8_t> body;
  for (const std::vector<uint8_t>& frame : frames) {
    if (frame.empty() || frame.size() > 0xFFFF) {
      throw std::invalid_argument("an LZX frame does not fit its 16-bit length");
    }
    const size_t grown = body.size() + lb::kFrameLengthSize + frame.size();
    if (!body.empty() && lb::kFrames + grown + lb::kFrameLengthSize > blockBytes) {
      body.resize(body.size() + lb::kFrameLengthSize, 0);
      bodies.push_back(std::move(body));
      body.clear();
    }
    body.push_back(static_cast<uint8_t>(frame.size() >> 8));
    body.push_back(static_cast<uint8_t>(frame.size() & 0xFF));
    body.insert(body.end(), frame.begin(), frame.end());
  }
  if (!body.empty()) {
    body.resize(body.size() + lb::kFrameLengthSize, 0);
    bodies.push_back(std::move(body));
  }
  return bodies;
}

// Puts each body behind the header that names the next block, digests included: from the last
// block to the first, since each digest covers the next block's digest.
inline LzxBlockChain SealLzxBlocks(const std::vector<std::vector<uint8_t>>& bodies) {
  namespace lb = loom::xex::lzx_block;
  std::vector<std::vector<uint8_t>> blocks(bodies.size());
  uint32_t nextSize = 0;
  loom::xex::Sha1Digest nextDigest{};
  for (size_t i = bodies.size(); i-- > 0;) {
    std::vector<uint8_t>& block = blocks[i];
    block.resize(lb::kFrames);
    loom::memory::WriteBE32(block.data() + lb::kNextSize, nextSize);
    std::copy(nextDigest.begin(), nextDigest.end(), block.begin() + lb::kNextDigest);
    block.insert(block.end(), bodies[i].begin(), bodies[i].end());
    nextSize = static_cast<uint32_t>(block.size());
    if (!loom::xex::Sha1(block, nextDigest)) {
      throw std::invalid_argument("the block digests could not be computed");
    }
  }
  LzxBlockChain chain;
  chain.firstSize = nextSize;
  chain.firstDigest = nextDigest;
  for (const std::vector<uint8_t>& block : blocks) {
    chain.bytes.insert(chain.bytes.end(), block.begin(), block.end());
  }
  return chain;
}

// Bytes the PE headers take at the start of an image with `sectionCount` sections.
inline uint32_t XexPeHeaderSize(size_t sectionCount) {
  return 0x40 + loom::xex::pe::kOptionalHeader + 0xE0 +
         static_cast<uint32_t>(sectionCount) * loom::xex::pe::kSectionHeaderSize;
}

namespace xex_writer_detail {

inline void Put32(std::vector<uint8_t>& out, uint32_t value) {
  const size_t at = out.size();
  out.resize(at + 4);
  loom::memory::WriteBE32(out.data() + at, value);
}
inline void Put16(std::vector<uint8_t>& out, uint16_t value) {
  const size_t at = out.size();
  out.resize(at + 2);
  loom::memory::WriteBE16(out.data() + at, value);
}
inline void PadTo(std::vector<uint8_t>& out, size_t alignment) {
  out.resize((out.size() + alignment - 1) / alignment * alignment, 0);
}

inline uint32_t PeCharacteristics(loom::xex::SectionKind kind) {
  using namespace loom::xex::pe;
  switch (kind) {
    case loom::xex::SectionKind::kCode:
      return kCode | kExecute | kRead;
    case loom::xex::SectionKind::kWritable:
      return kInitialisedData | kRead | kWrite;
    case loom::xex::SectionKind::kZeroFilled:
      return kUninitialisedData | kRead | kWrite;
    case loom::xex::SectionKind::kReadOnly:
      break;
  }
  return kInitialisedData | kRead;
}

inline void WritePeHeaders(const XexModuleLayout& layout, std::vector<uint8_t>& image) {
  using namespace loom::xex::pe;
  uint8_t* p = image.data();
  loom::memory::WriteLE16(p, kDosMagic);
  loom::memory::WriteLE32(p + kNtOffsetField, 0x40);
  uint8_t* nt = p + 0x40;
  loom::memory::WriteLE32(nt, kNtSignature);
  loom::memory::WriteLE16(nt + kMachine, kMachinePowerPcBigEndian);
  loom::memory::WriteLE16(nt + kSectionCount, static_cast<uint16_t>(layout.sections.size()));
  loom::memory::WriteLE16(nt + kOptionalHeaderSize, 0xE0);
  loom::memory::WriteLE16(nt + 22, 0x0102);  // executable, 32-bit words
  uint8_t* optional = nt + kOptionalHeader;
  loom::memory::WriteLE16(optional, kOptionalMagic32);
  loom::memory::WriteLE32(optional + 16,
                          layout.entryPoint ? layout.entryPoint - layout.loadAddress : 0);
  loom::memory::WriteLE32(optional + 28, layout.loadAddress);
  loom::memory::WriteLE32(optional + 32, 0x1000);  // section alignment
  loom::memory::WriteLE32(optional + 36, 0x200);   // file alignment
  loom::memory::WriteLE32(optional + 56, layout.imageSize);
  loom::memory::WriteLE32(optional + 60, XexPeHeaderSize(layout.sections.size()));
  loom::memory::WriteLE32(optional + 92, 16);  // data directories
  uint8_t* table = optional + 0xE0;
  for (const XexSectionLayout& section : layout.sections) {
    const uint32_t rva = section.address - layout.loadAddress;
    const bool stored = section.kind != loom::xex::SectionKind::kZeroFilled;
    std::copy_n(section.name.begin(), std::min<size_t>(section.name.size(), 8), table);
    loom::memory::WriteLE32(table + kSectionVirtualSize, section.size);
    loom::memory::WriteLE32(table + kSectionVirtualAddress, rva);
    loom::memory::WriteLE32(table + kSectionRawSize, stored ? section.size : 0);
    loom::memory::WriteLE32(table + kSectionRawPointer, stored ? rva : 0);
    loom::memory::WriteLE32(table + kSectionCharacteristics, PeCharacteristics(section.kind));
    table += kSectionHeaderSize;
  }
}

// One page kind per page, runs of equal kinds as descriptors.
inline std::vector<uint32_t> PageDescriptorWords(const XexModuleLayout& layout, uint32_t pageSize) {
  const uint32_t pageCount = (layout.imageSize + pageSize - 1) / pageSize;
  std::vector<uint32_t> kinds(pageCount, loom::xex::kPageReadOnly);
  for (const XexSectionLayout& section : layout.sections) {
    if (section.size == 0) {
      continue;
    }
    const uint32_t kind = section.kind == loom::xex::SectionKind::kCode ? loom::xex::kPageCode
                          : section.kind == loom::xex::SectionKind::kReadOnly
                              ? loom::xex::kPageReadOnly
                              : loom::xex::kPageData;
    const uint32_t first = (section.address - layout.loadAddress) / pageSize;
    const uint32_t last = (section.address - layout.loadAddress + section.size - 1) / pageSize;
    for (uint32_t page = first; page <= last && page < pageCount; ++page) {
      kinds[page] = kind;
    }
  }
  std::vector<uint32_t> words;
  uint32_t runLength = 0;
  for (uint32_t page = 0; page < pageCount; ++page) {
    ++runLength;
    if (page + 1 == pageCount || kinds[page + 1] != kinds[page]) {
      words.push_back(runLength << 4 | kinds[page]);
      runLength = 0;
    }
  }
  return words;
}

struct StoredBlock {
  uint32_t dataSize;
  uint32_t zeroSize;
};

// Basic compression: stored runs, each followed by a run of zeros that is not stored. Short zero
// runs stay in the stored data; a block record costs as much as eight zeros.
inline std::vector<StoredBlock> SplitBasicBlocks(const std::vector<uint8_t>& image) {
  constexpr size_t kMinZeroRun = 64;
  std::vector<StoredBlock> blocks;
  size_t start = 0;
  size_t at = 0;
  while (at < image.size()) {
    if (image[at] != 0) {
      ++at;
      continue;
    }
    size_t end = at;
    while (end < image.size() && image[end] == 0) {
      ++end;
    }
    if (end - at >= kMinZeroRun || end == image.size()) {
      blocks.push_back({static_cast<uint32_t>(at - start), static_cast<uint32_t>(end - at)});
      start = end;
    }
    at = end;
  }
  if (start < image.size()) {
    blocks.push_back({static_cast<uint32_t>(image.size() - start), 0});
  }
  return blocks;
}

inline std::vector<uint8_t> ImportLibrariesHeader(const XexModuleLayout& layout) {
  std::vector<uint8_t> names;
  for (const XexImportLayout& library : layout.imports) {
    names.insert(names.end(), library.library.begin(), library.library.end());
    names.push_back(0);
    PadTo(names, 4);
  }
  std::vector<uint8_t> out;
  Put32(out, 0);  // the size, set below
  Put32(out, static_cast<uint32_t>(names.size()));
  Put32(out, static_cast<uint32_t>(layout.imports.size()));
  out.insert(out.end(), names.begin(), names.end());
  for (size_t index = 0; index < layout.imports.size(); ++index) {
    const XexImportLayout& library = layout.imports[index];
    Put32(out, loom::xex::import_libraries::kLibraryEntries +
                   4 * static_cast<uint32_t>(library.entries.size()));
    out.resize(out.size() + 20, 0);  // digest
    Put32(out, static_cast<uint32_t>(index));
    Put32(out, library.version);
    Put32(out, library.minVersion);
    Put16(out, static_cast<uint16_t>(index));
    Put16(out, static_cast<uint16_t>(library.entries.size()));
    for (const loom::xex::ImportEntry& entry : library.entries) {
      Put32(out, entry.address);
    }
  }
  loom::memory::WriteBE32(out.data(), static_cast<uint32_t>(out.size()));
  return out;
}

}  // namespace xex_writer_detail

// Writes the module. Throws std::invalid_argument when the description cannot be written (an
// image larger than its size, a section or import entry outside the image).
inline std::vector<uint8_t> WriteXex(const XexModuleLayout& layout, const XexStorage& storage) {
  using namespace xex_writer_detail;
  namespace xf = loom::xex;
  if (layout.image.size() > layout.imageSize) {
    throw std::invalid_argument("the image is larger than its image size");
  }
  std::vector<uint8_t> image = layout.image;
  image.resize(layout.imageSize, 0);
  if (image.size() < XexPeHeaderSize(layout.sections.size())) {
    throw std::invalid_argument("the image cannot hold its PE headers");
  }
  for (const XexSectionLayout& section : layout.sections) {
    if (section.address < layout.loadAddress ||
        uint64_t{section.address} - layout.loadAddress + section.size > layout.imageSize) {
      throw std::invalid_argument("section " + section.name + " lies outside the image");
    }
  }
  WritePeHeaders(layout, image);
  for (size_t index = 0; index < layout.imports.size(); ++index) {
    for (const xf::ImportEntry& entry : layout.imports[index].entries) {
      if (entry.address < layout.loadAddress ||
          uint64_t{entry.address} - layout.loadAddress + 4 > layout.imageSize) {
        throw std::invalid_argument("an import entry lies outside the image");
      }
      const uint32_t kind =
          entry.kind == xf::ImportKind::kThunk ? xf::kImportThunk : xf::kImportVariable;
      loom::memory::WriteBE32(image.data() + (entry.address - layout.loadAddress),
                              kind << 24 | static_cast<uint32_t>(index) << 16 | entry.ordinal);
    }
  }

  // The stored image data.
  std::vector<uint8_t> payload;
  std::vector<StoredBlock> blocks;
  LzxBlockChain chain;
  if (storage.compression == xf::Compression::kNormal) {
    chain = SealLzxBlocks(
        LzxBlockBodies(LzxCompressFrames(image, storage.lzxWindowBits), storage.lzxBlockBytes));
    payload = chain.bytes;
  } else if (storage.compression == xf::Compression::kBasic) {
    blocks = SplitBasicBlocks(image);
    size_t at = 0;
    for (const StoredBlock& block : blocks) {
      payload.insert(payload.end(), image.begin() + at, image.begin() + at + block.dataSize);
      at += size_t{block.dataSize} + block.zeroSize;
    }
  } else if (storage.compression == xf::Compression::kNone) {
    payload = image;
  } else {
    throw std::invalid_argument("the writer does not make delta patches");
  }
  if (storage.key) {
    PadTo(payload, xf::kAesBlockSize);
    if (!xf::Aes128CbcEncrypt(*storage.key, payload)) {
      throw std::invalid_argument("the image could not be encrypted");
    }
  }

  // The optional headers' data, laid out after the header table and the security info.
  const bool smallPages = layout.imageSize % xf::kLargePageSize != 0;
  const std::vector<uint32_t> pageWords =
      PageDescriptorWords(layout, smallPages ? xf::kSmallPageSize : xf::kLargePageSize);
  std::vector<uint8_t> fileFormat;
  const bool normal = storage.compression == xf::Compression::kNormal;
  Put32(fileFormat, normal ? xf::file_format::kNormalInfoSize
                           : static_cast<uint32_t>(xf::file_format::kBlocks +
                                                   blocks.size() * xf::file_format::kBlockSize));
  Put16(fileFormat,
        static_cast<uint16_t>(storage.key ? xf::Encryption::kNormal : xf::Encryption::kNone));
  Put16(fileFormat, static_cast<uint16_t>(storage.compression));
  for (const StoredBlock& block : blocks) {
    Put32(fileFormat, block.dataSize);
    Put32(fileFormat, block.zeroSize);
  }
  if (normal) {
    Put32(fileFormat, 1u << storage.lzxWindowBits);
    Put32(fileFormat, chain.firstSize);
    fileFormat.insert(fileFormat.end(), chain.firstDigest.begin(), chain.firstDigest.end());
  }
  std::vector<uint8_t> execution;
  Put32(execution, layout.execution.mediaId);
  Put32(execution, layout.execution.version);
  Put32(execution, layout.execution.baseVersion);
  Put32(execution, layout.execution.titleId);
  execution.push_back(layout.execution.platform);
  execution.push_back(layout.execution.executableType);
  execution.push_back(layout.execution.discNumber);
  execution.push_back(layout.execution.discCount);
  Put32(execution, 0);  // savegame id
  const std::vector<uint8_t> imports = ImportLibrariesHeader(layout);

  const uint32_t headerCount = layout.imports.empty() ? 4 : 5;
  const uint32_t securityOffset = xf::file_header::kHeaders + headerCount * 8;
  const uint32_t securitySize =
      xf::security_info::kPageDescriptors +
      static_cast<uint32_t>(pageWords.size()) * xf::security_info::kPageDescriptorSize;
  std::vector<uint8_t> area(securityOffset + securitySize, 0);
  auto appendData = [&](const std::vector<uint8_t>& data) {
    PadTo(area, 8);
    const uint32_t at = static_cast<uint32_t>(area.size());
    area.insert(area.end(), data.begin(), data.end());
    return at;
  };
  const uint32_t fileFormatAt = appendData(fileFormat);
  const uint32_t executionAt = appendData(execution);
  const uint32_t importsAt = layout.imports.empty() ? 0 : appendData(imports);
  PadTo(area, 0x1000);

  uint8_t* h = area.data();
  loom::memory::WriteBE32(h + xf::file_header::kMagicField, xf::kMagic);
  loom::memory::WriteBE32(h + xf::file_header::kModuleFlags, layout.moduleFlags);
  loom::memory::WriteBE32(h + xf::file_header::kPeDataOffset, static_cast<uint32_t>(area.size()));
  loom::memory::WriteBE32(h + xf::file_header::kSecurityInfoOffset, securityOffset);
  loom::memory::WriteBE32(h + xf::file_header::kHeaderCount, headerCount);
  uint8_t* entry = h + xf::file_header::kHeaders;
  auto putHeader = [&](uint32_t key, uint32_t value) {
    loom::memory::WriteBE32(entry, key);
    loom::memory::WriteBE32(entry + 4, value);
    entry += 8;
  };
  putHeader(xf::header_key::kFileFormatInfo, fileFormatAt);
  putHeader(xf::header_key::kEntryPoint, layout.entryPoint);
  putHeader(xf::header_key::kImageBaseAddress, layout.loadAddress);
  putHeader(xf::header_key::kExecutionInfo, executionAt);
  if (!layout.imports.empty()) {
    putHeader(xf::header_key::kImportLibraries, importsAt);
  }
  uint8_t* security = h + securityOffset;
  loom::memory::WriteBE32(security + xf::security_info::kHeaderSize, securitySize);
  loom::memory::WriteBE32(security + xf::security_info::kImageSize, layout.imageSize);
  loom::memory::WriteBE32(security + xf::security_info::kInfoSize,
                          xf::security_info::kInfoSizeValue);
  loom::memory::WriteBE32(security + xf::security_info::kImageFlags,
                          smallPages ? xf::kImageSmallPages : 0);
  loom::memory::WriteBE32(security + xf::security_info::kLoadAddress, layout.loadAddress);
  loom::memory::WriteBE32(security + xf::security_info::kImportTableCount,
                          static_cast<uint32_t>(layout.imports.size()));
  loom::memory::WriteBE32(security + xf::security_info::kPageDescriptorCount,
                          static_cast<uint32_t>(pageWords.size()));
  for (size_t i = 0; i < pageWords.size(); ++i) {
    loom::memory::WriteBE32(
        security + xf::security_info::kPageDescriptors + i * xf::security_info::kPageDescriptorSize,
        pageWords[i]);
  }

  area.insert(area.end(), payload.begin(), payload.end());
  return area;
}

}  // namespace tools
