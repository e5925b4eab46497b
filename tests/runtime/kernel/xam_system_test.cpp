#include "runtime/kernel/xam_system.h"

#include <gtest/gtest.h>

namespace loom::kernel {
namespace {

TEST(XamSystemTest, PresenceContextsAreKeptPerUserAndContext) {
  ResetUserContexts();
  EXPECT_EQ(XUserSetContext(1, 0x8001, 6), 0u);
  EXPECT_EQ(XUserSetContext(1, 0x8001, 7), 0u);
  EXPECT_EQ(XUserSetContext(3, 0x8002, 1), 0u);
  EXPECT_EQ(GetUserContext(1, 0x8001), 7u);
  EXPECT_EQ(GetUserContext(3, 0x8002), 1u);
  EXPECT_FALSE(GetUserContext(0, 0x8001).has_value());
  EXPECT_EQ(XUserSetContext(4, 0x8001, 1), 0x80070057u);
  EXPECT_FALSE(GetUserContext(4, 0x8001).has_value());
  ResetUserContexts();
  EXPECT_FALSE(GetUserContext(1, 0x8001).has_value());
}

void TakeMusic(const float*) {}

TEST(XamSystemTest, TheScreenSaverAndTheBackgroundMusicKeepTheLastWish) {
  XEnableScreenSaver(false);
  EXPECT_FALSE(IsScreenSaverEnabled());
  XEnableScreenSaver(true);
  EXPECT_TRUE(IsScreenSaverEnabled());
  EXPECT_EQ(XMPOverrideBackgroundMusic(&TakeMusic, 0, 1, 0), 0u);
  EXPECT_EQ(GetBackgroundMusicCallback(), &TakeMusic);
  XMPOverrideBackgroundMusic(&TakeMusic, 0, 0, 0);
  EXPECT_EQ(GetBackgroundMusicCallback(), nullptr);
  EXPECT_EQ(XOnlineStartup(), 0);
}

}  // namespace
}  // namespace loom::kernel
