#include "project/generated/default/flarewick_init.h"

#include <gtest/gtest.h>

#include <memory>

#include "game/foundation/firework_preset.h"
#include "game/foundation/game_files.h"
#include "game/foundation/static_data_file.h"
#include "game/module_data.h"
#include "runtime/audio/audio_system.h"
#include "runtime/cpu/trap_report.h"
#include "runtime/input/input_system.h"
#include "runtime/memory/memory.h"
#include "runtime/runtime.h"
#include "runtime/system/graphics_system.h"
#include "tests/game/foundation/disc_error_expect.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_title.h"

namespace fwk {
namespace {

using fwk::test::CategoryCapture;

// A runtime on the built synthetic game data with its module loaded, as the host has it when the
// title's start-up is installed.
class TitleStartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    loom::PathConfig paths;
    paths.game_data_root = test::SyntheticGameData();
    runtime_ = std::make_unique<loom::Runtime>(paths);
    ASSERT_EQ(runtime_->Setup(test::TestTitleImageInfo(), loom::RuntimeConfig{}),
              loom::status::kSuccess);
    ASSERT_EQ(runtime_->LoadXexImage("game:\\default.xex"), loom::status::kSuccess);
  }

  std::unique_ptr<loom::Runtime> runtime_;
};

TEST_F(TitleStartupTest, GameFilesAndTrapsReachTheHostWhileInstalled) {
  {
    TitleStartup startup(*runtime_);
    std::unique_ptr<game::GameFile> file =
        game::GameFiles().Open("game:\\FIREWORKS\\colours.bin", game::FileOpenMode::kRead);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->Size(), 16u * 5u * 3u);
    EXPECT_EQ(game::GameFiles().Open("game:\\..\\outside.bin", game::FileOpenMode::kRead), nullptr);

    CategoryCapture log("cpu");
    loom::cpu::ReportTrap(22);
    EXPECT_EQ(log.Texts(), std::vector<std::string>{"tw/td trap hit (type 22)"});
  }
  EXPECT_EQ(game::GameFiles().Open("game:\\Fireworks\\Colours.bin", game::FileOpenMode::kRead),
            nullptr);
}

// The built-in data passes the whole start-up: the module's data comes from the mapped image and
// every preset and the colour table load from their files instead of ending in the disc error.
TEST_F(TitleStartupTest, StartUpRunsOnTheSyntheticGameData) {
  // Earlier cases of this process may have filled the module's data; an image of zeros empties
  // it, so what follows is read by the start-up itself.
  loom::memory::Memory blank;
  ASSERT_TRUE(blank.Commit(test::TestTitleImageInfo().image_base,
                           test::TestTitleImageInfo().image_size,
                           loom::memory::Protect::kReadWrite));
  // Pointer tables must point at text: every entry of a blank image's tables names the empty
  // text at the image base.
  for (const auto& table : game::md::GameManifest().pointerTables) {
    const game::md::EntryInfo* entry = game::md::FindEntry(table.name);
    ASSERT_NE(entry, nullptr) << table.name;
    for (uint32_t offset = 0; offset + 4 <= entry->size; offset += 4) {
      loom::memory::WriteBE32(blank.Translate(entry->address + offset),
                              test::TestTitleImageInfo().image_base);
    }
  }
  ASSERT_EQ(game::md::LoadFromImage(blank), loom::status::kSuccess);
  TitleStartup startup(*runtime_);
  ASSERT_EQ(game::md::Data().kColourTableFile, "");
  for (const std::function<void()>& step : TitleStaticInitialisers(*runtime_->memory())) step();

  EXPECT_EQ(game::md::Data().kColourTableFile, "game:\\Fireworks\\Colours.bin");
  for (int k = 0; k < game::kFireworkPresetCount; ++k) {
    const game::FireworkPreset& preset = game::FireworkPresets()[k];
    for (int tier = 0; tier < 4; ++tier) {
      EXPECT_EQ(preset.tiers[tier].count, 24 + 16 * tier + k) << k << " " << tier;
    }
  }
  ASSERT_EQ(game::StaticData().rows.size(), 16u);
  EXPECT_EQ(game::StaticData().rows[0].size(), 5u);
  EXPECT_EQ(game::StaticData().rows[0][4] >> 24, 0xFFu);
}

TEST(TitleStaticInitialisersTest, AModuleWithoutItsDataIsADamagedDisc) {
  loom::memory::Memory memory;
  ASSERT_TRUE(memory.valid());
  const std::vector<std::function<void()>> steps = TitleStaticInitialisers(memory);
  ASSERT_FALSE(steps.empty());
  EXPECT_DISC_ERROR(steps.front()(), "is not in the mapped module");
}

}  // namespace
}  // namespace fwk
