/*
 * Fetches one user's friends in the background and hands out the XUIDs of the accepted ones. Init
 * allocates the task, Update starts an enumeration that writes straight into records_, and Poll,
 * called repeatedly, publishes the count once the task completes. busy_ marks the time between the
 * two, when the records may be incomplete and GetFriendXuids returns nothing.
 */
#include "game/online/friends_list.h"

#include <algorithm>

#include "game/online/notification_listener.h"
#include "game/online/online_calls.h"

namespace game {

FriendsList::~FriendsList() { Destroy(); }

bool FriendsList::Init() {
  if (initialised_) return true;
  task_ = std::make_unique<LiveTask>();
  records_.fill({});
  count_ = 0;
  initialised_ = true;
  return true;
}

// The old enumeration is cancelled before the user checks, so even a call they refuse stops it.
// Records and count are cleared only after those checks pass; a refusal before that keeps the
// earlier list.
bool FriendsList::Update(const UserRecord& record) {
  if (!initialised_) return false;
  Cancel();
  const uint32_t index = record.userIndex;
  if (index >= 4) return false;
  OnlineCalls& calls = Online();
  if (calls.XUserGetSigninState(index) != kSignedInToLive) return false;
  uint64_t xuid = 0;
  if (calls.XUserGetXUID(index, &xuid) != 0 || xuid != record.xuid) return false;
  if (!task_->IsComplete()) return false;
  records_.fill({});
  count_ = 0;
  task_->CancelAndReset();
  userIndex_ = static_cast<int32_t>(index);
  xuid_ = xuid;
  uint32_t size = 0;
  if (calls.XFriendsCreateEnumerator(index, 0, kCapacity, &size, &enumerator_) != 0) {
    enumerator_.reset();
    return false;
  }
  if (calls.XEnumerate(enumerator_.get(), records_.data(), static_cast<uint32_t>(sizeof(records_)),
                       task_->Overlapped()) != loom::system::kErrorIoPending) {
    task_->CancelAndReset();
    enumerator_.reset();
    return false;
  }
  busy_ = true;
  return true;
}

bool FriendsList::Poll() {
  if (!initialised_ || !busy_) return true;
  if (!task_->IsComplete()) return false;
  uint32_t written = 0;
  // A failed request leaves count_ at the 0 that Update set.
  if (task_->GetResult(&written)) count_ = std::min(written, kCapacity);
  Cancel();
  return true;
}

uint32_t FriendsList::GetFriendXuids(uint64_t* xuids, uint32_t maximum) const {
  if (!initialised_ || xuids == nullptr || maximum == 0 || busy_ || count_ == 0) return 0;
  uint32_t written = 0;
  for (uint32_t i = 0; i < count_ && written < maximum; ++i) {
    // Requests not yet accepted do not use up maximum: with records accepted, sent, accepted and a
    // maximum of 2, both accepted XUIDs are returned.
    if ((records_[i].friendState & (kRequestSent | kRequestReceived)) != 0) continue;
    xuids[written++] = records_[i].xuid;
  }
  return written;
}

void FriendsList::Cancel() {
  if (!initialised_) return;
  task_->CancelAndReset();
  enumerator_.reset();
  busy_ = false;
}

void FriendsList::Destroy() {
  if (!initialised_) return;
  Cancel();
  task_.reset();
  initialised_ = false;
}

}  // namespace game
