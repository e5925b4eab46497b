// The Profile library: the scripts ask for a storage device or the sign-in panel, load and save a
// player's profile block on the background job, pick the active player and each player's console
// user, take over, compare and clear the game's copies of the signed-in users, start the friends
// enumeration, and switch how input and sign-in changes reach them. A load or save only starts
// here; the frame tick posts PROFILE_LOADED or PROFILE_SAVED once the job has ended.
//
// Player numbers are valid only as 0 and 1 and user numbers only below 4, after the number has
// been cut to its low eight bits (so 256 is player 0). A load or save named for any other player
// answers false: the script waiting for its PROFILE_LOADED would otherwise wait for ever.
#include <atomic>
#include <cstdint>
#include <lua.hpp>

#include "game/flow/game_instance.h"
#include "game/module_data.h"
#include "game/online/friends_list.h"
#include "game/online/notification_listener.h"
#include "game/online/player_record.h"
#include "game/online/profile_save.h"
#include "game/script/binding_args.h"
#include "game/script/screen_manager.h"
#include "game/script/script_libraries.h"
#include "game/script/script_system.h"
#include "game/script/ui_system.h"
#include "game/ui/storage_request.h"
#include "runtime/logging/logging.h"
#include "runtime/system/saves_in_flight.h"

namespace game {
namespace {

constexpr uint32_t kPlayerCount = 2;
constexpr uint32_t kSigninPanes = 4;
// The global script functions the game calls by index when a profile job starts.
constexpr uint32_t kLoadStartedGlobal = 1;
constexpr uint32_t kSaveStartedGlobal = 2;

// The low eight bits of a player or user number.
uint32_t SlotArg(lua_State* state, int index) { return U32Arg(state, index) & 0xFFu; }

// The argument names a player (0 or 1) or, absent, the active player; nothing else.
bool PlayerOrActive(lua_State* state, uint32_t& player) {
  player = HasNoArgs(state) ? ProfileJobState().activePlayer : SlotArg(state, 1);
  return player < kPlayerCount;
}

bool ProfileJobRunning() {
  const ProfileStatus& status = ProfileJobState();
  return status.loadStarted.load() != 0 || status.saveStarted.load() != 0;
}

// The job on the game's job record; once it runs, its busy byte stays set until the frame tick
// has reported its end.
bool StartProfileJob(uint32_t job, uint32_t player, std::atomic<uint8_t>& busy,
                     uint32_t startedGlobal) {
  if (!Game().initJob.Start(job, player)) return false;
  busy.store(1);
  CallScriptGlobal(startedGlobal);
  return true;
}

void PostProfileLoaded() { Screens().PostMessage(md::Data().kLoadFinishedMessage, 0.0f, 0.0f); }

UserRecord* StoredUser(uint32_t user) {
  return user < static_cast<uint32_t>(kUserCount) ? &Game().userRecords[user] : nullptr;
}

int ShowDeviceSelectorBinding(lua_State* state) {
  if (!IsNumberArg(state, 1)) return 0;
  StorageRequest& request = StorageRequestRecord();
  request.userIndex = static_cast<uint8_t>(SlotArg(state, 1));
  ShowDeviceSelector(request);
  return 0;
}

int ShowSignin(lua_State* state) {
  if (!HasNoArgs(state)) return 0;
  ShowSigninUI(0, kSigninPanes);
  return 0;
}

int Load(lua_State* state) {
  if (!HasNoArgs(state) && !IsNumberArg(state, 1)) {
    PostProfileLoaded();
    return 0;
  }
  if (ProfileJobRunning()) return 0;
  uint32_t player = 0;
  if (!PlayerOrActive(state, player)) {
    lua_pushboolean(state, 0);
    return 1;
  }
  if (!StartProfileJob(kProfileLoadJobAddress, player, ProfileJobState().loadStarted,
                       kLoadStartedGlobal)) {
    lua_pushboolean(state, 0);
    PostProfileLoaded();
    return 1;
  }
  lua_pushboolean(state, 1);
  return 1;
}

int IsLoading(lua_State* state) {
  if (!HasNoArgs(state)) return 0;
  lua_pushboolean(state, ProfileJobState().loadStarted.load() != 0 ? 1 : 0);
  return 1;
}

int Reset(lua_State* state) {
  if (!IsNumberArg(state, 1)) return 0;
  const uint32_t player = SlotArg(state, 1);
  if (player < kPlayerCount) PlayerRecords()[player].Reset();
  lua_pushnumber(state, md::Data().kProfileResetResult);
  return 1;
}

int Save(lua_State* state) {
  // A save that does not start here will not start: an exit has no save due to wait for. One
  // that starts stops being due when its job begins, and is counted in flight from there.
  if (!HasNoArgs(state) && !IsNumberArg(state, 1)) {
    loom::system::DropDueSave();
    return 0;
  }
  if (ProfileJobRunning()) {
    loom::system::DropDueSave();
    return 0;
  }
  uint32_t player = 0;
  if (!PlayerOrActive(state, player)) {
    loom::system::DropDueSave();
    lua_pushboolean(state, 0);
    return 1;
  }
  // The job writes the snapshot, taken here on the game thread, so changes the game makes to the
  // record meanwhile wait for the next save.
  PlayerRecord& record = PlayerRecords()[player];
  record.snapshot = record.save;
  if (!StartProfileJob(kProfileSaveJobAddress, player, ProfileJobState().saveStarted,
                       kSaveStartedGlobal)) {
    loom::system::DropDueSave();
    lua_pushboolean(state, 0);
    return 1;
  }
  lua_pushnumber(state, md::Data().kProfileSaveResult);
  return 1;
}

// The options page's Save: the settings are in the active player's record and the front end
// saves them next; an exit that comes before the save has started writes them itself, as after a
// song's results. A later call takes the record as it stands then.
int MarkSaveDue(lua_State* state) {
  if (!HasNoArgs(state)) return 0;
  MarkActiveProfileSaveDue();
  return 0;
}

int IsSaving(lua_State* state) {
  if (!HasNoArgs(state)) return 0;
  lua_pushboolean(state, ProfileJobState().saveStarted.load() != 0 ? 1 : 0);
  return 1;
}

int SetPlayerUser(lua_State* state) {
  if (!IsNumberArg(state, 1) || !IsNumberArg(state, 2)) return 0;
  const uint32_t player = SlotArg(state, 1);
  const uint32_t user = SlotArg(state, 2);
  if (player >= kPlayerCount) return 0;
  // Every reader of the record's user indexes the four user slots with it.
  if (user >= static_cast<uint32_t>(kUserCount)) {
    LOOM_LOG_WARN("script",
                  "Profile.SetPlayerUser: user {} refused for player {}: users are 0 to 3", user,
                  player);
    return 0;
  }
  PlayerRecords()[player].userIndex = static_cast<int32_t>(user);
  return 0;
}

int SetActivePlayer(lua_State* state) {
  if (!IsNumberArg(state, 1)) return 0;
  const uint32_t player = SlotArg(state, 1);
  if (player < kPlayerCount) ProfileJobState().activePlayer = player;
  return 0;
}

int GetActivePlayer(lua_State* state) {
  if (!HasNoArgs(state)) return 0;
  lua_pushnumber(state, static_cast<int32_t>(ProfileJobState().activePlayer));
  return 1;
}

int SetNotifyByMessage(lua_State* state) {
  if (!IsBooleanArg(state, 1)) return 0;
  UI().allPadsActive = lua_toboolean(state, 1) != 0 ? 1 : 0;
  return 0;
}

int SetInputEnabled(lua_State* state) {
  if (!IsBooleanArg(state, 1)) return 0;
  UI().inputEnabled = lua_toboolean(state, 1) != 0 ? 1 : 0;
  return 0;
}

int IsSystemUIShown(lua_State* state) {
  lua_pushboolean(state, Notifications().systemUiVisible() != 0 ? 1 : 0);
  return 1;
}

int CancelFriends(lua_State*) {
  if (FriendsList* friends = Game().friendsList.get()) friends->Cancel();
  return 0;
}

// The stored sign-in state of a user number argument, pushed as `test` of it.
template <bool (*Test)(uint32_t)>
int PushUserTest(lua_State* state) {
  if (!IsNumberArg(state, 1)) return 0;
  const UserRecord* record = StoredUser(SlotArg(state, 1));
  lua_pushboolean(state, record != nullptr && Test(record->signInState) ? 1 : 0);
  return 1;
}
bool AnySignIn(uint32_t signInState) { return signInState != 0; }
bool OnlineSignIn(uint32_t signInState) { return signInState == kSignedInToLive; }

int HasUserChanged(lua_State* state) {
  if (!IsNumberArg(state, 1)) return 0;
  const uint32_t user = SlotArg(state, 1);
  const UserRecord* stored = StoredUser(user);
  if (stored == nullptr) {
    lua_pushboolean(state, 0);
    return 1;
  }
  UserRecord current;
  current.SetDefault();
  Notifications().GetUserRecord(static_cast<uint8_t>(user), current);
  bool changed = false;
  if (stored->signInState == kSignInPlaceholder) {
    changed = current.signInState != 0;  // a real user took the guest's slot
  } else if (current.signInState == 0) {
    changed = stored->signInState != 0;  // the stored user has gone
  } else {
    changed = current.signInSerial != stored->signInSerial;  // another sign-in
  }
  lua_pushboolean(state, changed ? 1 : 0);
  return 1;
}

// The user-slot bindings act on users 0 to 3 and answer false for any other.
int RefuseUser(lua_State* state) {
  lua_pushboolean(state, 0);
  return 1;
}

int UpdateUser(lua_State* state) {
  if (!IsNumberArg(state, 1)) return 0;
  const uint32_t user = SlotArg(state, 1);
  UserRecord* stored = StoredUser(user);
  if (stored == nullptr) return RefuseUser(state);
  Notifications().GetUserRecord(static_cast<uint8_t>(user), *stored);
  return 0;
}

int SetUser(lua_State* state) {
  if (!IsNumberArg(state, 1)) return 0;
  const uint32_t user = SlotArg(state, 1);
  UserRecord* stored = StoredUser(user);
  if (stored == nullptr) return RefuseUser(state);
  if (IsTrueArg(state, 2)) {
    Notifications().FormatUserText(static_cast<uint8_t>(user),
                                   md::Data().kPlaceholderUserText.c_str(), *stored);
  } else {
    stored->SetDefault();
    Notifications().GetUserRecord(static_cast<uint8_t>(user), *stored);
  }
  return 0;
}

int ClearUser(lua_State* state) {
  if (!IsNumberArg(state, 1)) return 0;
  UserRecord* stored = StoredUser(SlotArg(state, 1));
  if (stored == nullptr) return RefuseUser(state);
  stored->SetDefault();
  return 0;
}

int RequestFriends(lua_State* state) {
  if (!IsNumberArg(state, 1)) return 0;
  const UserRecord* stored = StoredUser(SlotArg(state, 1));
  FriendsList* friends = Game().friendsList.get();
  const bool online = stored != nullptr && stored->signInState == kSignedInToLive;
  if (online && friends != nullptr) friends->Update(*stored);
  lua_pushboolean(state, online && friends != nullptr ? 1 : 0);
  return 1;
}

constexpr Binding kProfileBindings[] = {
    {"ShowDeviceSelector", ShowDeviceSelectorBinding},
    {"ShowSignin", ShowSignin},
    {"Load", Load},
    {"IsLoading", IsLoading},
    {"Reset", Reset},
    {"Save", Save},
    {"MarkSaveDue", MarkSaveDue},
    {"IsSaving", IsSaving},
    {"SetPlayerUser", SetPlayerUser},
    {"SetActivePlayer", SetActivePlayer},
    {"GetActivePlayer", GetActivePlayer},
    {"SetNotifyByMessage", SetNotifyByMessage},
    {"SetInputEnabled", SetInputEnabled},
    {"IsSystemUIShown", IsSystemUIShown},
    {"CancelFriends", CancelFriends},
    {"IsUserSignedIn", PushUserTest<AnySignIn>},
    {"IsUserOnline", PushUserTest<OnlineSignIn>},
    {"HasUserChanged", HasUserChanged},
    {"UpdateUser", UpdateUser},
    {"SetUser", SetUser},
    {"ClearUser", ClearUser},
    {"RequestFriends", RequestFriends},
};

}  // namespace

int OpenProfileLibrary(lua_State* state) {
  RegisterBindings(state, "Profile", kProfileBindings);
  return 0;
}

}  // namespace game
