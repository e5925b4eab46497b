/*
 * Checks how a millisecond setting becomes a shift of the game's time in seconds. Each case sets
 * the flag by name, then reloads, since the shift comes from a cached value that the reload
 * refreshes. The flag, the cache and the hooks outlive a test, so the fixture puts them back after
 * each one.
 */
#include "project/src/timing_offset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "game/gameplay/timing_offset_hooks.h"
#include "project/src/port_flags.h"
#include "runtime/cvar/cvar.h"

namespace fwk {
namespace {

class TimingOffsetTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterPortSettings(); }
  void TearDown() override {
    ASSERT_TRUE(loom::cvar::SetFlagByName("fwk_timing_offset_ms", "0"));
    ReloadTimingOffset();
    RemoveTimingOffsetHooks();
  }
};

// Halves round away from zero, so 15 gives 20 and -15 gives -20, while 14 gives 10; 201 is held to
// 200.
TEST_F(TimingOffsetTest, SettingIsClampedAndRoundedToTens) {
  const struct {
    const char* text;
    int32_t cached;
  } cases[] = {{"0", 0},     {"14", 10},   {"15", 20},         {"-15", -20},   {"-14", -10},
               {"195", 200}, {"200", 200}, {"201", 200},       {"-999", -200}, {"5", 10},
               {"-5", -10},  {"4", 0},     {"2147483647", 200}};
  for (const auto& c : cases) {
    ASSERT_TRUE(loom::cvar::SetFlagByName("fwk_timing_offset_ms", c.text)) << c.text;
    ReloadTimingOffset();
    EXPECT_EQ(CachedTimingOffsetMs(), c.cached) << c.text;
  }
}

TEST_F(TimingOffsetTest, AppliesToFiniteTimesOnly) {
  const float inf = std::numeric_limits<float>::infinity();
  ASSERT_TRUE(loom::cvar::SetFlagByName("fwk_timing_offset_ms", "0"));
  ReloadTimingOffset();
  EXPECT_EQ(ApplyTimingOffset(1.25f), 1.25f);
  ASSERT_TRUE(loom::cvar::SetFlagByName("fwk_timing_offset_ms", "30"));
  ReloadTimingOffset();
  // A positive offset is subtracted: 30 ms turns 1.25 s into 1.22 s. The sum is done in double and
  // narrowed once, because the comparison is exact.
  EXPECT_EQ(ApplyTimingOffset(1.25f), static_cast<float>(1.25 - 0.03));
  EXPECT_EQ(ApplyTimingOffset(inf), inf);
  EXPECT_TRUE(std::isnan(ApplyTimingOffset(std::nanf(""))));
}

// The game leaves the time unchanged until the port's hooks are installed.
TEST_F(TimingOffsetTest, HooksReachTheGame) {
  ASSERT_TRUE(loom::cvar::SetFlagByName("fwk_timing_offset_ms", "-50"));
  RemoveTimingOffsetHooks();
  game::ReloadTimingOffsetHook();
  EXPECT_EQ(game::ApplyTimingOffsetHook(2.0f), 2.0f);
  InstallTimingOffsetHooks();
  game::ReloadTimingOffsetHook();
  // Only the game's reload hook ran here, so -50 in the cache shows that it reached the port.
  EXPECT_EQ(CachedTimingOffsetMs(), -50);
  EXPECT_EQ(game::ApplyTimingOffsetHook(2.0f), static_cast<float>(2.0 + 0.05));
}

}  // namespace
}  // namespace fwk
