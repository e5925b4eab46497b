// The listener's user records and notifications against a recorder of the user calls.
#include "game/online/notification_listener.h"

#include <gtest/gtest.h>

#include "game/online/user_names.h"
#include "tests/game/online/recording_online.h"

namespace game {
namespace {

using testing::RecordingOnline;

// Init runs in the constructor, so each test starts with the recorder's users already read. The
// recorder is declared first because Init calls into it.
class NotificationListenerTest : public ::testing::Test {
 protected:
  NotificationListenerTest() { EXPECT_TRUE(listener_.Init()); }
  // The flag starts at 0, so an expected 1 must have been set by this refresh.
  void Refresh(uint8_t expectChanged) {
    uint8_t changed = 0;
    listener_.RefreshUsers(&changed);
    EXPECT_EQ(changed, expectChanged);
  }
  RecordingOnline online_;
  NotificationListener listener_;
};

TEST_F(NotificationListenerTest, SerialsTellOneSignInFromTheNext) {
  // The fixture has already initialised the listener, and a second Init is refused. The calls
  // checked next are those of the first one.
  EXPECT_FALSE(listener_.Init());
  EXPECT_EQ(online_.calls.front(), "XNotifyCreateListener 3");
  EXPECT_EQ(online_.calls[1], "XNotifyPositionUI 10");
  // Init has read the users already, and slot 0 holds the newest serial given out.
  const uint64_t first = listener_.record(0).signInSerial;
  EXPECT_EQ(first, listener_.serialCounter());
  EXPECT_EQ(std::u16string(listener_.record(0).name.data()), u"Ann");
  Refresh(0);
  EXPECT_EQ(listener_.record(0).signInSerial, first);

  // Slot 1 signs in locally, then to Live: one serial, the copy follows.
  online_.signIn[1] = 1;
  Refresh(1);
  const uint64_t local = listener_.record(1).signInSerial;
  EXPECT_EQ(local, first + 1);
  UserRecord copy;
  ASSERT_TRUE(listener_.GetUserRecord(1, copy));
  online_.signIn[1] = 2;
  // Going from the console to Live is the same sign-in: no change is reported and the serial
  // stays.
  Refresh(0);
  EXPECT_EQ(listener_.record(1).signInSerial, local);
  // The copy has the serial of the slot's record, so it is brought up to date.
  listener_.UpdateActiveUser(copy);
  EXPECT_EQ(copy.signInState, kSignedInToLive);

  // Signed out, and another sign-in in the slot: a new serial, the old copy is left alone.
  online_.signIn[1] = 0;
  Refresh(1);
  UserRecord out;
  // Set so that the failed read can be seen to clear the caller's record.
  out.xuid = 5;
  EXPECT_FALSE(listener_.GetUserRecord(1, out));
  EXPECT_EQ(out.xuid, 0u);
  online_.signIn[1] = 2;
  online_.xuids[1] = 0x7777;
  Refresh(1);
  // One more than the last serial: signing out used none up.
  EXPECT_EQ(listener_.record(1).signInSerial, local + 1);
  // The serials differ now, so the copy keeps the XUID of the user who has left.
  listener_.UpdateActiveUser(copy);
  EXPECT_EQ(copy.xuid, 0x1002u);
}

// Denying 249 takes 0x0800 out of flagsA and leads to asking for 248, which decides on viewing for
// friends. Denying 252 while 251 is granted swaps 0x2000 for 0x1000, so 0xE800 becomes 0xD800.
// Denying 247 swaps 0x8000 for 0x4000 in flagsB, so 0xA000 becomes 0x6000. A user signed in
// locally keeps the communications bit even with 252 and 251 denied.
TEST_F(NotificationListenerTest, PrivilegesAndTheirFriendsOnlyTwins) {
  const struct {
    const char* what;
    std::set<uint32_t> denied;
    uint32_t state;
    uint16_t flagsA;
    uint16_t friendsOnlyViewing;
    uint16_t flagsB;
    bool asked248;
  } cases[] = {
      {"everything granted", {}, 2, 0xE800, 0, 0xA000, false},
      {"viewing for friends only", {249}, 2, 0xE000, 1, 0xA000, true},
      {"no viewing at all", {249, 248}, 2, 0xE000, 0, 0xA000, true},
      {"content for friends only", {247}, 2, 0xE800, 0, 0x6000, false},
      {"communications denied", {252}, 2, 0xD800, 0, 0xA000, false},
      {"local: communications always", {252, 251}, 1, 0xE800, 0, 0xA000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    online_.denied = c.denied;
    online_.signIn[2] = c.state;
    online_.calls.clear();
    // The slot stays signed in from one case to the next, so a change is reported for the first
    // sign-in alone; the later cases alter flags or the kind of sign-in.
    Refresh(listener_.record(2).signInState == 0 ? 1 : 0);
    const UserRecord& r = listener_.record(2);
    EXPECT_EQ(r.flagsA, c.flagsA);
    EXPECT_EQ(r.friendsOnlyProfileViewing, c.friendsOnlyViewing);
    EXPECT_EQ(r.flagsB, c.flagsB);
    EXPECT_EQ(online_.Count("XUserCheckPrivilege 248") != 0, c.asked248);
  }
}

TEST_F(NotificationListenerTest, PlaceholdersAndNames) {
  UserRecord out;
  // A placeholder takes a new serial like a real sign-in, so it cannot be mistaken for a user who
  // held the slot before.
  const uint64_t next = listener_.serialCounter() + 1;
  ASSERT_TRUE(listener_.FormatUserText(1, nullptr, out));
  EXPECT_EQ(out.xuid, 0u);
  EXPECT_EQ(out.signInState, kSignInPlaceholder);
  EXPECT_EQ(out.userIndex, 1);
  EXPECT_EQ(out.signInSerial, next);
  EXPECT_EQ(out.flagsA, UserRecord::kPresent);
  EXPECT_EQ(out.flagsB, UserRecord::kUserContentAllowed);
  // Without a text the name is made from the slot plus one, so slot 1 gives P2.
  EXPECT_EQ(std::u16string(out.name.data()), u"P2");
  ASSERT_TRUE(listener_.FormatUserText(3, u"A guest of long standing", out));
  EXPECT_EQ(std::u16string(out.name.data()), u"A guest of long");  // 15 units at most
  EXPECT_FALSE(listener_.FormatUserText(4, nullptr, out));
  EXPECT_EQ(listener_.record(1).signInState, 0u);  // its own records are not touched

  // A name that fills the service's buffer is still cut and terminated.
  online_.names[0] = std::string(40, 'n');
  // This notification makes Poll read the names again, which is how the long name gets into the
  // record.
  online_.notifications = {{loom::kernel::kNotifyProfileSettingsChanged, 0}};
  NotificationEvents events;
  listener_.Poll(events);
  EXPECT_EQ(events.profileSettingsChanged, 1);
  EXPECT_EQ(std::u16string(listener_.record(0).name.data()), std::u16string(15, u'n'));
}

// The names the texts show are those of users signed in, on the console alone or to Live.
TEST_F(NotificationListenerTest, ShownNamesAreThoseOfUsersSignedInEitherWay) {
  // Set before Init, which reads the sign-in states.
  online_.signIn = {2, 1, 0, 0};
  // SignedInUserName takes no listener, so the shared one is set up here instead of the fixture's
  // own.
  NotificationListener& shown = Notifications();
  ASSERT_TRUE(shown.Init());
  EXPECT_EQ(SignedInUserName(0), u"Ann") << "signed in to Live";
  EXPECT_EQ(SignedInUserName(1), u"Bob") << "signed in on the console only";
  EXPECT_EQ(SignedInUserName(2), u"") << "signed out";
  EXPECT_EQ(SignedInUserName(4), u"") << "four users only";
  // The shared listener outlives the test; left initialised, it would refuse the next Init.
  shown.Release();
}

TEST_F(NotificationListenerTest, OneNotificationAFrame) {
  online_.notifications = {{loom::kernel::kNotifySystemUI, 1},
                           {loom::kernel::kNotifyInputDevicesChanged, 0},
                           {loom::kernel::kNotifySystemUI, 0}};
  NotificationEvents events;
  listener_.Poll(events);
  EXPECT_EQ(listener_.systemUiVisible(), 1);
  // The second notification is still waiting, as one poll takes a single one from the queue.
  EXPECT_EQ(events.inputDevicesChanged, 0);
  listener_.Poll(events);
  EXPECT_EQ(events.inputDevicesChanged, 1);
  listener_.Poll(events);
  EXPECT_EQ(listener_.systemUiVisible(), 0);

  // No refresh is called here: the sign-in notification makes Poll read the users itself.
  online_.signIn[3] = 2;
  online_.notifications = {{loom::kernel::kNotifySignInChanged, 0}};
  NotificationEvents signIn;
  listener_.Poll(signIn);
  EXPECT_EQ(signIn.usersChanged, 1);

  NotificationListener failed;
  online_.noListener = true;
  EXPECT_FALSE(failed.Init());
  UserRecord out;
  // Slot 0 has a signed-in user, so this refusal comes from the failed Init.
  EXPECT_FALSE(failed.GetUserRecord(0, out));
  EXPECT_FALSE(failed.FormatUserText(0, nullptr, out));
}

}  // namespace
}  // namespace game
