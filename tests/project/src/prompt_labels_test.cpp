/*
 * Checks how each player's label flag becomes the mode the game is given. A stored 0, 1 or 2 is
 * the mode itself; other values are resolved from the controller state at each read. The installed
 * hooks carry the same answer to the game's own calls.
 */
#include "project/src/port/prompt_labels.h"

#include <gtest/gtest.h>

#include <string>

#include "game/port/port_services.h"
#include "project/src/port/port_hooks.h"
#include "project/src/port_flags.h"
#include "runtime/cvar/cvar.h"

namespace fwk {
namespace {

class PromptLabelSettingTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterPortSettings(); }
  // Flags, controller state and hooks are all process-wide, so whatever stayed changed here would
  // reach the next test.
  void TearDown() override {
    for (const char* flag : {"fwk_redaro_labels", "fwk_player_two_redaro_labels"}) {
      ASSERT_TRUE(loom::cvar::SetFlagByName(flag, "-1"));
    }
    game::g_gamepadConnected = 1;
    RemovePortHooks();
  }
};

// The flag store takes integer texts only, so that is all the setting can hold.
TEST_F(PromptLabelSettingTest, ModesZeroToTwoStandAndOthersFollowTheController) {
  const struct {
    const char* text;
    uint32_t withPad, withoutPad;
  } cases[] = {{"0", 0, 0}, {"1", 1, 1},  {"2", 2, 2},         {"-1", 2, 1},
               {"3", 2, 1}, {"-7", 2, 1}, {"2147483647", 2, 1}};
  // The flag is set once and read twice with only the controller changed: -1 gives 2, then 1, so
  // the result cannot be fixed when the flag is set.
  for (const auto& c : cases) {
    ASSERT_TRUE(loom::cvar::SetFlagByName("fwk_redaro_labels", c.text)) << c.text;
    game::g_gamepadConnected = 1;
    EXPECT_EQ(GetPromptLabelMode(0), c.withPad) << "'" << c.text << "'";
    game::g_gamepadConnected = 0;
    EXPECT_EQ(GetPromptLabelMode(0), c.withoutPad) << "'" << c.text << "'";
  }
}

TEST_F(PromptLabelSettingTest, EachPlayerHasItsFlagAndAutomaticIsNeverWritten) {
  SetPromptLabelMode(1, 0);
  EXPECT_EQ(loom::cvar::GetFlagByName("fwk_player_two_redaro_labels"), "0");
  EXPECT_EQ(loom::cvar::GetFlagByName("fwk_redaro_labels"), "-1");
  SetPromptLabelMode(0, 3);
  SetPromptLabelMode(0, 0xFFFFFFFFu);
  EXPECT_EQ(loom::cvar::GetFlagByName("fwk_redaro_labels"), "-1") << "above 2: ignored";
  SetPromptLabelMode(5, 2);
  EXPECT_EQ(loom::cvar::GetFlagByName("fwk_redaro_labels"), "2") << "other indexes: player 1";
  // Without a controller the automatic answer would be 1, which differs from both stored modes, 0
  // and 2.
  game::g_gamepadConnected = 0;
  EXPECT_EQ(GetPromptLabelMode(1), 0u);
  EXPECT_EQ(GetPromptLabelMode(7), 2u);
}

TEST_F(PromptLabelSettingTest, TheInstalledHooksServeTheGame) {
  InstallPortHooks();
  ASSERT_TRUE(loom::cvar::SetFlagByName("fwk_player_two_redaro_labels", "1"));
  // The second argument differs from the flag's value, so the answer shows whether the hook or the
  // fallback gave it.
  EXPECT_EQ(game::GetPromptLabelMode(1, 2), 1u);
  ASSERT_TRUE(loom::cvar::SetFlagByName("fullscreen", "true"));
  EXPECT_TRUE(game::GetFullscreen());
  ASSERT_TRUE(loom::cvar::SetFlagByName("fullscreen", "false"));
  EXPECT_FALSE(game::GetFullscreen());
  RemovePortHooks();
  EXPECT_EQ(game::GetPromptLabelMode(1, 2), 2u) << "removed: the record's own mode";
}

}  // namespace
}  // namespace fwk
