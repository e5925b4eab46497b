#include "game/static_init.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/foundation/disc_error.h"
#include "game/foundation/display_rate.h"
#include "game/foundation/firework_preset.h"
#include "game/foundation/static_data_file.h"
#include "game/module_data.h"
#include "game/online/song_catalogue.h"
#include "tests/game/foundation/disc_error_expect.h"
#include "tests/game/foundation/memory_game_files.h"
#include "tests/game/startup_files.h"

namespace game {
namespace {

using testing::MemoryGameFiles;

class StaticInitTest : public testing::StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    DisplayRefreshRate() = 0.0f;
    MainThreadId() = 0;
  }
};

TEST_F(StaticInitTest, TableIsInPositionOrder) {
  int previous = 0;
  for (const StaticInitialiser& initialiser : StaticInitialisers()) {
    EXPECT_GT(initialiser.firstPosition, previous) << initialiser.object;
    EXPECT_GE(initialiser.lastPosition, initialiser.firstPosition) << initialiser.object;
    EXPECT_NE(initialiser.run, nullptr);
    previous = initialiser.lastPosition;
  }
}

TEST_F(StaticInitTest, LoadsPresetsThenColourTableAndRegistersExitRoutinesThatNeverRun) {
  const auto& md = md::Data();
  // Preset 5's file does not parse: it takes its defaults and start-up goes on.
  files_.Add(std::string(FireworkPresetFileName(5)), "not a key line\n");
  RunStaticInitialisers();

  std::vector<std::string> expectedOrder;
  for (int k = 0; k < kFireworkPresetCount; ++k) {
    expectedOrder.emplace_back(FireworkPresetFileName(k));
  }
  expectedOrder.push_back(md.kColourTableFile);
  EXPECT_EQ(files_.openedPaths(), expectedOrder);

  EXPECT_EQ(FireworkPresets()[0].tiers[0].count, 100);
  EXPECT_EQ(FireworkPresets()[17].tiers[0].count, 117);
  EXPECT_EQ(FireworkPresets()[5].tiers[0].count, 50);
  EXPECT_EQ(FireworkPresets()[5].tiers[2].lifetime, md.kPresetDefaultFloatB);
  // Fields the defaults do not write keep the module's start contents.
  EXPECT_EQ(FireworkPresets()[5].tiers[1].trailSpinRate, md.fireworkPresets[5].tiers[1].trailSpinRate);
  EXPECT_EQ(StaticData().rows.size(), 16u);
  EXPECT_EQ(StaticData().rows[15][4], 0xFF7F7F7Fu);

  EXPECT_EQ(DisplayRefreshRate(), md.displayRefreshRate);
  EXPECT_EQ(MainThreadId(), md.mainThreadId);

  // The catalogue's, one per preset, the colour table's, the game object's, the popup layer's
  // and the screen manager's.
  const auto routines = kernel_.atexit_table().entries();
  ASSERT_EQ(routines.size(), 23u);
  EXPECT_EQ(routines[0], &DestroySongCatalogue);
  for (int k = 2; k <= kFireworkPresetCount; ++k) EXPECT_EQ(routines[k], routines[1]);
  EXPECT_NE(routines[1], routines[0]);
  EXPECT_NE(routines[19], routines[1]);
  EXPECT_NE(routines[19], routines[0]);
  EXPECT_NE(routines[20], routines[19]);
  EXPECT_NE(routines[21], routines[20]);
  EXPECT_NE(routines[22], routines[21]);
  EXPECT_EQ(StaticData().rows.size(), 16u);  // nothing ran the colour table's release
}

TEST_F(StaticInitTest, MissingPresetOrColourTableStopsStartUpInTheDiscErrorPath) {
  MemoryGameFiles fewer;  // installed over files_: presets 0 to 2 only
  for (int k = 0; k < 3; ++k) {
    fewer.Add(std::string(FireworkPresetFileName(k)), "");
  }
  EXPECT_DISC_ERROR(RunStaticInitialisers(),
                    testing::RegexEscape(std::string(FireworkPresetFileName(3))));
  for (int k = 3; k < kFireworkPresetCount; ++k) {
    fewer.Add(std::string(FireworkPresetFileName(k)), "");
  }
  fewer.Add(md::Data().kColourTableFile, "short");
  EXPECT_DISC_ERROR(RunStaticInitialisers(), testing::RegexEscape(md::Data().kColourTableFile));
}

}  // namespace
}  // namespace game
