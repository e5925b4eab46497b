// game/online/friends_list.h: the friends of one signed-in user, read with a single enumeration
// of at most 100 records, for the leaderboard's friends mode.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "game/online/live_task.h"
#include "runtime/kernel/xobject.h"
#include "runtime/online/online_service.h"

namespace game {

struct UserRecord;

class FriendsList {
 public:
  static constexpr uint32_t kCapacity = 100;
  static constexpr uint32_t kRequestSent = 0x40000000;
  static constexpr uint32_t kRequestReceived = 0x80000000;

  FriendsList() = default;
  ~FriendsList();
  FriendsList(const FriendsList&) = delete;
  FriendsList& operator=(const FriendsList&) = delete;

  bool Init();
  // Abandons a running enumeration and starts one for the record's user when that user is still
  // signed in online with the same XUID; true when it runs.
  bool Update(const UserRecord& record);
  // True when no enumeration runs (any more).
  bool Poll();
  // The accepted friends' XUIDs in record order, at most `maximum`.
  uint32_t GetFriendXuids(uint64_t* xuids, uint32_t maximum) const;
  // Stops a running enumeration; the records stay.
  void Cancel();
  void Destroy();

  bool initialised() const { return initialised_; }
  bool busy() const { return busy_; }
  uint32_t count() const { return count_; }
  int32_t userIndex() const { return userIndex_; }
  uint64_t xuid() const { return xuid_; }
  std::array<loom::online::XOnlineFriend, kCapacity>& records() { return records_; }

 private:
  bool initialised_ = false;
  bool busy_ = false;
  uint32_t count_ = 0;
  std::unique_ptr<LiveTask> task_;
  int32_t userIndex_ = -1;
  uint64_t xuid_ = 0;
  std::array<loom::online::XOnlineFriend, kCapacity> records_{};
  loom::kernel::object_ref<loom::online::FriendsEnumerator> enumerator_;
};

}  // namespace game
