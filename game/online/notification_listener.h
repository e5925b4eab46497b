// game/online/notification_listener.h: the console's four user slots as the game knows them and
// the system notifications it acts on. The listener keeps a record per slot with a sign-in
// serial that tells one sign-in from the next, so a copy taken earlier (the game object's four
// records) is kept current only while it still describes the same sign-in.
#pragma once

#include <array>
#include <cstdint>

#include "runtime/kernel/xnotify.h"
#include "runtime/kernel/xobject.h"

namespace game {

inline constexpr int kUserCount = 4;
inline constexpr uint32_t kSignedInLocally = 1;
inline constexpr uint32_t kSignedInToLive = 2;
inline constexpr uint32_t kSignInPlaceholder = 3;

// One user slot (64 bytes on the console).
struct UserRecord {
  static constexpr uint16_t kPresent = 0x8000;                    // flags A
  static constexpr uint16_t kMultiplayerAllowed = 0x4000;         // flags A
  static constexpr uint16_t kCommunicationsAllowed = 0x2000;      // flags A
  static constexpr uint16_t kCommunicationsFriendsOnly = 0x1000;  // flags A
  static constexpr uint16_t kProfileViewingAllowed = 0x0800;      // flags A
  static constexpr uint16_t kUserContentAllowed = 0x8000;         // flags B
  static constexpr uint16_t kUserContentFriendsOnly = 0x4000;     // flags B
  static constexpr uint16_t kPurchaseAllowed = 0x2000;            // flags B

  uint64_t xuid = 0;
  std::array<char16_t, 16> name{};  // at most 15 units and the terminator
  uint16_t flagsA = 0;
  uint16_t friendsOnlyProfileViewing = 0;
  uint16_t flagsB = 0;
  std::array<uint8_t, 2> at46{};
  uint64_t signInSerial = 0;
  uint32_t signInState = 0;  // 0 none, 1 local, 2 Live, 3 placeholder
  uint8_t userIndex = 0;
  std::array<uint8_t, 3> at61{};

  // Every field the record defines 0; the unused bits and bytes stay.
  void SetDefault();
};
using UserRecordArray = std::array<UserRecord, kUserCount>;

// What one poll saw: users signed in or out, profile settings, storage devices, content
// installed, input devices.
struct NotificationEvents {
  uint8_t usersChanged = 0;
  uint8_t profileSettingsChanged = 0;
  uint8_t storageChanged = 0;
  uint8_t contentInstalled = 0;
  uint8_t inputDevicesChanged = 0;
};

class NotificationListener {
 public:
  NotificationListener() = default;
  ~NotificationListener() { Release(); }
  NotificationListener(const NotificationListener&) = delete;
  NotificationListener& operator=(const NotificationListener&) = delete;

  // True only when this call initialised the listener.
  bool Init();
  // Takes at most one notification and acts on it.
  void Poll(NotificationEvents& events);
  // Reads the four slots again; *changed = 1 when a slot was signed in or out.
  void RefreshUsers(uint8_t* changed);
  // Copies the slot's record over `copy` while it describes the same sign-in.
  void UpdateActiveUser(UserRecord& copy) const;
  // The slot's record into `out` (a default record when the slot is empty); true when present.
  bool GetUserRecord(uint8_t index, UserRecord& out) const;
  // A placeholder for the slot in `out`, named with `text` (null: none) and the slot number.
  bool FormatUserText(uint8_t index, const char16_t* text, UserRecord& out);
  void Release();

  bool initialised() const { return initialised_; }
  uint8_t systemUiVisible() const { return systemUiVisible_; }
  uint64_t serialCounter() const { return serialCounter_; }
  const UserRecord& record(int index) const { return records_[static_cast<size_t>(index)]; }

 private:
  void ReadName(uint32_t index, UserRecord& record) const;

  uint64_t serialCounter_ = 0;
  bool initialised_ = false;
  uint8_t systemUiVisible_ = 0;
  UserRecordArray records_{};
  loom::kernel::object_ref<loom::kernel::NotifyListener> handle_;
};

// g_notificationListener.
NotificationListener& Notifications();

}  // namespace game
