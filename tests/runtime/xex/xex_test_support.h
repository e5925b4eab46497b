// Helpers of the loader tests: a small module description and the offsets of its container
// fields, and a "core" logger whose lines the tests read.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "runtime/memory/endian.h"
#include "runtime/xex/xex_format.h"
#include "tests/support/log_capture.h"
#include "tools/common/xex_writer.h"

namespace loom::xex::test_support {

inline constexpr uint32_t kSmallBase = 0x82000000u;
inline constexpr uint32_t kSmallSize = 0x8000u;  // 4 KiB pages
inline constexpr ImageKey kTestKey = {0x0F, 0x1E, 0x2D, 0x3C, 0x4B, 0x5A, 0x69, 0x78,
                                      0x87, 0x96, 0xA5, 0xB4, 0xC3, 0xD2, 0xE1, 0xF0};

// The ways a module's image can be stored, for tests that run once per form.
struct StorageForm {
  const char* name;
  Compression compression;
  bool encrypted;
};
inline void PrintTo(const StorageForm& form, std::ostream* os) { *os << form.name; }
inline const StorageForm kStorageForms[] = {{"Uncompressed", Compression::kNone, false},
                                            {"Basic", Compression::kBasic, false},
                                            {"Normal", Compression::kNormal, false},
                                            {"UncompressedEncrypted", Compression::kNone, true},
                                            {"BasicEncrypted", Compression::kBasic, true},
                                            {"NormalEncrypted", Compression::kNormal, true}};
inline std::string StorageFormName(const ::testing::TestParamInfo<StorageForm>& info) {
  return info.param.name;
}
inline tools::XexStorage StorageOf(const StorageForm& form, const ImageKey& key) {
  tools::XexStorage storage{form.compression, std::nullopt};
  if (form.encrypted) {
    storage.key = key;
  }
  return storage;
}

// Read-only data, code, writable data and zero-filled data, each with bytes of its own; the
// zero-filled section's stored bytes are not zero, so a loader that maps them shows it.
inline tools::XexModuleLayout SmallModuleLayout() {
  tools::XexModuleLayout layout;
  layout.loadAddress = kSmallBase;
  layout.imageSize = kSmallSize;
  layout.entryPoint = kSmallBase + 0x2000;
  layout.execution = {0x11223344, 0x20000100, 0x20000000, 0x4E4D2017, 1, 2, 1, 1};
  layout.sections = {{".rdata", kSmallBase + 0x400, 0x1C00, SectionKind::kReadOnly},
                     {".text", kSmallBase + 0x2000, 0x1800, SectionKind::kCode},
                     {".data", kSmallBase + 0x4000, 0x0C00, SectionKind::kWritable},
                     {".bss", kSmallBase + 0x5000, 0x2000, SectionKind::kZeroFilled}};
  layout.imports = {{"xboxkrnl.exe",
                     0x20000100,
                     0x20000000,
                     {{kSmallBase + 0x1000, 0x0123, ImportKind::kVariable}}},
                    {"xam.xex",
                     0,
                     0,
                     {{kSmallBase + 0x3800, 401, ImportKind::kThunk},
                      {kSmallBase + 0x3810, 7, ImportKind::kThunk}}}};
  layout.image.assign(kSmallSize, 0);
  for (uint32_t i = 0x400; i < 0x7000; ++i) {
    // Zero runs inside the data keep basic compression honest: stored runs and skipped runs.
    layout.image[i] = (i / 0x100) % 3 == 0 ? 0 : static_cast<uint8_t>(i * 7 + (i >> 8));
  }
  return layout;
}

// The small module grown to five LZX frames past its sections: a frame of noise, which stores
// best uncompressed, then copies of the section data, which the encoder takes from earlier
// frames, then zeros.
inline constexpr uint32_t kNormalSize = 0x28000u;
inline tools::XexModuleLayout NormalModuleLayout() {
  tools::XexModuleLayout layout = SmallModuleLayout();
  layout.imageSize = kNormalSize;
  layout.image.resize(kNormalSize, 0);
  uint32_t noise = 0x2545F491u;
  for (uint32_t i = 0x8000; i < 0x10000; ++i) {
    noise ^= noise << 13;
    noise ^= noise >> 17;
    noise ^= noise << 5;
    layout.image[i] = static_cast<uint8_t>(noise >> 24);
  }
  for (uint32_t i = 0x10000; i < 0x20000; ++i) {
    layout.image[i] = layout.image[0x400 + (i - 0x10000) % 0x6C00];
  }
  return layout;
}

inline uint32_t FieldBE32(const std::vector<uint8_t>& file, size_t at) {
  return memory::ReadBE32(file.data() + at);
}
inline void SetBE32(std::vector<uint8_t>& file, size_t at, uint32_t value) {
  memory::WriteBE32(file.data() + at, value);
}

inline uint32_t PeDataOffset(const std::vector<uint8_t>& file) {
  return FieldBE32(file, file_header::kPeDataOffset);
}
inline uint32_t SecurityOffset(const std::vector<uint8_t>& file) {
  return FieldBE32(file, file_header::kSecurityInfoOffset);
}
// The file offset of the value word of the optional header `key` (0 when absent).
inline size_t HeaderValueAt(const std::vector<uint8_t>& file, uint32_t key) {
  const uint32_t count = FieldBE32(file, file_header::kHeaderCount);
  for (uint32_t i = 0; i < count; ++i) {
    const size_t at = file_header::kHeaders + i * 8;
    if (FieldBE32(file, at) == key) {
      return at + 4;
    }
  }
  return 0;
}
inline size_t FileFormatAt(const std::vector<uint8_t>& file) {
  return FieldBE32(file, HeaderValueAt(file, header_key::kFileFormatInfo));
}
// The file offset of an image byte when the image is stored uncompressed and unencrypted.
inline size_t ImageByteAt(const std::vector<uint8_t>& file, uint32_t imageOffset) {
  return PeDataOffset(file) + imageOffset;
}
inline size_t PeSectionHeaderAt(const std::vector<uint8_t>& file, uint32_t index) {
  return ImageByteAt(file, 0x40 + pe::kOptionalHeader + 0xE0 + index * pe::kSectionHeaderSize);
}

// The block bodies (frames and their end mark, after each block's header) of an unencrypted
// normal-compressed module, walked from the file format info while the blocks fit the file.
inline std::vector<std::vector<uint8_t>> LzxBodies(const std::vector<uint8_t>& file) {
  std::vector<std::vector<uint8_t>> bodies;
  size_t at = PeDataOffset(file);
  uint32_t size = FieldBE32(file, FileFormatAt(file) + file_format::kFirstBlockSize);
  while (size >= lzx_block::kFrames && at + size <= file.size()) {
    bodies.emplace_back(file.begin() + at + lzx_block::kFrames, file.begin() + at + size);
    size = FieldBE32(file, at + lzx_block::kNextSize);
    at += bodies.back().size() + lzx_block::kFrames;
  }
  return bodies;
}

// Puts `bodies` in place of the module's block chain, with block sizes and digests that match
// them, so that a test can damage what lies behind the digests.
inline void ReplaceLzxBodies(std::vector<uint8_t>& file,
                             const std::vector<std::vector<uint8_t>>& bodies) {
  const tools::LzxBlockChain chain = tools::SealLzxBlocks(bodies);
  const size_t info = FileFormatAt(file);
  SetBE32(file, info + file_format::kFirstBlockSize, chain.firstSize);
  std::copy(chain.firstDigest.begin(), chain.firstDigest.end(),
            file.begin() + info + file_format::kFirstBlockDigest);
  file.resize(PeDataOffset(file));
  file.insert(file.end(), chain.bytes.begin(), chain.bytes.end());
}

// Lines logged to "core" while it lives, as one text.
class CoreLogCapture {
 public:
  std::string Text() const {
    std::string text;
    for (const std::string& line : capture_.Texts()) {
      text += line + "\n";
    }
    return text;
  }

 private:
  fwk::test::CategoryCapture capture_{"core"};
};

}  // namespace loom::xex::test_support
