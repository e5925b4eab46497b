/*
 * Checks how replacement script text is served for some script names and how one title key is
 * swapped inside script pieces as they are read. The fixture maps the built module into a fresh
 * address space, so the guard checks run over real image bytes. BeginUiScriptIn arms a load by
 * script name; after it ReadPatchedScriptChunk hands out the armed text, PatchScriptChunk edits
 * pieces in place, and EndUiScript disarms both. That state lives outside the fixture, so a load
 * left open would reach the next test.
 */
#include "game/port/served_pages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <lua.hpp>
#include <memory>
#include <string>
#include <vector>

#include "game/module_data.h"
#include "game/module_data/load.h"
#include "game/script/port_hooks.h"
#include "game/script/script_archive.h"
#include "runtime/memory/memory.h"
#include "runtime/xex/xex_module.h"
#include "tools/common/script_archive_writer.h"

namespace game {
namespace {

namespace fs = std::filesystem;

// The built game data's module, mapped, with its module data loaded.
class BuiltModule : public ::testing::Test {
 protected:
  void SetUp() override { Load(); }
  // Some cases begin a load and leave it open, so it is ended here for them.
  void TearDown() override { EndUiScript(); }

  // A fresh address space with the module mapped again.
  void Load() {
    // Replacing the address space discards bytes flipped by an earlier case, and the section table
    // is emptied before it is filled again.
    memory_ = std::make_unique<loom::memory::Memory>();
    module_ = {};
    ASSERT_EQ(loom::xex::LoadXexFile(fs::path(FWK_GAMEDATA_DIR) / "assets" / "default.xex",
                                     *memory_, {}, module_),
              loom::status::kSuccess);
    std::string problem;
    // The module data is read out of the mapped image, so this has to follow the module load.
    ASSERT_EQ(md::LoadFromImage(*memory_, &problem), loom::status::kSuccess) << problem;
  }

  // Makes the script section writable and flips one byte of it.
  void FlipByte(uint32_t address) {
    const loom::xex::Section* scripts = module_.FindSection(".scripts");
    ASSERT_NE(scripts, nullptr);
    // Write access is given over the whole section, so the address passed in must lie inside
    // .scripts.
    ASSERT_TRUE(
        memory_->SetProtect(scripts->address, scripts->size, loom::memory::Protect::kReadWrite));
    // XOR with 1 changes the byte whatever it held, so the flip can't turn out to be a no-op.
    memory_->Translate(address)[0] ^= 0x01;
  }

  // The whole text a load is served, read as the loader reads it; nothing when none is armed.
  static std::optional<std::string> ServedText() {
    uint8_t piece[512];
    size_t count = 0;
    // A false first read means no text is armed, which callers can tell apart from an armed text
    // by the nullopt.
    if (!ReadPatchedScriptChunk(piece, &count)) return std::nullopt;
    std::string text;
    // An armed text ends with a read that succeeds with count 0, not with a failed read.
    while (count > 0) {
      text.append(reinterpret_cast<const char*>(piece), count);
      if (!ReadPatchedScriptChunk(piece, &count)) break;
    }
    return text;
  }

  std::unique_ptr<loom::memory::Memory> memory_;
  loom::xex::XexModule module_;
};

TEST_F(BuiltModule, GuardedRangesGiveTheirRegistersAndTheNameSlotNamesAnEntry) {
  const md::ModuleData& data = md::Data();
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(ImageGuardRegister(*memory_, data.kOptionsScriptGuardAddresses[i],
                                 data.kOptionsScriptGuardLengths[i]),
              data.kOptionsScriptGuardRegisters[i])
        << i;
  }
  // These ranges are pinned by number; the flipped-byte test below alters bytes inside the same
  // three.
  EXPECT_EQ(ImageGuardRegister(*memory_, 0x822FE935u, 2818), 0x629FA7D6u);
  EXPECT_EQ(ImageGuardRegister(*memory_, 0x82305099u, 1115), 0x03AB0D3Eu);
  EXPECT_EQ(ImageGuardRegister(*memory_, 0x823042A2u, 1479), 0xA3CCA9CDu);

  std::string name;
  // The name is read from the image itself, so the test shows that the archive really has an entry
  // under it.
  ASSERT_TRUE(md::ReadImageText(*memory_, 0x822F0611u, name));
  const loom::xex::Section* scripts = module_.FindSection(".scripts");
  ASSERT_NE(scripts, nullptr);
  ScriptArchive archive;
  archive.Attach({memory_->Translate(scripts->address), scripts->size});
  EXPECT_GE(archive.Find(name), 0) << name;
  // Every script of the data still loads from around the reserved bytes.
  for (size_t i = 0; i < archive.entry_count(); ++i) {
    std::vector<uint8_t> chunk;
    std::string error;
    EXPECT_TRUE(archive.Inflate(i, chunk, &error)) << error;
  }
}

TEST_F(BuiltModule, EachPageIsServedWholeInReadsOf512Bytes) {
  struct Case {
    std::string_view name;
    // True for pages where the begin call names another archive entry to open in place of the
    // requested one.
    bool opensOtherEntry;
  };
  for (const Case& c : {Case{kHelpAndOptionsScript, false}, Case{kKeyboardScript, true},
                        Case{kCalibrationScript, true}, Case{kFirstTimePlayScript, false}}) {
    SCOPED_TRACE(c.name);
    // A nullopt here doesn't mean that nothing is served: two of the pages return it and still
    // have their text armed.
    const std::optional<std::string> opened = BeginUiScriptIn(memory_.get(), c.name);
    EXPECT_EQ(opened, c.opensOtherEntry ? std::optional<std::string>("Options\\Credits.lua")
                                        : std::nullopt);
    const std::string_view text = ServedPageText(c.name);
    ASSERT_FALSE(text.empty());
    std::vector<size_t> reads;
    uint8_t piece[512];
    size_t count = 0;
    std::string served;
    // The loop body also records the closing zero-length read, so the list holds the full sequence
    // a loader sees.
    do {
      ASSERT_TRUE(ReadPatchedScriptChunk(piece, &count));
      reads.push_back(count);
      served.append(reinterpret_cast<const char*>(piece), count);
    } while (count > 0);
    EXPECT_EQ(served, text);
    // A text of 1300 bytes gives 512, 512, 276, 0; one of exactly 1024 gives 512, 512, 0 with no
    // short piece.
    std::vector<size_t> expected(text.size() / 512, 512);
    if (text.size() % 512 != 0) expected.push_back(text.size() % 512);
    expected.push_back(0);
    EXPECT_EQ(reads, expected);
    EndUiScript();
    EXPECT_FALSE(ReadPatchedScriptChunk(piece, &count)) << "the text outlived its load";

    // luaL_loadbuffer only compiles the text and doesn't run it, so no game bindings are needed;
    // on failure it leaves the message on top of the stack.
    lua_State* state = luaL_newstate();
    EXPECT_EQ(luaL_loadbuffer(state, text.data(), text.size(), "page"), 0)
        << lua_tostring(state, -1);
    lua_close(state);
  }
  EXPECT_EQ(BeginUiScriptIn(memory_.get(), "Options\\Options.lua"), std::nullopt);
  EXPECT_EQ(ServedText(), std::nullopt);
  EXPECT_EQ(BeginUiScriptIn(memory_.get(), "options\\main.lua"), std::nullopt);
  EXPECT_EQ(ServedText(), std::nullopt);
}

TEST_F(BuiltModule, OneFlippedGuardedByteLoadsTheGamesOwnScripts) {
  struct Case {
    uint32_t address;
    std::vector<std::string_view> lost;
    std::vector<std::string_view> kept;
  };
  // The first two cases hit the first byte of one range and the last byte of another (1479 long,
  // so offset 1478). Either one costs the same three pages, while the third range belongs to the
  // first-time page.
  const std::vector<Case> cases = {
      {0x82305099u,
       {kHelpAndOptionsScript, kKeyboardScript, kCalibrationScript},
       {kFirstTimePlayScript}},
      {0x823042A2u + 1478,
       {kHelpAndOptionsScript, kKeyboardScript, kCalibrationScript},
       {kFirstTimePlayScript}},
      {0x822FE935u + 1000, {kFirstTimePlayScript}, {kHelpAndOptionsScript, kCalibrationScript}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    // Mapping again keeps flips from adding up, so each case has exactly one changed byte.
    Load();
    FlipByte(c.address);
    for (std::string_view name : c.lost) {
      EXPECT_EQ(BeginUiScriptIn(memory_.get(), name), std::nullopt) << name;
      EXPECT_EQ(ServedText(), std::nullopt) << name;
      EndUiScript();
    }
    for (std::string_view name : c.kept) {
      // The returned name differs between pages, so only the served text is compared here.
      BeginUiScriptIn(memory_.get(), name);
      EXPECT_EQ(ServedText(), ServedPageText(name)) << name;
      EndUiScript();
    }
  }
}

TEST(ServedPages, WithoutAModuleImageNothingIsServed) {
  EXPECT_EQ(BeginUiScriptIn(nullptr, kKeyboardScript), std::nullopt);
  uint8_t piece[512];
  // Starts at a nonzero value so that the zero below proves the failed read wrote it.
  size_t count = 7;
  EXPECT_FALSE(ReadPatchedScriptChunk(piece, &count));
  EXPECT_EQ(count, 0u);
  EndUiScript();
}

// The graphics page runs the options screen with its title key renamed, however the key falls
// across the loader's 512-byte reads.
TEST(ServedPages, GraphicsTitleKeyIsReplacedWhereverTheReadsSplitIt) {
  const std::string key = "IDS_OPTIONS";
  // The key has 11 characters, so this tries 12 cuts; 0 and 11 leave the first key whole on one
  // side.
  for (size_t split = 0; split <= key.size(); ++split) {
    SCOPED_TRACE(split);
    std::string text = "local a = UIText.";
    const size_t at = text.size();
    text += key + " .. '" + key + "'";
    // The prefix is 17 characters long. With split 7 the first piece ends in IDS_OPT and the
    // second starts with IONS, and they must become IDS_PCG and RAPH. Both names are 11
    // characters, so the text keeps its length.
    const size_t cut = at + split;
    BeginUiScriptIn(nullptr, kGraphicsScript);
    auto* bytes = reinterpret_cast<uint8_t*>(text.data());
    PatchScriptChunk(bytes, cut);
    PatchScriptChunk(bytes + cut, text.size() - cut);
    EXPECT_EQ(text, "local a = UIText.IDS_PCGRAPH .. 'IDS_PCGRAPH'");
    // Two on every pass also shows that the count starts afresh with each load.
    EXPECT_EQ(GraphicsTitleSwapCount(), 2u);
    EndUiScript();
  }
  // The options screen itself keeps its key, and the count from the graphics loads doesn't carry
  // over.
  std::string own = "UIText.IDS_OPTIONS";
  BeginUiScriptIn(nullptr, "Options\\Options.lua");
  PatchScriptChunk(reinterpret_cast<uint8_t*>(own.data()), own.size());
  EXPECT_EQ(own, "UIText.IDS_OPTIONS");
  EXPECT_EQ(GraphicsTitleSwapCount(), 0u);
  EndUiScript();
}

TEST(ServedPages, KeyAcrossAnArchiveReadBoundaryCountsOnce) {
  // 508 filler bytes put the key at 508 to 518, so IDS_ falls in the first 512 bytes and the other
  // seven characters after them.
  std::string source(512 - 4, '-');
  source += "IDS_OPTIONS";
  source += std::string(600, '-');
  const std::vector<uint8_t> section = tools::BuildScriptArchive(
      {{"Options\\Options.lua", std::vector<uint8_t>(source.begin(), source.end())}});
  ScriptArchive archive;
  archive.Attach(section);
  BeginUiScriptIn(nullptr, kGraphicsScript);
  std::vector<uint8_t> chunk;
  std::string error;
  // The callback gets the pieces as they are inflated, and its edits have to show up in the
  // finished chunk.
  ASSERT_TRUE(archive.Inflate(0, chunk, &error, [](uint8_t* piece, size_t count) {
    PatchScriptChunk(piece, count);
  })) << error;
  EXPECT_EQ(GraphicsTitleSwapCount(), 1u);
  EXPECT_EQ(std::string(chunk.begin() + 508, chunk.begin() + 519), "IDS_PCGRAPH");
  EndUiScript();
}

}  // namespace
}  // namespace game
