/*
 * Writes modules with the tools library, loads them into an empty guest memory and checks the
 * outcome. A good module is compared by image bytes, sections, page protection and imports, in
 * each storage form; a damaged one must give a certain status and log phrase and leave nothing
 * mapped. The refusal table damages a freshly written file through a closure per case, then runs
 * the same load and checks for all of them. Many offsets and logged numbers follow from the small
 * and normal layouts, so a change to a layout has to be carried through here. The last tests cover
 * address conflicts, region names, key text and files that cannot be loaded.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "runtime/memory/memory.h"
#include "runtime/xex/xex_module.h"
#include "tests/runtime/xex/xex_test_support.h"
#include "tests/support/hostile_files.h"
#include "tests/support/temp_folder.h"

namespace loom::xex {
namespace {

using namespace test_support;

class XexRoundTrip : public ::testing::TestWithParam<StorageForm> {};

TEST_P(XexRoundTrip, LoadsWhatWasWritten) {
  const StorageForm& c = GetParam();
  const tools::XexModuleLayout layout = SmallModuleLayout();
  const std::vector<uint8_t> file = tools::WriteXex(layout, StorageOf(c, kTestKey));

  memory::Memory memory;
  XexModule module;
  LoadOptions options;
  options.key = kTestKey;  // an unencrypted image ignores the key
  ASSERT_EQ(LoadXex(file, memory, options, module), status::kSuccess);

  EXPECT_EQ(module.loadAddress, kSmallBase);
  EXPECT_EQ(module.imageSize, kSmallSize);
  EXPECT_EQ(module.entryPoint, kSmallBase + 0x2000);
  EXPECT_EQ(module.compression, c.compression);
  EXPECT_EQ(module.encryption, c.encrypted ? Encryption::kNormal : Encryption::kNone);
  EXPECT_EQ(module.execution.titleId, 0x4E4D2017u);
  EXPECT_EQ(module.execution.mediaId, 0x11223344u);
  EXPECT_EQ(module.execution.version, 0x20000100u);
  EXPECT_EQ(module.execution.discCount, 1);

  // Equal counts, together with finding every expected name below, mean that the module has no
  // extra sections. Their order is not checked.
  ASSERT_EQ(module.sections.size(), layout.sections.size());
  for (const tools::XexSectionLayout& expected : layout.sections) {
    const Section* section = module.FindSection(expected.name);
    ASSERT_NE(section, nullptr) << expected.name;
    EXPECT_EQ(section->address, expected.address);
    EXPECT_EQ(section->size, expected.size);
    EXPECT_EQ(section->kind, expected.kind);
  }
  // A prefix of .text, which shows that the lookup compares whole names.
  EXPECT_EQ(module.FindSection(".tex"), nullptr);

  // Section bytes as written, except that zero-filled data reads zero whatever was stored.
  for (const tools::XexSectionLayout& s : layout.sections) {
    for (uint32_t i = 0; i < s.size; ++i) {
      const uint32_t address = s.address + i;
      const uint8_t expected =
          s.kind == SectionKind::kZeroFilled ? 0 : layout.image[address - kSmallBase];
      // The 0x14 bytes from 0x3800 and the 4 bytes from 0x1000 hold import entries. They are left
      // out of the byte comparison, and the import checks further down look at them instead.
      const bool isImport = address >= kSmallBase + 0x3800 && address < kSmallBase + 0x3814;
      const bool isVariable = address >= kSmallBase + 0x1000 && address < kSmallBase + 0x1004;
      if (!isImport && !isVariable && memory.Read8(address) != expected) {
        ADD_FAILURE() << s.name << " differs at " << std::hex << address;
        // One report per section is enough; without the break a wholly wrong section would add a
        // failure for each of its bytes.
        break;
      }
    }
  }

  // Protection per page: writable and zero-filled data may be written, the rest only read.
  EXPECT_EQ(memory.FindRegion(kSmallBase)->protect, memory::Protect::kRead);
  EXPECT_EQ(memory.FindRegion(kSmallBase + 0x2000)->protect, memory::Protect::kRead);
  EXPECT_EQ(memory.FindRegion(kSmallBase + 0x4000)->protect, memory::Protect::kReadWrite);
  // The last byte of the writable run; the next probe, at 0x7000, is the first byte of the
  // read-only page after it. Together they catch a run that is one page too long or too short.
  EXPECT_EQ(memory.FindRegion(kSmallBase + 0x6FFF)->protect, memory::Protect::kReadWrite);
  EXPECT_EQ(memory.FindRegion(kSmallBase + 0x7000)->protect, memory::Protect::kRead);
  // The regions differ in protection but must follow one another without a gap, so the extent from
  // the base covers the whole image.
  EXPECT_EQ(memory.MappedExtent(kSmallBase), kSmallSize);

  // Import entries by library and ordinal, with the words that name them still in place.
  ASSERT_EQ(module.imports.size(), 2u);
  EXPECT_EQ(module.imports[0].name, "xboxkrnl.exe");
  EXPECT_EQ(module.imports[0].version, 0x20000100u);
  const ImportEntry* variable = module.FindImport("xboxkrnl.exe", 0x0123, ImportKind::kVariable);
  ASSERT_NE(variable, nullptr);
  EXPECT_EQ(variable->address, kSmallBase + 0x1000);
  const ImportEntry* thunk = module.FindImport("xam.xex", 7);
  ASSERT_NE(thunk, nullptr);
  EXPECT_EQ(thunk->address, kSmallBase + 0x3810);
  // The low half of the word is the ordinal, 7, that the lookup above asked for.
  EXPECT_EQ(memory.Read32(thunk->address), 0x01010007u);
  // The kind is part of the lookup: ordinal 7 of this library exists as a thunk, so asking for a
  // variable finds nothing.
  EXPECT_EQ(module.FindImport("xam.xex", 7, ImportKind::kVariable), nullptr);
  EXPECT_EQ(module.FindImport("xam.xex", 8), nullptr);
  EXPECT_EQ(module.FindImport("xbdm.xex", 7), nullptr);
}

INSTANTIATE_TEST_SUITE_P(StorageForms, XexRoundTrip, ::testing::ValuesIn(kStorageForms),
                         StorageFormName);

// The whole mapped image of `file`, or nothing when it does not load.
std::vector<uint8_t> MappedImage(const std::vector<uint8_t>& file, uint32_t base, uint32_t size) {
  memory::Memory memory;
  XexModule module;
  LoadOptions options;
  options.key = kTestKey;
  if (LoadXex(file, memory, options, module) != status::kSuccess) {
    // Callers compare the size of the result first, so a failed load shows up there as an empty
    // vector.
    return {};
  }
  std::vector<uint8_t> image(size);
  // Copies the whole range from one host pointer, which relies on the image being contiguous in
  // host memory and on size not exceeding what was mapped.
  std::memcpy(image.data(), memory.Translate(base), size);
  return image;
}

TEST(XexStorageForms, EveryFormMapsTheSameImageByteForByte) {
  const tools::XexModuleLayout layout = NormalModuleLayout();
  // The data takes the encoder's paths that the loader must follow: a stored frame, and matches
  // whose source lies in an earlier frame.
  tools::LzxEncodeStats stats;
  // Compressed only for the statistics; the output is dropped. The two checks below keep the test
  // honest: if the layout's data changed so that these paths were no longer taken, they would
  // fail.
  tools::LzxCompressFrames(layout.image, tools::XexStorage{}.lzxWindowBits, &stats);
  EXPECT_GE(stats.uncompressedFrames, 1u);
  EXPECT_GT(stats.matchesIntoEarlierFrames, 0u);

  const std::vector<uint8_t> expected =
      MappedImage(tools::WriteXex(layout, {}), kSmallBase, kNormalSize);
  // Fatal, because a failed load gives an empty vector and the offset of 0x8000 below would then
  // lie past its end.
  ASSERT_EQ(expected.size(), kNormalSize);
  // Ties the reference image to the layout itself. Without this, all the forms could agree on the
  // same wrong bytes and still pass.
  EXPECT_TRUE(std::equal(expected.begin() + 0x8000, expected.end(), layout.image.begin() + 0x8000));
  for (const StorageForm& form : kStorageForms) {
    // The limits run from one frame in each block to a limit above the whole 0x28000-byte image,
    // so frames are met both at the start of a block and behind other frames in it.
    for (const uint32_t blockBytes : {1u, 0x8000u, 0x100000u}) {
      tools::XexStorage storage = StorageOf(form, kTestKey);
      storage.lzxBlockBytes = blockBytes;
      EXPECT_TRUE(MappedImage(tools::WriteXex(layout, storage), kSmallBase, kNormalSize) ==
                  expected)
          << form.name << " with blocks of up to " << blockBytes << " bytes";
      // The block limit matters only to normal compression, so the other forms need a single pass.
      if (form.compression != Compression::kNormal) {
        break;
      }
    }
  }
}

TEST(XexNormalCompression, TheLargestWindowReachesBackMoreThanOneMebibyte) {
  // Noise, then the same noise again 0x120000 bytes on: only a 2 MiB window holds the copy's
  // source, and the copy's matches begin in frames far behind.
  constexpr uint32_t kSpan = 0x120000;
  tools::XexModuleLayout layout;
  layout.loadAddress = kSmallBase;
  // One page in front for the headers, then the two copies: 0x1000 + 2 * 0x120000 = 0x241000
  // bytes.
  layout.imageSize = 0x1000 + 2 * kSpan;
  layout.sections = {{".rdata", kSmallBase + 0x1000, 2 * kSpan, SectionKind::kReadOnly}};
  layout.image.assign(layout.imageSize, 0);
  uint32_t noise = 0x9E3779B9u;
  for (uint32_t i = 0; i < kSpan; ++i) {
    // A linear congruential generator; its low bits repeat after short periods, so the top byte is
    // taken below. Noise that repeated early would offer the encoder nearer matches than the copy
    // 0x120000 bytes back.
    noise = noise * 1664525u + 1013904223u;
    layout.image[0x1000 + i] = layout.image[0x1000 + kSpan + i] = static_cast<uint8_t>(noise >> 24);
  }
  tools::XexStorage storage;
  storage.compression = Compression::kNormal;
  storage.lzxWindowBits = kLzxMaxWindowBits;
  const std::vector<uint8_t> file = tools::WriteXex(layout, storage);
  // Noise hardly compresses, so the first span costs about its own size. The limit is 0x120000 +
  // 0x48000 = 0x168000 bytes, while a file whose second span had found no matches would need about
  // 0x240000.
  EXPECT_LT(file.size(), kSpan + kSpan / 4);  // the copy costs next to nothing

  tools::LzxEncodeStats stats;
  tools::LzxCompressFrames(layout.image, kLzxMaxWindowBits, &stats);
  // Shows that the encoder really used an offset of 0x120000 or more, which is beyond the 0x100000
  // bytes of a 1 MiB window.
  EXPECT_GE(stats.longestOffset, kSpan);

  const std::vector<uint8_t> mapped = MappedImage(file, kSmallBase, layout.imageSize);
  ASSERT_EQ(mapped.size(), layout.imageSize);
  // The first page is skipped because the layout leaves it zero, while a mapped image begins with
  // its PE header.
  EXPECT_TRUE(std::equal(mapped.begin() + 0x1000, mapped.end(), layout.image.begin() + 0x1000));
}

// A malformed, truncated or unsupported module: its status, a word of its log line, and
// nothing mapped afterwards.
struct BadModuleCase {
  const char* name;
  Compression compression;
  bool encrypted;
  // Edits the finished file in place, and may also shorten or rebuild it.
  std::function<void(std::vector<uint8_t>&)> damage;
  Status status;
  // Looked up as a substring of the captured log, so it has to be distinctive enough to tell one
  // refusal from another with the same status.
  const char* logged;
  // Which key the load is given, not which one the file was written with. It comes last with a
  // default so that rows for which the key doesn't matter can leave it out.
  enum class Key { kRight, kWrong, kNone } key = Key::kRight;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name; without it
// a failure would show the struct as raw bytes.
void PrintTo(const BadModuleCase& c, std::ostream* os) { *os << c.name; }

class XexRefusal : public ::testing::TestWithParam<BadModuleCase> {};

TEST_P(XexRefusal, IsRefusedWithItsStatusAndLeavesNothingMapped) {
  const BadModuleCase& c = GetParam();
  tools::XexStorage storage{c.compression, std::nullopt};
  if (c.encrypted) {
    storage.key = kTestKey;
  }
  // Normal-compressed modules have five frames, one a block, so that damage can reach any block.
  const bool normal = c.compression == Compression::kNormal;
  storage.lzxBlockBytes = 1;
  std::vector<uint8_t> file =
      tools::WriteXex(normal ? NormalModuleLayout() : SmallModuleLayout(), storage);
  c.damage(file);

  // Has to exist before the load, since it is the load that writes the line searched for below.
  CoreLogCapture log;
  memory::Memory memory;
  XexModule module;
  // A marker: a refused load must leave the caller's module as it was, and the name is checked for
  // that afterwards.
  module.name = "untouched";
  LoadOptions options;
  if (c.key != BadModuleCase::Key::kNone) {
    options.key = kTestKey;
  }
  if (c.key == BadModuleCase::Key::kWrong) {
    (*options.key)[15] ^= 1;
  }
  EXPECT_EQ(LoadXex(file, memory, options, module), c.status);
  // Also covers the refusals that come late in a load, after parts of the image have been decoded.
  EXPECT_TRUE(memory.regions().empty());
  EXPECT_EQ(module.name, "untouched");
  EXPECT_NE(log.Text().find(c.logged), std::string::npos) << log.Text();
}

// Each row gets a newly written file, so damage never carries over from one row to the next. A row
// should break one thing and leave everything checked before it intact, or another refusal answers
// first. The logged numbers come from the damage: in BadMagic the character '3' is 0x33, which
// becomes the last byte of the magic 58455833.
const BadModuleCase kBadModules[] = {
    {"BadMagic", Compression::kNone, false, [](auto& f) { f[3] = '3'; },
     status::kInvalidImageFormat, "bad magic 58455833"},
    {"ShorterThanTheHeader", Compression::kNone, false, [](auto& f) { f.resize(0x17); },
     status::kInvalidImageFormat, "shorter than a module header"},
    {"EmptyFile", Compression::kNone, false, [](auto& f) { f.clear(); },
     status::kInvalidImageFormat, "file of 0 bytes"},
    {"PeDataPastTheEnd", Compression::kNone, false,
     [](auto& f) { SetBE32(f, file_header::kPeDataOffset, static_cast<uint32_t>(f.size() + 1)); },
     status::kInvalidImageFormat, "PE data offset"},
    {"HeaderCountPastTheHeaderArea", Compression::kNone, false,
     [](auto& f) { SetBE32(f, file_header::kHeaderCount, 0x20000000); },
     status::kInvalidImageFormat, "optional headers run past"},
    {"SecurityInfoPastTheHeaderArea", Compression::kNone, false,
     [](auto& f) { SetBE32(f, file_header::kSecurityInfoOffset, PeDataOffset(f) - 0x100); },
     status::kInvalidImageFormat, "security info at"},
    {"PageDescriptorsPastTheHeaderArea", Compression::kNone, false,
     [](auto& f) {
       SetBE32(f, SecurityOffset(f) + security_info::kPageDescriptorCount, 0x0FFFFFFF);
     },
     status::kInvalidImageFormat, "page descriptors run past"},
    {"PageDescriptorsDescribeMoreThanTheImage", Compression::kNone, false,
     [](auto& f) {
       // The shift binds tighter than the or, so this is 0x1001: a first descriptor for 0x100
       // pages, with 1 in its low four bits. Even with 4 KiB pages that is 0x100000 bytes, far
       // more than the 0x8000-byte image.
       SetBE32(f, SecurityOffset(f) + security_info::kPageDescriptors, 0x100u << 4 | 1);
     },
     status::kInvalidImageFormat, "page descriptors describe"},
    {"OptionalHeaderDataPastTheHeaderArea", Compression::kNone, false,
     [](auto& f) { SetBE32(f, HeaderValueAt(f, header_key::kFileFormatInfo), 0xFFFFFFF0u); },
     status::kInvalidImageFormat, "lies past the header area"},
    {"OptionalHeaderSizePastTheHeaderArea", Compression::kNone, false,
     [](auto& f) { SetBE32(f, FileFormatAt(f), 0x7FFFFFFF); }, status::kInvalidImageFormat,
     "runs past the header area"},
    {"DuplicateOptionalHeader", Compression::kNone, false,
     [](auto& f) {
       const size_t fileFormat = HeaderValueAt(f, header_key::kFileFormatInfo);
       const size_t entryPoint = HeaderValueAt(f, header_key::kEntryPoint);
       // HeaderValueAt gives the position of an entry's value, and the key is the four bytes
       // before it. Copying eight bytes therefore turns the entry point's entry into a second file
       // format entry while the header count stays right.
       std::memcpy(f.data() + entryPoint - 4, f.data() + fileFormat - 4, 8);
     },
     status::kInvalidImageFormat, "appears twice"},
    {"NoFileFormatInfo", Compression::kNone, false,
     [](auto& f) { SetBE32(f, HeaderValueAt(f, header_key::kFileFormatInfo) - 4, 0x00FF0000u); },
     status::kInvalidImageFormat, "no file format information"},
    {"ZeroLengthImage", Compression::kNone, false,
     [](auto& f) { SetBE32(f, SecurityOffset(f) + security_info::kImageSize, 0); },
     status::kInvalidImageFormat, "image size is zero"},
    {"ImplausiblyLargeImage", Compression::kBasic, false,
     [](auto& f) { SetBE32(f, SecurityOffset(f) + security_info::kImageSize, 0x40000000); },
     status::kInvalidImageFormat, "larger than any module image"},
    {"ImageRunsPastTheAddressSpace", Compression::kNone, false,
     [](auto& f) { SetBE32(f, SecurityOffset(f) + security_info::kLoadAddress, 0xFFFFC000u); },
     status::kInvalidImageFormat, "cannot load at FFFFC000"},
    {"ImageStraddlesThePhysicalAliases", Compression::kNone, false,
     [](auto& f) { SetBE32(f, SecurityOffset(f) + security_info::kLoadAddress, 0xDFFFC000u); },
     status::kInvalidImageFormat, "cannot load at DFFFC000"},
    {"UnalignedLoadAddress", Compression::kNone, false,
     [](auto& f) { SetBE32(f, SecurityOffset(f) + security_info::kLoadAddress, 0x82000010u); },
     status::kInvalidImageFormat, "cannot load at 82000010"},
    {"ImageBaseDiffersFromLoadAddress", Compression::kNone, false,
     [](auto& f) { SetBE32(f, HeaderValueAt(f, header_key::kImageBaseAddress), 0x90000000u); },
     status::kInvalidImageFormat, "differs from the load address"},
    {"EntryPointOutsideTheImage", Compression::kNone, false,
     [](auto& f) {
       // The first address past the image, 0x82000000 + 0x8000 = 0x82008000, so the end itself
       // must count as outside.
       SetBE32(f, HeaderValueAt(f, header_key::kEntryPoint), kSmallBase + kSmallSize);
     },
     status::kInvalidImageFormat, "entry point 82008000"},
    {"NormalCompressionWithoutItsInfo", Compression::kNone, false,
     [](auto& f) { memory::WriteBE16(f.data() + FileFormatAt(f) + file_format::kCompression, 2); },
     status::kInvalidImageFormat, "normal compression information of 8 bytes is too short"},
    {"DeltaCompression", Compression::kNone, false,
     [](auto& f) { memory::WriteBE16(f.data() + FileFormatAt(f) + file_format::kCompression, 3); },
     status::kNotSupported, "delta patch"},
    {"UnknownCompression", Compression::kNone, false,
     [](auto& f) { memory::WriteBE16(f.data() + FileFormatAt(f) + file_format::kCompression, 9); },
     status::kNotSupported, "unknown compression type 9"},
    {"UnknownEncryption", Compression::kNone, false,
     [](auto& f) { memory::WriteBE16(f.data() + FileFormatAt(f) + file_format::kEncryption, 2); },
     status::kNotSupported, "unknown encryption type 2"},
    {"PatchModule", Compression::kNone, false,
     [](auto& f) { SetBE32(f, file_header::kModuleFlags, kModuleTitle | kModulePatchDelta); },
     status::kNotSupported, "mark a patch"},
    {"BasicTableNotWholeBlocks", Compression::kBasic, false,
     [](auto& f) { SetBE32(f, FileFormatAt(f), FieldBE32(f, FileFormatAt(f)) - 4); },
     status::kInvalidImageFormat, "not whole blocks"},
    {"TruncatedUncompressedImage", Compression::kNone, false,
     [](auto& f) { f.resize(f.size() - 1); }, status::kEndOfFile, "shorter than the 0x8000-byte"},
    {"TruncatedCompressedBlock", Compression::kBasic, false,
     [](auto& f) { f.resize(PeDataOffset(f) + 0x10); }, status::kEndOfFile,
     "compressed block 0 (181 bytes) is truncated"},
    {"CompressedBlocksPastTheImage", Compression::kBasic, false,
     [](auto& f) { SetBE32(f, FileFormatAt(f) + file_format::kBlocks + 4, 0x00100000); },
     status::kDataError, "reaches past the 0x8000-byte image"},
    {"NoPeHeader", Compression::kNone, false, [](auto& f) { f[ImageByteAt(f, 0)] = 0; },
     status::kInvalidImageFormat, "does not begin with a PE header"},
    {"NoPeSignature", Compression::kNone, false, [](auto& f) { f[ImageByteAt(f, 0x40)] = 'Q'; },
     status::kInvalidImageFormat, "no PE signature"},
    {"ForeignMachine", Compression::kNone, false,
     [](auto& f) { memory::WriteLE16(f.data() + ImageByteAt(f, 0x44), 0x014C); },
     status::kInvalidImageFormat, "PE machine 014C"},
    {"SectionTablePastTheImage", Compression::kNone, false,
     [](auto& f) { memory::WriteLE16(f.data() + ImageByteAt(f, 0x46), 0xFFFF); },
     status::kInvalidImageFormat, "section table"},
    {"SectionOutsideTheImage", Compression::kNone, false,
     [](auto& f) {
       // One byte too many: 0x5000 + 0x3001 = 0x8001, while the image ends at 0x8000.
       memory::WriteLE32(f.data() + PeSectionHeaderAt(f, 3) + pe::kSectionVirtualSize, 0x3001);
     },
     status::kInvalidImageFormat,
     "section .bss (0x3001 bytes at image offset 0x5000) lies outside"},
    {"SectionAddressOutsideTheImage", Compression::kNone, false,
     [](auto& f) {
       // Close enough to the top of the 32-bit range that adding a section size of 0x1000 or more
       // would wrap round to a small offset, which could then pass for one inside the image.
       memory::WriteLE32(f.data() + PeSectionHeaderAt(f, 1) + pe::kSectionVirtualAddress,
                         0xFFFFF000u);
     },
     status::kInvalidImageFormat, "section .text"},
    {"OverlappingSections", Compression::kNone, false,
     [](auto& f) {
       // Moves .data from 0x4000 down to 0x3000, which is still inside .text.
       memory::WriteLE32(f.data() + PeSectionHeaderAt(f, 2) + pe::kSectionVirtualAddress, 0x3000);
     },
     status::kInvalidImageFormat, "sections .text and .data overlap"},
    {"ImportEntryOutsideTheImage", Compression::kNone, false,
     [](auto& f) {
       // The last entry of the last library record ends the import header.
       const size_t imports = FieldBE32(f, HeaderValueAt(f, header_key::kImportLibraries));
       // The address is 0x82007FFE: the entry starts inside the image, but its four-byte word
       // would end two bytes past it. The import header begins with its own size, which is how its
       // last word is found.
       SetBE32(f, imports + FieldBE32(f, imports) - 4, kSmallBase + kSmallSize - 2);
     },
     status::kInvalidImageFormat, "import entry 82007FFE of xam.xex lies outside"},
    {"ImportWordOfAnotherLibrary", Compression::kNone, false,
     [](auto& f) { SetBE32(f, ImageByteAt(f, 0x3800), 0x01000191); }, status::kInvalidImageFormat,
     "holds 01000191"},
    {"ImportWordOfOrdinalZero", Compression::kNone, false,
     [](auto& f) { SetBE32(f, ImageByteAt(f, 0x3810), 0x01010000); }, status::kInvalidImageFormat,
     "holds 01010000"},
    {"ImportNameIndexPastTheNames", Compression::kNone, false,
     [](auto& f) {
       const size_t imports = FieldBE32(f, HeaderValueAt(f, header_key::kImportLibraries));
       // The library records start after 12 fixed bytes and the name table, whose size is the
       // second word of the import header.
       const size_t firstLibrary = imports + 12 + FieldBE32(f, imports + 4);
       memory::WriteBE16(f.data() + firstLibrary + import_libraries::kLibraryNameIndex, 5);
     },
     status::kInvalidImageFormat, "names library 5 of 2"},
    {"ImportRecordPastTheHeader", Compression::kNone, false,
     [](auto& f) {
       const size_t imports = FieldBE32(f, HeaderValueAt(f, header_key::kImportLibraries));
       const size_t firstLibrary = imports + 12 + FieldBE32(f, imports + 4);
       // Overwrites the record's size, its first word, with more than the import header holds.
       SetBE32(f, firstLibrary, 0x1000);
     },
     status::kInvalidImageFormat, "has a bad size"},
    {"EncryptedWithoutKey", Compression::kNone, true, [](auto&) {}, status::kAccessDenied,
     "no image key is set", BadModuleCase::Key::kNone},
    {"EncryptedWithWrongKey", Compression::kBasic, true, [](auto&) {}, status::kDecryptionFailed,
     "key (xex_image_key) is wrong", BadModuleCase::Key::kWrong},
    {"UncompressedWithWrongKey", Compression::kNone, true, [](auto&) {}, status::kDecryptionFailed,
     "not a PE image", BadModuleCase::Key::kWrong},
    {"EncryptedAndTruncatedMidBlock", Compression::kNone, true,
     [](auto& f) { f.resize(f.size() - 5); }, status::kEndOfFile, "shorter than the"},
    // Normal compression: the block chain, its digests and frames, and the LZX data.
    {"NormalWindowOf14Bits", Compression::kNormal, false,
     [](auto& f) { SetBE32(f, FileFormatAt(f) + file_format::kWindowSize, 1u << 14); },
     status::kInvalidImageFormat, "LZX window of 0x4000 bytes"},
    {"NormalWindowOf22Bits", Compression::kNormal, false,
     [](auto& f) { SetBE32(f, FileFormatAt(f) + file_format::kWindowSize, 1u << 22); },
     status::kInvalidImageFormat, "LZX window of 0x400000 bytes"},
    {"NormalWindowNotAPowerOfTwo", Compression::kNormal, false,
     [](auto& f) { SetBE32(f, FileFormatAt(f) + file_format::kWindowSize, 0x18000); },
     status::kInvalidImageFormat, "LZX window of 0x18000 bytes"},
    {"NormalFirstDigestFlipped", Compression::kNormal, false,
     [](auto& f) { f[FileFormatAt(f) + file_format::kFirstBlockDigest + 7] ^= 0x10; },
     status::kDataError, "compressed block 0 at +0x0 fails its digest"},
    {"NormalLaterBlockDamaged", Compression::kNormal, false,
     [](auto& f) {
       const auto bodies = LzxBodies(f);
       // Skips three block headers and the first two bodies, then nine more bytes, and so lands in
       // the body of block 2. Blocks 0 and 1 stay intact and pass their digests, which is why the
       // log names block 2.
       f[PeDataOffset(f) + 3 * lzx_block::kFrames + bodies[0].size() + bodies[1].size() + 9] ^= 1;
     },
     status::kDataError, "compressed block 2 at"},
    {"NormalFirstBlockPastTheFile", Compression::kNormal, false,
     [](auto& f) { SetBE32(f, FileFormatAt(f) + file_format::kFirstBlockSize, 0x7FFFFFF0); },
     status::kEndOfFile, "compressed block 0 (2147483632 bytes at +0x0) runs past the end"},
    {"NormalTruncatedInTheLastBlock", Compression::kNormal, false,
     [](auto& f) { f.resize(f.size() - 3); }, status::kEndOfFile, "compressed block 4 ("},
    {"NormalBlockTooSmallForItsHeader", Compression::kNormal, false,
     [](auto& f) { SetBE32(f, FileFormatAt(f) + file_format::kFirstBlockSize, 10); },
     status::kDataError, "block 0 of 10 bytes cannot hold"},
    {"NormalFrameLongerThanItsBlock", Compression::kNormal, false,
     [](auto& f) {
       auto bodies = LzxBodies(f);
       // A frame starts with its length in big-endian order, so these two bytes make it 0xFFF0, or
       // 65520. The bodies go back through ReplaceLzxBodies so that the digests match again and
       // the load gets as far as the length check.
       bodies[1][0] = 0xFF;
       bodies[1][1] = 0xF0;
       ReplaceLzxBodies(f, bodies);
     },
     status::kDataError, "frame 1 of compressed block 1 (65520 bytes) is longer than its block"},
    {"NormalFramesPastTheImage", Compression::kNormal, false,
     [](auto& f) {
       auto bodies = LzxBodies(f);
       // The five frames of 0x8000 bytes already fill the 0x28000-byte image, so the repeated body
       // becomes block 5 and has no room left.
       bodies.push_back(bodies.back());
       ReplaceLzxBodies(f, bodies);
     },
     status::kDataError, "compressed block 5 holds frames past the 0x28000-byte image"},
    {"NormalChainEndsEarly", Compression::kNormal, false,
     [](auto& f) {
       auto bodies = LzxBodies(f);
       // Four frames yield only 0x20000 of the 0x28000 bytes. The chain itself is well formed, so
       // only the count of frames can reveal the gap.
       bodies.pop_back();
       ReplaceLzxBodies(f, bodies);
     },
     status::kEndOfFile, "end after 4 frames; the 0x28000-byte image needs 5"},
    {"NormalInvalidLzxBehindGoodDigests", Compression::kNormal, false,
     [](auto& f) {
       // Frame 2 begins with its block type in the top bits of its first little-endian word:
       // 7 is no block type.
       auto bodies = LzxBodies(f);
       // The offset skips the frame length and picks the second byte of the word, which is its
       // high byte. Setting the three bits of 0xE0 gives 7 whatever was there before.
       bodies[2][lzx_block::kFrameLengthSize + 1] |= 0xE0;
       ReplaceLzxBodies(f, bodies);
     },
     status::kDataError, "frame 2 of compressed block 2 is not valid LZX data"},
    {"NormalEncryptedWithWrongKey", Compression::kNormal, true, [](auto&) {},
     status::kDecryptionFailed, "key (xex_image_key) is wrong", BadModuleCase::Key::kWrong},
    {"NormalEncryptedWithoutKey", Compression::kNormal, true, [](auto&) {}, status::kAccessDenied,
     "no image key is set", BadModuleCase::Key::kNone},
};

INSTANTIATE_TEST_SUITE_P(BadModules, XexRefusal, ::testing::ValuesIn(kBadModules),
                         [](const ::testing::TestParamInfo<BadModuleCase>& info) {
                           // This becomes part of the test's name, so case names must be unique
                           // and made of letters, digits and underscores only.
                           return info.param.name;
                         });

TEST(XexMapping, AnOccupiedRangeIsRefusedAndWhatWasCommittedIsReleased) {
  const std::vector<uint8_t> file = tools::WriteXex(SmallModuleLayout(), {});
  memory::Memory memory;
  // The writable pages come after the read-only ones, so the first run is committed before the
  // conflict shows.
  ASSERT_TRUE(memory.Commit(kSmallBase + 0x5000, 0x1000, memory::Protect::kReadWrite, "occupant"));
  XexModule module;
  EXPECT_EQ(LoadXex(file, memory, {}, module), status::kConflictingAddresses);
  // Cleaning up after the conflict may release only what this load committed itself; the occupant
  // was there before and has to survive.
  ASSERT_EQ(memory.regions().size(), 1u);
  EXPECT_EQ(memory.regions()[0].name, "occupant");
  EXPECT_EQ(memory.MappedExtent(kSmallBase), 0u);
}

TEST(XexMapping, RegionsAreNamedAfterTheModuleAndTheirSections) {
  const std::vector<uint8_t> file = tools::WriteXex(SmallModuleLayout(), {});
  memory::Memory memory;
  XexModule module;
  LoadOptions options;
  options.name = "test.xex";
  ASSERT_EQ(LoadXex(file, memory, options, module), status::kSuccess);
  EXPECT_EQ(module.name, "test.xex");
  // A region's name is the module name from the options, a space and a section name.
  EXPECT_EQ(memory.FindRegion(kSmallBase)->name, "test.xex .rdata");
  EXPECT_EQ(memory.FindRegion(kSmallBase + 0x4000)->name, "test.xex .data");
}

// An empty section overlaps nothing, whichever side of a neighbour at its address the section
// table lists it.
TEST(XexMapping, AnEmptySectionBesideAnotherLoadsInEitherOrder) {
  for (const bool emptyFirst : {true, false}) {
    SCOPED_TRACE(emptyFirst ? "empty first" : "empty last");
    tools::XexModuleLayout layout = SmallModuleLayout();
    // Shares its address with .data but has no bytes. An overlap check that compared only start
    // addresses would take the two for a clash.
    const tools::XexSectionLayout empty{".empty", kSmallBase + 0x4000, 0, SectionKind::kWritable};
    // .data is at index 2, so the empty section goes in just before it or just after it.
    layout.sections.insert(emptyFirst ? layout.sections.begin() + 2 : layout.sections.begin() + 3,
                           empty);
    const std::vector<uint8_t> file = tools::WriteXex(layout, {});
    memory::Memory memory;
    XexModule module;
    EXPECT_EQ(LoadXex(file, memory, {}, module), status::kSuccess);
  }
}

TEST(XexImageKey, TextMustBeThirtyTwoHexDigitsAndIsNeverLogged) {
  std::optional<ImageKey> key;
  EXPECT_EQ(ParseImageKey("", key), status::kSuccess);
  EXPECT_FALSE(key.has_value());
  // Upper and lower case digits are mixed on purpose; both must give the same key.
  EXPECT_EQ(ParseImageKey("0f1E2d3C4b5A69788796a5B4c3D2e1F0", key), status::kSuccess);
  EXPECT_EQ(key, kTestKey);

  CoreLogCapture log;
  // In order: 31 digits, 33 digits, a last character that is not hexadecimal, and a leading blank.
  // The last two have the right length, so a check of the length alone would let them through.
  for (const char* bad : {"0f1e2d3c4b5a69788796a5b4c3d2e1f", "0f1e2d3c4b5a69788796a5b4c3d2e1f00",
                          "0f1e2d3c4b5a69788796a5b4c3d2e1fg", " f1e2d3c4b5a69788796a5b4c3d2e1f0"}) {
    // Starts with a valid key so that a refused text can be seen to leave the caller's value
    // alone.
    std::optional<ImageKey> unchanged = kTestKey;
    EXPECT_EQ(ParseImageKey(bad, unchanged), status::kInvalidParameter) << bad;
    EXPECT_EQ(unchanged, kTestKey);
    // The refused text may be a real key with a typing error, so the log must not repeat it.
    EXPECT_EQ(log.Text().find(bad), std::string::npos);
  }
}

TEST(XexFile, AMissingFileIsNoSuchFile) {
  memory::Memory memory;
  XexModule module;
  // The macro is a string literal joined to the path that follows. The missing file has a status
  // of its own, unlike the general failure accepted in the next test.
  EXPECT_EQ(LoadXexFile(FWK_BINARY_DIR "/no/such/module.xex", memory, {}, module),
            status::kNoSuchFile);
  EXPECT_TRUE(memory.regions().empty());
}

TEST(XexFile, AFolderAnUnreadableOrAnEmptyFileIsRefusedByName) {
  fwk::test::TempFolder folder;
  for (const fwk::test::HostileFile kind : fwk::test::kHostileFiles) {
    SCOPED_TRACE(fwk::test::HostileFileName(kind));
    // Every kind is created under the same path, so MakeHostileFile has to cope with what the
    // previous round left there.
    const std::filesystem::path path = folder.path() / "default.xex";
    fwk::test::MakeHostileFile(path, kind);
    memory::Memory memory;
    XexModule module;
    CoreLogCapture log;
    // Accepts any failure, because the status may differ with the kind of file.
    EXPECT_TRUE(Failed(LoadXexFile(path, memory, {}, module)));
    EXPECT_TRUE(memory.regions().empty());
    // For an empty file only the refusal is required; the other kinds must also be named by path
    // in the log, so that a user can tell which file is meant.
    if (kind != fwk::test::HostileFile::kEmpty) {
      EXPECT_NE(log.Text().find(path.string()), std::string::npos) << log.Text();
    }
  }
}

}  // namespace
}  // namespace loom::xex
