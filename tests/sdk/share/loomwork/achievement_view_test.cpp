#include "sdk/share/loomwork/achievement_view.h"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/achievements/achievement_manager.h"
#include "runtime/ui/achievements_overlay_dialog.h"

namespace loom {
namespace {

// The overlay's heading speaks only of what the runtime knows: it learns of an achievement when
// the game unlocks it, so a fresh profile has none unlocked rather than none at all.
TEST(AchievementViewTest, TheOverlayHeadingCountsOnlyWhatIsUnlocked) {
  achievements::AchievementManager manager("", 0x4E4D2017);
  const ui::AchievementLister lister = MakeAchievementLister(manager);
  EXPECT_EQ(ui::AchievementsOverlaySummary(lister()), "No achievements unlocked yet.");
  const uint32_t award[] = {3, 5};
  ASSERT_EQ(manager.WriteAchievements(0, award), status::kSuccess);
  EXPECT_EQ(ui::AchievementsOverlaySummary(lister()), "2 unlocked");

  // A lister that also names locked achievements: they are not counted as unlocked.
  const struct {
    std::vector<bool> unlocked;
    const char* heading;
  } cases[] = {
      {{false}, "No achievements unlocked yet."},
      {{true, false, false}, "1 unlocked"},
      {{false, true, true}, "2 unlocked"},
  };
  for (const auto& c : cases) {
    std::vector<ui::AchievementInfo> listed;
    for (const bool unlocked : c.unlocked) {
      listed.push_back({static_cast<uint32_t>(listed.size() + 1), "", "", 0, unlocked, "", {}});
    }
    EXPECT_EQ(ui::AchievementsOverlaySummary(listed), c.heading);
  }
}

// The overlay names what is unlocked as the title's namer does, and by number where it does not.
TEST(AchievementViewTest, TheOverlayNamesAchievementsAsTheTitleDoes) {
  const AchievementNamer namer = [](ui::AchievementInfo& info) {
    if (info.id == 7) info.title = "Flawless", info.description = "Played a song without a miss.";
    return true;
  };
  achievements::AchievementManager manager("", 0x4E4D2017);
  const uint32_t award[] = {7, 3};
  ASSERT_EQ(manager.WriteAchievements(0, award), status::kSuccess);
  const std::vector<ui::AchievementInfo> listed = MakeAchievementLister(manager, namer)();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].title, "Flawless");
  EXPECT_EQ(listed[0].description, "Played a song without a miss.");
  EXPECT_EQ(listed[1].title, "Achievement 3");
  EXPECT_EQ(listed[1].description, "");
}

}  // namespace
}  // namespace loom
