// runtime/xex/xex_format.h: the layout of the console's XEX2 module container, shared by the
// loader and the synthetic module writer. Container fields are big-endian; the PE image inside
// is stored as it lies in memory (raw data at its virtual addresses) with little-endian headers.
#pragma once

#include <cstdint>

namespace loom::xex {

inline constexpr uint32_t kMagic = 0x58455832u;  // "XEX2"

// File header: magic, module flags, PE data offset, reserved, security info offset, optional
// header count, then the optional headers as (key, value) pairs.
namespace file_header {
inline constexpr uint32_t kMagicField = 0x00;
inline constexpr uint32_t kModuleFlags = 0x04;
inline constexpr uint32_t kPeDataOffset = 0x08;
inline constexpr uint32_t kSecurityInfoOffset = 0x10;
inline constexpr uint32_t kHeaderCount = 0x14;
inline constexpr uint32_t kHeaders = 0x18;
inline constexpr uint32_t kHeaderEntrySize = 8;
}  // namespace file_header

// Module flags.
inline constexpr uint32_t kModuleTitle = 0x00000001u;
inline constexpr uint32_t kModuleDll = 0x00000008u;
inline constexpr uint32_t kModulePatch = 0x00000010u;
inline constexpr uint32_t kModulePatchFull = 0x00000020u;
inline constexpr uint32_t kModulePatchDelta = 0x00000040u;

// Optional header keys. The low byte of a key tells where its data is: 0x00 or 0x01, the value
// is the data; 0xFF, the value is the file offset of data whose first word is its byte size;
// otherwise, the value is the file offset of (low byte) words of data.
namespace header_key {
inline constexpr uint32_t kFileFormatInfo = 0x000003FFu;
inline constexpr uint32_t kEntryPoint = 0x00010100u;
inline constexpr uint32_t kImageBaseAddress = 0x00010201u;
inline constexpr uint32_t kImportLibraries = 0x000103FFu;
inline constexpr uint32_t kExecutionInfo = 0x00040006u;
}  // namespace header_key

// Security info, at its offset in the header area.
namespace security_info {
inline constexpr uint32_t kHeaderSize = 0x000;
inline constexpr uint32_t kImageSize = 0x004;
inline constexpr uint32_t kInfoSize = 0x108;
inline constexpr uint32_t kImageFlags = 0x10C;
inline constexpr uint32_t kLoadAddress = 0x110;
inline constexpr uint32_t kImportTableCount = 0x128;
inline constexpr uint32_t kFileKey = 0x150;
inline constexpr uint32_t kPageDescriptorCount = 0x180;
inline constexpr uint32_t kPageDescriptors = 0x184;
inline constexpr uint32_t kPageDescriptorSize = 24;  // word (pages << 4 | kind), 20-byte digest
inline constexpr uint32_t kInfoSizeValue = 0x174;
}  // namespace security_info

// Image flag: the image's pages are 4 KiB rather than 64 KiB.
inline constexpr uint32_t kImageSmallPages = 0x10000000u;
inline constexpr uint32_t kLargePageSize = 0x10000u;
inline constexpr uint32_t kSmallPageSize = 0x1000u;

// Page kinds of the security info's page descriptors.
inline constexpr uint32_t kPageCode = 1;
inline constexpr uint32_t kPageData = 2;
inline constexpr uint32_t kPageReadOnly = 3;

// File format info: byte size, encryption type, compression type; for basic compression the
// block records follow (data size, zero size); for normal compression the LZX window size in
// bytes and the first compressed block's size and SHA-1 digest.
namespace file_format {
inline constexpr uint32_t kInfoSize = 0;
inline constexpr uint32_t kEncryption = 4;   // u16
inline constexpr uint32_t kCompression = 6;  // u16
inline constexpr uint32_t kBlocks = 8;
inline constexpr uint32_t kBlockSize = 8;
inline constexpr uint32_t kWindowSize = 8;
inline constexpr uint32_t kFirstBlockSize = 12;
inline constexpr uint32_t kFirstBlockDigest = 16;
inline constexpr uint32_t kNormalInfoSize = 36;
}  // namespace file_format

// Normal compression stores the image as a chain of blocks in the image data. Each block starts
// with the size and SHA-1 digest of the next block (size 0 ends the chain), then holds LZX frames,
// each behind its big-endian 16-bit byte length, up to a length of 0 or the block's end. The
// digest covers the whole block, header included. Frame i decodes to the image's bytes from
// i * kLzxFrameSize on: every frame gives kLzxFrameSize bytes except the last, which gives the
// rest. The LZX window carries over from frame to frame through the whole image.
namespace lzx_block {
inline constexpr uint32_t kNextSize = 0;
inline constexpr uint32_t kNextDigest = 4;
inline constexpr uint32_t kFrames = 24;
inline constexpr uint32_t kFrameLengthSize = 2;
}  // namespace lzx_block
inline constexpr uint32_t kDigestSize = 20;
inline constexpr uint32_t kLzxFrameSize = 0x8000u;
inline constexpr int kLzxMinWindowBits = 15;
inline constexpr int kLzxMaxWindowBits = 21;

enum class Encryption : uint16_t { kNone = 0, kNormal = 1 };
enum class Compression : uint16_t { kNone = 0, kBasic = 1, kNormal = 2, kDelta = 3 };

// Execution info: media id, version, base version, title id, platform, executable type, disc
// number, disc count.
namespace execution_info {
inline constexpr uint32_t kMediaId = 0;
inline constexpr uint32_t kVersion = 4;
inline constexpr uint32_t kBaseVersion = 8;
inline constexpr uint32_t kTitleId = 12;
inline constexpr uint32_t kPlatform = 16;
inline constexpr uint32_t kExecutableType = 17;
inline constexpr uint32_t kDiscNumber = 18;
inline constexpr uint32_t kDiscCount = 19;
inline constexpr uint32_t kSize = 24;
}  // namespace execution_info

// Import libraries: byte size, name table size, name count, the names (NUL-terminated, the table
// padded to whole words), then one record per library: record size, 20-byte digest, id, version,
// minimum version, name index (u16), entry count (u16), the entries' image addresses. The word at
// each entry's address holds kind << 24 | library index << 16 | ordinal until it is bound.
namespace import_libraries {
inline constexpr uint32_t kSize = 0;
inline constexpr uint32_t kNameTableSize = 4;
inline constexpr uint32_t kNameCount = 8;
inline constexpr uint32_t kNames = 12;
inline constexpr uint32_t kLibrarySize = 0x00;
inline constexpr uint32_t kLibraryId = 0x18;
inline constexpr uint32_t kLibraryVersion = 0x1C;
inline constexpr uint32_t kLibraryMinVersion = 0x20;
inline constexpr uint32_t kLibraryNameIndex = 0x24;   // u16
inline constexpr uint32_t kLibraryEntryCount = 0x26;  // u16
inline constexpr uint32_t kLibraryEntries = 0x28;
}  // namespace import_libraries

// The PE headers inside the image (little-endian).
namespace pe {
inline constexpr uint16_t kDosMagic = 0x5A4D;     // "MZ"
inline constexpr uint32_t kNtOffsetField = 0x3C;  // u32: offset of "PE\0\0"
inline constexpr uint32_t kNtSignature = 0x00004550;
inline constexpr uint32_t kMachine = 4;              // u16, after the signature
inline constexpr uint32_t kSectionCount = 6;         // u16
inline constexpr uint32_t kOptionalHeaderSize = 20;  // u16
inline constexpr uint32_t kOptionalHeader = 24;
inline constexpr uint16_t kMachinePowerPcBigEndian = 0x01F2;
inline constexpr uint16_t kOptionalMagic32 = 0x010B;
inline constexpr uint32_t kSectionHeaderSize = 40;  // name[8], virtual size, address, raw size,
                                                    // raw pointer, ..., characteristics at 36
inline constexpr uint32_t kSectionVirtualSize = 8;
inline constexpr uint32_t kSectionVirtualAddress = 12;
inline constexpr uint32_t kSectionRawSize = 16;
inline constexpr uint32_t kSectionRawPointer = 20;
inline constexpr uint32_t kSectionCharacteristics = 36;
inline constexpr uint32_t kCode = 0x00000020u;
inline constexpr uint32_t kInitialisedData = 0x00000040u;
inline constexpr uint32_t kUninitialisedData = 0x00000080u;
inline constexpr uint32_t kExecute = 0x20000000u;
inline constexpr uint32_t kRead = 0x40000000u;
inline constexpr uint32_t kWrite = 0x80000000u;
}  // namespace pe

inline constexpr uint32_t kImportVariable = 0;
inline constexpr uint32_t kImportThunk = 1;

// Limits of what the loader takes on trust from a header before it allocates.
inline constexpr uint32_t kMaxImageSize = 0x10000000u;  // 256 MiB, above any title image
inline constexpr uint32_t kAesBlockSize = 16;

}  // namespace loom::xex
