/*
 * Exercises the second local player: the cleaning of player names, and the service overrides that
 * let user 1 sign in, keep a name and own a profile while a presence callback says the player is
 * there. The base fixture installs these over a temporary profile store, and the derived one ties
 * presence to controller 1. Tests call either the game's wrappers or the system functions beneath
 * them, which can report the same refusal with different codes. Kernel state, overrides and name
 * flags are process-wide, so the fixtures undo them before their members go.
 */
#include "project/src/second_player.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/module_data.h"
#include "game/online/notification_listener.h"
#include "game/online/system_library.h"
#include "project/src/port_adaptations.h"
#include "project/src/port_flags.h"
#include "runtime/cvar/cvar.h"
#include "runtime/input/input_system.h"
#include "runtime/input/scripted_input_driver.h"
#include "runtime/input/xinput_api.h"
#include "runtime/kernel/kernel_state.h"
#include "runtime/kernel/xam_system.h"
#include "runtime/kernel/xnotify.h"
#include "runtime/memory/endian.h"
#include "runtime/profile/profile_store.h"
#include "runtime/profile/xuser_profile.h"
#include "tests/support/temp_folder.h"

namespace fwk {
namespace {

namespace lsys = loom::system;
namespace profile = loom::profile;
using Notices = std::vector<std::pair<uint32_t, uint32_t>>;

constexpr uint32_t kSaveId = 0x63E83FFF;
// Both statuses are a Win32 error placed in the low half of 0x80070000: 0x0525 is 1317 and 0x0057
// is 87, the plain numbers that other calls below answer.
constexpr uint32_t kNoSuchUserStatus = 0x80070525u;
constexpr uint32_t kInvalidArgumentStatus = 0x80070057u;

TEST(CleanPlayerName, KeepsLettersDigitsSpacesDashesAndUnderscoresUpToFifteen) {
  // Unwanted characters are dropped without a substitute, so both bytes of the accented letter
  // vanish and "Zo-Ann_99" closes up. Spaces inside the name stay. In the row with ten leading
  // spaces, those and "Alexa" make up the fifteen. When nothing is left after the trim, the
  // player's default is used, "User" or "User 2".
  struct Case {
    const char* text;
    bool playerTwo;
    const char* name;
  } cases[] = {
      {"  Zo\xC3\xA9-Ann_99!!  ", true, "Zo-Ann_99"},
      {"ABCDEFGHIJKLMNOPQRST", false, "ABCDEFGHIJKLMNO"},
      {"    ", true, "User 2"},
      {"!?.,;", false, "User"},
      {"", true, "User 2"},
      {"", false, "User"},
      // The fifteen are counted before the trim, so leading spaces use up room.
      {"          Alexander", false, "Alexa"},
      {"a'); DROP--", false, "a DROP--"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CleanPlayerName(c.text, c.playerTwo), c.name) << c.text;
  }
}

// The second player's overrides over a kernel state whose profile store lives in a temporary
// user data root; player two's presence is a switch the test holds.
class SecondPlayerTest : public ::testing::Test {
 protected:
  // The members are already built when this body runs, so the store can be handed to the kernel
  // state. The presence callback reads present_ at each call, which lets a test switch the player
  // on or off without installing anything again.
  SecondPlayerTest() {
    RegisterStartupFlags();
    kernel_.MakeCurrent();
    kernel_.set_services({.profile_store = store_.get()});
    ConfigurePlayerTwoProfile(temp_.path(), [this] { return present_; }, {});
    InstallPlayerServiceOverrides();
  }
  // The presence callback captures this object and the kernel state holds a plain pointer to the
  // store. Both have to be let go here, because store_ is destroyed before kernel_. The name flags
  // outlive the fixture and get their defaults back.
  ~SecondPlayerTest() override {
    lsys::InstallServiceOverrides({});
    loom::kernel::SetUserNameSource(nullptr);
    ConfigurePlayerTwoProfile({}, {}, {});
    loom::cvar::SetFlagByName("fwk_player_one_name", "User");
    loom::cvar::SetFlagByName("fwk_player_two_name", "User 2");
    kernel_.set_services({});
  }

  // Empties the listener, so each call returns just the notices that arrived since the previous
  // one, as pairs of id and parameter in order of arrival.
  Notices Heard() {
    Notices heard;
    uint32_t id = 0, param = 0;
    while (listener_->Take(0, &id, &param)) heard.emplace_back(id, param);
    return heard;
  }

  // Writes as user 1. With a block the call returns "pending" and the outcome is in the block's
  // status; with a null block the outcome is the return value.
  uint32_t Write(const std::vector<profile::ProfileSetting>& settings, lsys::XOverlapped* block) {
    return game::XUserWriteProfileSettings(1, static_cast<uint32_t>(settings.size()),
                                           settings.data(), block);
  }

  // The order of these members matters: the store is built from the folder's path and the listener
  // from the kernel state, so each must follow what it uses.
  fwk::test::TempFolder temp_;
  loom::kernel::KernelState kernel_{nullptr};
  std::unique_ptr<profile::ProfileStore> store_ =
      std::make_unique<profile::ProfileStore>(temp_.path(), 0x4E4D2017);
  loom::kernel::object_ref<loom::kernel::NotifyListener> listener_{
      new loom::kernel::NotifyListener(kernel_, loom::kernel::kNotifyAreaSystem)};
  bool present_ = false;
};

TEST_F(SecondPlayerTest, UserCallsAnswerForPlayerTwoOnlyWhilePresent) {
  loom::cvar::SetFlagByName("fwk_player_two_name", "  Zo\xC3\xA9-Ann_99!!  ");
  loom::cvar::SetFlagByName("fwk_player_one_name", "Ada!");
  char name[16];
  // The fill and the non-zero starting values below make it visible whether a refused call writes:
  // the name buffer must keep its 'x', while the identifier and the privilege must become 0.
  std::memset(name, 'x', sizeof(name));
  uint64_t xuid = 1;
  uint32_t privilege = 7;

  // Absent: signed out, no name (buffer untouched), no identifier, no privileges.
  EXPECT_EQ(game::XUserGetSigninState(1), 0u);
  EXPECT_EQ(lsys::XamUserGetName(1, name, sizeof(name)), kNoSuchUserStatus);
  EXPECT_EQ(name[0], 'x');
  EXPECT_EQ(lsys::XamUserGetXUID(1, 1, &xuid), kNoSuchUserStatus);
  EXPECT_EQ(xuid, 0u);
  EXPECT_EQ(game::XUserGetXUID(1, &xuid), 1317u) << "the wrapper's Win32 error";
  EXPECT_EQ(lsys::XamUserCheckPrivilege(1, 254, &privilege), 1317u);
  EXPECT_EQ(privilege, 0u);
  // For the same absent player the wrapper answers "not logged on", where the system function
  // above answers 1317.
  EXPECT_EQ(game::XUserCheckPrivilege(1, 254, &privilege), game::kErrorNotLoggedOn);
  // User 0's name comes from its flag whatever player two does; users 2 and up are the runtime's.
  EXPECT_EQ(game::XUserGetName(0, name, sizeof(name)), 0u);
  EXPECT_STREQ(name, "Ada");
  EXPECT_EQ(loom::kernel::UserName(0), "Ada") << "the online rows carry the same name";
  EXPECT_EQ(game::XUserGetName(2, name, sizeof(name)), loom::kernel::kNoSuchUser);

  present_ = true;
  EXPECT_EQ(game::XUserGetSigninState(1), 1u);
  EXPECT_EQ(game::XUserGetSigninState(0), 2u) << "player one stays the runtime's";
  EXPECT_EQ(game::XUserGetName(1, name, sizeof(name)), 0u);
  EXPECT_STREQ(name, "Zo-Ann_99");
  // A short buffer is not an error: four characters hold "Zo-" and the terminator. A size of zero
  // leaves no room for a terminator and is refused.
  EXPECT_EQ(game::XUserGetName(1, name, 4), 0u);
  EXPECT_STREQ(name, "Zo-");
  EXPECT_EQ(game::XUserGetName(1, name, 0), kInvalidArgumentStatus);
  EXPECT_EQ(game::XUserGetName(1, nullptr, 16), kInvalidArgumentStatus);
  EXPECT_EQ(game::XUserGetXUID(1, &xuid), 0u);
  EXPECT_EQ(xuid, kPlayerTwoXuid);
  EXPECT_EQ(lsys::XamUserGetXUID(1, 2, &xuid), kNoSuchUserStatus) << "no online identifier";
  EXPECT_EQ(xuid, 0u);
  EXPECT_EQ(lsys::XamUserGetXUID(1, 1, nullptr), kInvalidArgumentStatus);
  // Success of the call and the granted privilege are separate: player two gets 0 for both, while
  // player one below gets 0 for the call and 1 for the privilege.
  EXPECT_EQ(game::XUserCheckPrivilege(1, 254, &privilege), 0u);
  EXPECT_EQ(privilege, 0u) << "no privilege, ever";
  EXPECT_EQ(lsys::XamUserCheckPrivilege(1, 254, nullptr), 87u);
  EXPECT_EQ(game::XUserCheckPrivilege(0, 254, &privilege), 0u);
  EXPECT_EQ(privilege, 1u);
}

// Player two's presence is controller 1 of the scripted driver, as the application asks it.
class SecondPlayerPadsTest : public SecondPlayerTest {
 protected:
  // The base constructor has already set a callback on present_; configuring again replaces it
  // with one that asks controller 1, so present_ has no effect in these tests. The input system
  // owns the driver after the move, and pads_ is a plain pointer that is valid as long as input_
  // lives.
  SecondPlayerPadsTest() {
    auto driver = std::make_unique<loom::input::ScriptedInputDriver>();
    pads_ = driver.get();
    input_.AddDriver(std::move(driver));
    loom::input::SetCurrentInputSystem(&input_);
    ConfigurePlayerTwoProfile(temp_.path(),
                              [this] {
                                loom::input::XInputCapabilities capabilities{};
                                return input_.GetCapabilities(1, 0, &capabilities) == 0;
                              },
                              {});
  }
  // This body runs before input_ is destroyed, so the global pointer does not outlive its target.
  ~SecondPlayerPadsTest() override { loom::input::SetCurrentInputSystem(nullptr); }

  // The game's pad reads of `count` frames.
  void Frames(int count) {
    // A change of controller 1 is noticed during these reads. After Connect or Disconnect a test
    // therefore has to run at least one frame before it can expect the broadcast.
    loom::input::XInputState state;
    for (int i = 0; i < count; ++i) {
      for (uint32_t port = 0; port < 4; ++port) game::XInputGetState(port, &state);
    }
  }

  loom::input::InputSystem input_;
  loom::input::ScriptedInputDriver* pads_ = nullptr;
};

// Each change of controller 1 is announced once as a sign-in change of user 1.
TEST_F(SecondPlayerPadsTest, OneSignInBroadcastPerConnectOrDisconnect) {
  pads_->Connect(0);
  Frames(3);
  EXPECT_EQ(Heard(), Notices{});
  pads_->Connect(1);
  Frames(3);
  // Three frames give one notice because the last seen state is remembered. The parameter is a
  // mask of users: bit 1, value 2, stands for user 1.
  EXPECT_EQ(Heard(), (Notices{{loom::kernel::kNotifySignInChanged, 2}}));
  pads_->Disconnect(1);
  Frames(3);
  EXPECT_EQ(Heard(), (Notices{{loom::kernel::kNotifySignInChanged, 2}}));
  EXPECT_EQ(game::XUserGetSigninState(1), 0u);
  uint64_t xuid = 1;
  EXPECT_EQ(game::XUserGetXUID(1, &xuid), 1317u);
  EXPECT_EQ(xuid, 0u);
  // Asking for the sign-in state or the identifier must not cause a broadcast by itself.
  EXPECT_EQ(Heard(), Notices{});

  // The sign-in panel announces both players while the second is there, and leaves the cache.
  game::XShowSigninUI(1, 0);
  // With player two absent the panel announces nothing at all, not even player one.
  EXPECT_EQ(Heard(), Notices{});
  pads_->Connect(1);
  game::XShowSigninUI(1, 0);
  // Both users are in the mask, 1 + 2 = 3. No frame has run since the connect, so the pad reads
  // have not yet seen the controller, and the frame below still sends its own notice with 2.
  EXPECT_EQ(Heard(), (Notices{{loom::kernel::kNotifySignInChanged, 3}}));
  Frames(1);
  EXPECT_EQ(Heard(), (Notices{{loom::kernel::kNotifySignInChanged, 2}}));
}

// The game's own listener hears the broadcast and signs player two in and out.
TEST_F(SecondPlayerPadsTest, TheGamesListenerSignsPlayerTwoInAndOut) {
  game::md::LoadSynthetic();  // the record's name format
  loom::cvar::SetFlagByName("fwk_player_two_name", "Bea");
  pads_->Connect(0);
  Frames(1);
  game::NotificationListener listener;
  ASSERT_TRUE(listener.Init());
  EXPECT_EQ(listener.record(1).signInState, 0u);

  pads_->Connect(1);
  // The frame has to come before the poll, since it is the pad reads that send the broadcast the
  // listener picks up.
  Frames(1);
  game::NotificationEvents events;
  listener.Poll(events);
  EXPECT_EQ(events.usersChanged, 1);
  EXPECT_EQ(listener.record(1).signInState, 1u);
  EXPECT_EQ(listener.record(1).xuid, kPlayerTwoXuid);
  EXPECT_EQ(std::u16string(listener.record(1).name.data()), u"Bea");
  EXPECT_EQ(listener.record(0).signInState, 2u) << "player one is untouched";

  pads_->Disconnect(1);
  Frames(1);
  // Cleared so that the result of the first poll cannot pass for that of the second.
  events = {};
  listener.Poll(events);
  EXPECT_EQ(events.usersChanged, 1);
  EXPECT_EQ(listener.record(1).signInState, 0u);
}

TEST_F(SecondPlayerTest, ProfileReadsAnswerTheCodesForPlayerTwo) {
  // Every row passes a block, so the call itself returns "pending" even for bad arguments and the
  // code in answer arrives in the block.
  struct Case {
    const char* name;
    bool present;
    std::vector<uint32_t> ids;
    bool xuids;
    bool withSize;
    uint32_t answer;  // through the block
  } cases[] = {
      {"identifiers given", true, {kSaveId}, true, true, 87},
      {"no ids", true, {}, false, true, 87},
      {"33 ids", true, std::vector<uint32_t>(33, kSaveId), false, true, 87},
      {"no size word", true, {kSaveId}, false, false, 87},
      {"disconnected", false, {kSaveId}, false, true, 1317},
      {"no file", true, {kSaveId}, false, true, 0},
      {"an id of the title range that is not binary", true, {0x40083FFF}, false, true, 87},
      {"an id player one's profile does not hold", true, {0x10040006}, false, true, 87},
  };
  for (const Case& c : cases) {
    present_ = c.present;
    const uint64_t xuid = 1;
    // Larger than the 1048 bytes that one kSaveId needs, so the single-id rows are not decided by
    // lack of room.
    uint32_t size = 4096;
    std::vector<uint8_t> buffer(size, 0xAB);
    lsys::XOverlapped block;
    EXPECT_EQ(game::XUserReadProfileSettings(0, 1, c.xuids ? 1 : 0, c.xuids ? &xuid : nullptr,
                                             static_cast<uint32_t>(c.ids.size()),
                                             c.ids.empty() ? nullptr : c.ids.data(),
                                             c.withSize ? &size : nullptr, buffer.data(), &block),
              lsys::kErrorIoPending)
        << c.name;
    EXPECT_EQ(block.status.load(), c.answer) << c.name;
    // A setting that has no file yet is a successful read whose record says it has no source, not
    // an error.
    if (c.answer == 0) {
      const auto record = profile::ResultRecord(buffer, 0);
      ASSERT_TRUE(record.has_value());
      EXPECT_EQ(record->source, profile::kSourceNone) << "a profile without data";
      EXPECT_EQ(record->user_index, 1u);
    }
  }

  // The size depends on the ids alone, is answered at once and never completes a block.
  for (const bool present : {true, false}) {
    present_ = present;
    // A size of 0 with a null buffer asks for the size; the call writes the needed 1048 back into
    // this variable.
    uint32_t size = 0;
    lsys::XOverlapped block;
    const uint32_t id = kSaveId;
    EXPECT_EQ(game::XUserReadProfileSettings(0, 1, 0, nullptr, 1, &id, &size, nullptr, &block),
              lsys::kErrorInsufficientBuffer);
    EXPECT_EQ(size, 1048u);
    EXPECT_EQ(block.status.load(), 0u);
  }

  // A stored value larger than the id allows.
  present_ = true;
  // The file is written directly because the profile write refuses 1001 bytes. WriteFile is given
  // the path relative to the temporary folder.
  temp_.WriteFile(PlayerTwoSettingPath(kSaveId).lexically_relative(temp_.path()),
                  std::string(1001, 'a'));
  // The buffer has exactly the size the query gave, so the refusal below comes from the stored
  // file and not from the caller's arguments. Without a block the code is returned directly.
  uint32_t size = 1048;
  std::vector<uint8_t> buffer(size);
  const uint32_t id = kSaveId;
  EXPECT_EQ(game::XUserReadProfileSettings(0, 1, 0, nullptr, 1, &id, &size, buffer.data(), nullptr),
            13u);
}

TEST_F(SecondPlayerTest, ProfileWritesCheckEveryRecordBeforeTouchingAFile) {
  const std::vector<uint8_t> big(1001, 1);
  const std::vector<uint8_t> save(564, 2);
  const profile::ProfileSetting tooBig{2,    1,         kSaveId, profile::kSettingTypeBinary,
                                       1001, big.data()};
  const profile::ProfileSetting valid{2, 1, kSaveId, profile::kSettingTypeBinary, 564, save.data()};
  // A null record carries no data. It passes the checks and leaves no file behind.
  const profile::ProfileSetting null{0, 1, 0x63E80FFF, profile::kSettingTypeNull, 0, nullptr};
  lsys::XOverlapped block;

  EXPECT_EQ(Write({valid}, &block), lsys::kErrorIoPending);
  // The record itself is good, so absence alone causes this refusal.
  EXPECT_EQ(block.status.load(), 1317u) << "disconnected";
  EXPECT_FALSE(std::filesystem::exists(PlayerTwoSettingPath(kSaveId)));

  present_ = true;
  EXPECT_EQ(Write({}, nullptr), 87u);
  // The good record stands first on purpose: if records were written as they were checked, it
  // would already have left a file when the second one failed.
  EXPECT_EQ(Write({valid, tooBig}, nullptr), 87u);
  EXPECT_FALSE(std::filesystem::exists(PlayerTwoSettingPath(kSaveId).parent_path()))
      << "nothing touched, not even the folder";
  EXPECT_EQ(Write({null, valid}, &block), lsys::kErrorIoPending);
  EXPECT_EQ(block.status.load(), 0u);
  EXPECT_EQ(fwk::test::ReadWholeFile(PlayerTwoSettingPath(kSaveId)), std::string(564, '\2'));
  EXPECT_FALSE(std::filesystem::exists(PlayerTwoSettingPath(0x63E80FFF)));
  EXPECT_EQ(PlayerTwoSettingPath(kSaveId), store_->SettingPath(1, kSaveId))
      << "the port's folder is the store's: one writer";
}

// A save made in one run is what the next run loads: the same 564 bytes, through a new kernel
// state and profile store over the same user data.
TEST_F(SecondPlayerTest, PlayerTwosSaveLoadsInAFreshRuntime) {
  present_ = true;
  std::vector<uint8_t> save(564);
  // The bytes run 3, 10, 17 and so on, wrapping from 255 at index 36 to 6 at index 37.
  // Neighbouring bytes differ, so shifted data would not compare equal.
  for (size_t i = 0; i < save.size(); ++i) save[i] = static_cast<uint8_t>(i * 7 + 3);
  const profile::ProfileSetting setting{2,   1,          kSaveId, profile::kSettingTypeBinary,
                                        564, save.data()};
  lsys::XOverlapped block;
  ASSERT_EQ(Write({setting}, &block), lsys::kErrorIoPending);
  ASSERT_EQ(block.status.load(), 0u);

  // The old kernel state lets go of its store and the new one becomes current, so the read below
  // cannot be served from objects that took part in the write. The same folder and title number
  // lead the new store to the same files.
  kernel_.set_services({});
  loom::kernel::KernelState fresh{nullptr};
  profile::ProfileStore freshStore(temp_.path(), 0x4E4D2017);
  fresh.set_services({.profile_store = &freshStore});
  fresh.MakeCurrent();
  uint32_t size = 0;
  const uint32_t id = kSaveId;
  // Two calls, as a caller does it: the first gets the size, the second reads into a buffer of
  // that size.
  ASSERT_EQ(game::XUserReadProfileSettings(0, 1, 0, nullptr, 1, &id, &size, nullptr, nullptr),
            lsys::kErrorInsufficientBuffer);
  std::vector<uint8_t> buffer(size);
  lsys::XOverlapped read;
  ASSERT_EQ(game::XUserReadProfileSettings(0, 1, 0, nullptr, 1, &id, &size, buffer.data(), &read),
            lsys::kErrorIoPending);
  ASSERT_EQ(read.status.load(), 0u);
  const auto record = profile::ResultRecord(buffer, 0);
  ASSERT_TRUE(record.has_value());
  // The source tells a value loaded from the saved file from the empty answer that a missing file
  // gives.
  EXPECT_EQ(record->source, profile::kSourceTitle);
  ASSERT_EQ(record->data_size, 564u);
  EXPECT_EQ(std::vector<uint8_t>(record->data, record->data + 564), save);
  // The new kernel state and its store are locals that end with this test, so the store is
  // detached and the fixture's kernel state is made current again before the fixture is torn down.
  fresh.set_services({});
  kernel_.MakeCurrent();
}

}  // namespace
}  // namespace fwk
