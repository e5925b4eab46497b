/*
 * Exercises the calls that answer for the console's local users and a few system-wide switches.
 * Contexts, properties, the name source, the screen saver wish and the music callback live outside
 * the test objects, so a value set through one call is read back through a separate getter, and
 * the tests that fill the per-user stores or change the name source clear them again before
 * ending. Refused calls are checked for their error code and for what they leave behind in the
 * store or the output argument.
 */
#include "runtime/kernel/xam_system.h"

#include <gtest/gtest.h>

namespace loom::kernel {
namespace {

TEST(XamSystemTest, PresenceContextsAreKeptPerUserAndContext) {
  ResetUserContexts();
  EXPECT_EQ(XUserSetContext(1, 0x8001, 6), 0u);
  // The same user and context id are set twice, so the later value replaces the earlier one: 6,
  // then 7, reads back as 7.
  EXPECT_EQ(XUserSetContext(1, 0x8001, 7), 0u);
  EXPECT_EQ(XUserSetContext(3, 0x8002, 1), 0u);
  EXPECT_EQ(GetUserContext(1, 0x8001), 7u);
  EXPECT_EQ(GetUserContext(3, 0x8002), 1u);
  EXPECT_FALSE(GetUserContext(0, 0x8001).has_value());
  // Four users fit, indexes 0 to 3. Index 4 is refused as an invalid argument and nothing is
  // stored for it.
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
  // The third argument decides, not the pointer: with 0 there the callback is taken off although a
  // function is still passed.
  XMPOverrideBackgroundMusic(&TakeMusic, 0, 0, 0);
  EXPECT_EQ(GetBackgroundMusicCallback(), nullptr);
  EXPECT_EQ(XOnlineStartup(), 0);
}

}  // namespace
}  // namespace loom::kernel

namespace loom::kernel {
namespace {

TEST(XamUsersTest, UserZeroIsSignedInOnlineAndTheOthersAreNot) {
  EXPECT_EQ(XUserGetSigninState(0), kSignInStateOnline);
  for (uint32_t user : {1u, 2u, 3u, 4u, 0xFFu}) EXPECT_EQ(XUserGetSigninState(user), 0u) << user;

  // Starts non-zero, and holds the local user's id after the first call, so the zero seen for user
  // 2 must have been written by the refused call.
  uint64_t xuid = 1;
  EXPECT_EQ(XUserGetXUID(0, &xuid), 0u);
  EXPECT_EQ(xuid, kLocalUserXuid);
  EXPECT_NE(xuid, 0u);
  EXPECT_EQ(XUserGetXUID(2, &xuid), kNoSuchUser);
  EXPECT_EQ(xuid, 0u);
  EXPECT_EQ(FindLocalUser(kLocalUserXuid), 0u);
  EXPECT_FALSE(FindLocalUser(0).has_value());

  // 7 is neither answer, so the 1 and the 0 below must come from the calls.
  uint32_t granted = 7;
  for (uint32_t privilege : {245u, 249u, 252u, 254u}) {
    EXPECT_EQ(XUserCheckPrivilege(0, privilege, &granted), 0u);
    EXPECT_EQ(granted, 1u);
  }
  EXPECT_EQ(XUserCheckPrivilege(1, 254, &granted), kNoSuchUser);
  EXPECT_EQ(granted, 0u);
}

TEST(XamUsersTest, NamesComeFromTheHostAndAreCutToTheBuffer) {
  char name[16];
  SetUserNameSource(nullptr);
  EXPECT_EQ(XUserGetName(0, name, sizeof(name)), 0u);
  EXPECT_STREQ(name, "User");
  SetUserNameSource([] { return std::string("A name of twenty chars"); });
  EXPECT_EQ(XUserGetName(0, name, sizeof(name)), 0u);
  // Sixteen bytes hold 15 characters and the closing null.
  EXPECT_STREQ(name, "A name of twent");
  SetUserNameSource([] { return std::string(); });
  EXPECT_EQ(UserName(0), "User");
  EXPECT_EQ(XUserGetName(3, name, sizeof(name)), kNoSuchUser);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(XUserGetName(0, name, 0), 0x80070057u);
  SetUserNameSource(nullptr);
}

TEST(XamUsersTest, PropertiesAreKeptPerUser) {
  ResetUserContexts();
  const int64_t value = 1234;
  EXPECT_EQ(XUserSetProperty(0, 0x20000001, 8, &value), 0u);
  const auto kept = GetUserProperty(0, 0x20000001);
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->size(), 8u);
  EXPECT_EQ(XUserSetProperty(4, 0x20000001, 8, &value), 0x80070057u);
  // Nine bytes are refused where eight were taken, and a null value is refused whatever its stated
  // size of 4.
  EXPECT_EQ(XUserSetProperty(0, 0x20000001, 9, &value), 0x80070057u);
  EXPECT_EQ(XUserSetProperty(0, 0x20000001, 4, nullptr), 0x80070057u);
  ResetUserContexts();
  EXPECT_FALSE(GetUserProperty(0, 0x20000001).has_value());
}

}  // namespace
}  // namespace loom::kernel
