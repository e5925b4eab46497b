/*
 * Keeps records_ in step with the console's sign-in slots and turns system notifications into
 * event flags. Init creates the listener and fills the slots; Poll then takes a notification and,
 * for a sign-in change, calls RefreshUsers, which rereads state, XUID, name and privileges.
 * Serials from one shared counter mark new sign-ins and placeholders, and UpdateActiveUser
 * compares them to decide whether a caller's copy may be overwritten.
 */
#include "game/online/notification_listener.h"

#include "game/module_data.h"
#include "game/online/online_calls.h"
#include "game/online/song_content.h"
#include "game/online/stats_reader.h"
#include "game/ui/wide_text.h"
#include "runtime/kernel/xam_system.h"

namespace game {
namespace {

namespace kernel = loom::kernel;

// Poll can only receive notifications from these areas, so handling an id from another area needs
// that area added here.
constexpr uint64_t kListenerAreas = kernel::kNotifyAreaSystem | kernel::kNotifyAreaOnline;
constexpr uint32_t kPopUpsBottomRight = 10;

// Privileges by the platform's numbering.
constexpr uint32_t kPrivilegeMultiplayer = 254;
constexpr uint32_t kPrivilegeCommunications = 252;
constexpr uint32_t kPrivilegeCommunicationsFriends = 251;
constexpr uint32_t kPrivilegeProfileViewing = 249;
constexpr uint32_t kPrivilegeProfileViewingFriends = 248;
constexpr uint32_t kPrivilegeUserContent = 247;
constexpr uint32_t kPrivilegeUserContentFriends = 246;
constexpr uint32_t kPrivilegePurchase = 245;

NotificationListener g_notificationListener;

// The call's return code is not looked at: result starts at 0, so a privilege counts as denied
// unless the call writes a nonzero answer.
bool Granted(uint32_t index, uint32_t privilege) {
  uint32_t result = 0;
  Online().XUserCheckPrivilege(index, privilege, &result);
  return result != 0;
}

void SetFlag(uint16_t& flags, uint16_t bit, bool on) {
  flags = static_cast<uint16_t>(on ? flags | bit : flags & ~bit);
}

}  // namespace

NotificationListener& Notifications() { return g_notificationListener; }

void UserRecord::SetDefault() {
  xuid = 0;
  name[0] = 0;
  // The mask 0x07FF drops the five defined bits, 0x8000 down to 0x0800; 0x1FFF below drops the
  // three of flagsB.
  flagsA = static_cast<uint16_t>(flagsA & 0x07FFu);
  friendsOnlyProfileViewing = 0;
  flagsB = static_cast<uint16_t>(flagsB & 0x1FFFu);
  signInSerial = 0;
  signInState = 0;
  userIndex = 0;
}

bool NotificationListener::Init() {
  if (initialised_) return false;
  for (UserRecord& r : records_) r.SetDefault();
  OnlineCalls& calls = Online();
  handle_ = calls.XNotifyCreateListener(kListenerAreas);
  if (!handle_) {
    Release();
    return false;
  }
  // Emptying the records makes RefreshUsers treat each signed-in slot as a new sign-in and give it
  // a fresh serial. serialCounter_ itself carries on across Release and Init, so copies from an
  // earlier run do not match.
  records_ = {};
  calls.XNotifyPositionUI(kPopUpsBottomRight);
  initialised_ = true;
  uint8_t changed = 0;
  RefreshUsers(&changed);
  return true;
}

void NotificationListener::ReadName(uint32_t index, UserRecord& record) const {
  char name[kernel::kUserNameSize] = {};
  Online().XUserGetName(index, name, sizeof(name));
  name[sizeof(name) - 1] = '\0';
  // The console prints the name with no limit into the 16-unit field; a bounded print keeps a
  // long name from running over the rest of the record.
  FormatGamerName(record.name, name);
}

// Flags in events are set here but not cleared, so the caller has to pass a fresh or reset
// structure to see what this poll found.
void NotificationListener::Poll(NotificationEvents& events) {
  if (!initialised_) return;
  uint32_t id = 0;
  uint32_t param = 0;
  if (!Online().XNotifyGetNext(handle_.get(), 0, &id, &param)) return;
  switch (id) {
    case kernel::kNotifySystemUI:
      systemUiVisible_ = param != 0 ? 1 : 0;
      break;
    case kernel::kNotifySignInChanged:
      RefreshUsers(&events.usersChanged);
      break;
    case kernel::kNotifyStorageDevicesChanged:
      events.storageChanged = 1;
      OnContentChanged(true);
      break;
    case kernel::kNotifyProfileSettingsChanged:
      events.profileSettingsChanged = 1;
      for (uint32_t i = 0; i < kUserCount; ++i) {
        if (Online().XUserGetSigninState(i) != 0) ReadName(i, records_[i]);
      }
      break;
    case kernel::kNotifyInputDevicesChanged:
      events.inputDevicesChanged = 1;
      break;
    case kernel::kNotifyContentInstalled:
      events.contentInstalled = 1;
      OnContentChanged(true);
      break;
    default:
      break;
  }
}

void NotificationListener::RefreshUsers(uint8_t* changed) {
  OnlineCalls& calls = Online();
  for (uint32_t i = 0; i < kUserCount; ++i) {
    UserRecord& r = records_[i];
    const bool wasPresent = r.signInState != 0;
    const uint32_t state = calls.XUserGetSigninState(i);
    if (state != kSignedInLocally && state != kSignedInToLive) {
      r.SetDefault();
      if (wasPresent) *changed = 1;
      continue;
    }
    // The serial moves only when an empty slot becomes occupied, so a switch between local and
    // Live sign-in keeps it and copies of the record can still be updated.
    if (!wasPresent) {
      r.signInSerial = ++serialCounter_;
      *changed = 1;
    }
    r.signInState = state;
    r.userIndex = static_cast<uint8_t>(i);
    uint64_t xuid = 0;
    calls.XUserGetXUID(i, &xuid);
    r.xuid = xuid;
    ReadName(i, r);
    SetFlag(r.flagsA, UserRecord::kPresent, true);
    SetFlag(r.flagsA, UserRecord::kMultiplayerAllowed, Granted(i, kPrivilegeMultiplayer));
    // A friends-only privilege is asked only when its wider twin is denied.
    const bool communications = Granted(i, kPrivilegeCommunications);
    SetFlag(r.flagsA, UserRecord::kCommunicationsAllowed, communications);
    SetFlag(r.flagsA, UserRecord::kCommunicationsFriendsOnly,
            !communications && Granted(i, kPrivilegeCommunicationsFriends));
    const bool viewing = Granted(i, kPrivilegeProfileViewing);
    SetFlag(r.flagsA, UserRecord::kProfileViewingAllowed, viewing);
    r.friendsOnlyProfileViewing = !viewing && Granted(i, kPrivilegeProfileViewingFriends) ? 1 : 0;
    const bool content = Granted(i, kPrivilegeUserContent);
    SetFlag(r.flagsB, UserRecord::kUserContentAllowed, content);
    SetFlag(r.flagsB, UserRecord::kUserContentFriendsOnly,
            !content && Granted(i, kPrivilegeUserContentFriends));
    SetFlag(r.flagsB, UserRecord::kPurchaseAllowed, Granted(i, kPrivilegePurchase));
    // A local sign-in overrides the privilege answers above: communications count as allowed,
    // without the friends-only limit.
    if (state == kSignedInLocally) {
      SetFlag(r.flagsA, UserRecord::kCommunicationsAllowed, true);
      SetFlag(r.flagsA, UserRecord::kCommunicationsFriendsOnly, false);
    }
  }
}

// A copy with serial 4 is left alone once its slot holds serial 5, even when the same user signed
// in again. Placeholders fail the first test, so they are not overwritten.
void NotificationListener::UpdateActiveUser(UserRecord& copy) const {
  if (copy.signInState != kSignedInLocally && copy.signInState != kSignedInToLive) return;
  if (copy.userIndex >= kUserCount) return;
  const UserRecord& current = records_[copy.userIndex];
  if (current.signInState != kSignedInLocally && current.signInState != kSignedInToLive) return;
  if (current.signInSerial != copy.signInSerial) return;
  copy = current;
}

bool NotificationListener::GetUserRecord(uint8_t index, UserRecord& out) const {
  out.SetDefault();
  if (!initialised_ || index >= kUserCount || records_[index].signInState == 0) return false;
  out = records_[index];
  return true;
}

bool NotificationListener::FormatUserText(uint8_t index, const char16_t* text, UserRecord& out) {
  if (!initialised_ || index >= kUserCount) return false;
  out.xuid = 0;
  out.signInSerial = ++serialCounter_;
  out.signInState = kSignInPlaceholder;
  out.userIndex = index;
  // 0x7800 covers the flagsA permissions below kPresent, so the placeholder is present with none
  // of them; 0x6000 clears the friends-only and purchase bits of flagsB in the same way.
  out.flagsA = static_cast<uint16_t>((out.flagsA & ~0x7800u) | UserRecord::kPresent);
  out.friendsOnlyProfileViewing = 0;
  out.flagsB = static_cast<uint16_t>((out.flagsB & ~0x6000u) | UserRecord::kUserContentAllowed);
  const md::ModuleData& data = md::Data();
  // Slots are numbered from 1 in the text, so index 0 becomes 1. Cutting at the field size minus
  // one, 15 units, leaves room for the terminator.
  const int64_t slot = index + 1;
  const std::u16string name =
      text == nullptr ? WideFormatCut(out.name.size() - 1, data.kPlaceholderUserFormat, {slot})
                      : WideFormatCut(out.name.size() - 1, data.kPlaceholderUserTextFormat,
                                      {std::u16string_view(text), slot});
  WideCopy(out.name.data(), out.name.size(), name);
  return true;
}

// Records and the serial counter are kept, but GetUserRecord and FormatUserText refuse until the
// next Init.
void NotificationListener::Release() {
  handle_.reset();
  initialised_ = false;
  systemUiVisible_ = 0;
}

}  // namespace game
