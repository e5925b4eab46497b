/*
 * Loads the synthetic game module into emulated memory through the XEX loader and checks its
 * layout, imports, script archive and data entries. The module comes from the built default.xex in
 * one test and is written in memory in each storage form in the other. Both end in the same
 * helper, which is told how many script chunks to expect. The last test leaves the module aside
 * and compares the string tables of the built data across languages.
 */
#include "tools/common/synthetic_module.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/module_data.h"
#include "runtime/memory/memory.h"
#include "runtime/xex/xex_module.h"
#include "tests/runtime/xex/xex_test_support.h"

namespace tools {
namespace {

namespace fs = std::filesystem;
using loom::xex::Compression;
using loom::xex::SectionKind;

constexpr loom::xex::ImageKey kModuleTestKey = {0xA0, 0xB1, 0xC2, 0xD3, 0xE4, 0xF5, 0x06, 0x17,
                                                0x28, 0x39, 0x4A, 0x5B, 0x6C, 0x7D, 0x8E, 0x9F};

// What a test expects of every synthetic module, however it was stored: the game module's
// layout, the import entries at the game's addresses, a script archive holding `scriptCount`
// chunks, and every module data entry with its synthetic value.
void ExpectSyntheticModule(const loom::memory::Memory& memory, const loom::xex::XexModule& module,
                           uint32_t scriptCount) {
  EXPECT_EQ(module.execution.titleId, 0x4E4D2017u);
  EXPECT_EQ(module.loadAddress, 0x82000000u);
  EXPECT_EQ(module.imageSize, 0x320000u);
  const loom::xex::Section* code = module.FindSection(".text");
  // A failed ASSERT returns from this helper alone and not from the test that called it, so the
  // tests call it as their last step.
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(code->address, 0x82060000u);
  EXPECT_EQ(code->size, 0x136B0Cu);
  EXPECT_EQ(code->kind, SectionKind::kCode);
  const loom::xex::Section* data = module.FindSection(".data");
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->address, 0x821A0000u);
  EXPECT_EQ(memory.FindRegion(0x821A0000u)->protect, loom::memory::Protect::kReadWrite);
  EXPECT_EQ(memory.FindRegion(0x82000000u)->protect, loom::memory::Protect::kRead);

  for (const SyntheticImport& import : kSyntheticImports) {
    const loom::xex::ImportEntry* entry = module.FindImport("xam.xex", import.ordinal);
    ASSERT_NE(entry, nullptr) << import.service;
    EXPECT_EQ(entry->address, import.address) << import.service;
  }
  const loom::xex::Section* scripts = module.FindSection(kScriptSectionName);
  ASSERT_NE(scripts, nullptr);
  EXPECT_EQ(memory.Read32(scripts->address), kScriptArchiveMagic);
  EXPECT_EQ(memory.Read32(scripts->address + 4), scriptCount);

  std::string problem;
  // Fills the game's module data from the image, so it has to succeed before the entries below are
  // encoded from that data.
  ASSERT_EQ(game::md::LoadFromImage(memory, &problem), loom::status::kSuccess) << problem;
  for (const game::md::EntryInfo& entry : game::md::Entries()) {
    std::vector<uint8_t> read(entry.size);
    // Turns the loaded value back into bytes, so the comparison covers the decoding as well as the
    // stored bytes.
    entry.encode(game::md::Data(), read.data());
    EXPECT_EQ(read, game::md::SyntheticBytes(entry)) << entry.name;
  }
}

TEST(SyntheticModule, TheBuiltGameDataModuleLoadsWithEveryManifestEntry) {
  loom::memory::Memory memory;
  loom::xex::XexModule module;
  ASSERT_EQ(loom::xex::LoadXexFile(fs::path(FWK_GAMEDATA_DIR) / "assets" / "default.xex", memory,
                                   {}, module),
            loom::status::kSuccess);
  EXPECT_EQ(module.compression, Compression::kNone);
  EXPECT_EQ(module.encryption, loom::xex::Encryption::kNone);
  // The built data carries the compiled screen scripts, one chunk per script source.
  uint32_t sources = 0;
  // Counting the sources keeps the number out of the test: a script can be added without an edit
  // here, but the built archive must then hold it too.
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(
           fs::path(FWK_SOURCE_DIR) / "tools" / "make_gamedata" / "scripts")) {
    if (entry.path().extension() == ".lua") ++sources;
  }
  // A count of zero would agree with an empty archive and hide that no script was found.
  ASSERT_GT(sources, 0u);
  ExpectSyntheticModule(memory, module, sources);
}

class SyntheticModuleStorage
    : public ::testing::TestWithParam<loom::xex::test_support::StorageForm> {};

TEST_P(SyntheticModuleStorage, RoundTripsThroughTheLoader) {
  std::string problem;
  const XexModuleLayout layout = SyntheticModuleLayout(problem);
  ASSERT_EQ(problem, "");
  const std::vector<uint8_t> file =
      WriteXex(layout, loom::xex::test_support::StorageOf(GetParam(), kModuleTestKey));
  // Half of the 0x320000-byte image is 0x190000 bytes.
  if (GetParam().compression == Compression::kBasic) {
    EXPECT_LT(file.size(), layout.imageSize / 2);  // the zero-filled data is not stored
  }
  loom::memory::Memory memory;
  loom::xex::XexModule module;
  loom::xex::LoadOptions options;
  // The loader needs the key the file was written with; it is passed for each storage form alike.
  options.key = kModuleTestKey;
  ASSERT_EQ(loom::xex::LoadXex(file, memory, options, module), loom::status::kSuccess);
  // This layout is made without scripts, so the archive is present but holds no chunks.
  ExpectSyntheticModule(memory, module, 0);
}

INSTANTIATE_TEST_SUITE_P(StorageForms, SyntheticModuleStorage,
                         ::testing::ValuesIn(loom::xex::test_support::kStorageForms),
                         loom::xex::test_support::StorageFormName);

// The string tables as the game and the port read them: FF FE, then UTF-16 little-endian lines
// of key, " = " and value, each ended by CR LF; the same keys in every language.
std::vector<std::u16string> StringTableLines(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  // These checks cannot be ASSERTs, which need a function returning void. The test below therefore
  // tells missing or unmarked files apart from short ones by their sizes, and an unreadable file
  // arrives here as no bytes at all.
  EXPECT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.size() % 2, 0u) << path;
  if (bytes.size() < 2 || bytes[0] != 0xFF || bytes[1] != 0xFE) {
    ADD_FAILURE() << path << " does not begin with the byte-order mark";
    return {};
  }
  std::u16string text;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    // The low byte comes first: 41 00 gives 0x0041, the letter A.
    text.push_back(static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8));
  }
  EXPECT_TRUE(text.ends_with(u"\r\n")) << path;
  std::vector<std::u16string> lines;
  // With "a = 1", CR LF, "b = 2", CR LF, the lines start at 0 and 7, and the next start, 14, is
  // the text's size, so no empty line follows the last ending. A last line without an ending is
  // taken whole.
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find(u"\r\n", start);
    lines.push_back(text.substr(start, end - start));
    start = end == std::u16string::npos ? text.size() : end + 2;
  }
  return lines;
}

TEST(SyntheticGameData, FiveStringTablesWithTheSameKeysInEachLanguage) {
  const fs::path folder = fs::path(FWK_GAMEDATA_DIR) / "assets" / "UI" / "Text";
  const std::vector<std::u16string> english = StringTableLines(folder / "English.ini");
  ASSERT_FALSE(english.empty());
  for (const char* name : {"French.ini", "german.ini", "Italian.ini", "spanish.ini"}) {
    const std::vector<std::u16string> lines = StringTableLines(folder / name);
    // The sizes must agree before the loop indexes the English lines. Keys are compared line by
    // line, so their order has to match as well.
    ASSERT_EQ(lines.size(), english.size()) << name;
    for (size_t i = 0; i < lines.size(); ++i) {
      const size_t separator = lines[i].find(u" = ");
      ASSERT_NE(separator, std::u16string::npos) << name;
      EXPECT_EQ(lines[i].substr(0, separator), english[i].substr(0, english[i].find(u" = ")));
    }
    // One differing line is enough to pass; texts that are the same in both languages are allowed.
    EXPECT_NE(lines, english) << name << " holds the English texts";
  }
}

}  // namespace
}  // namespace tools
