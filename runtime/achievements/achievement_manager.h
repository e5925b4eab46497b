// runtime/achievements: the console's achievement service for the running title: which
// achievements are unlocked, their store on disk, and the notifications the overlays (the toast)
// listen to.
//
// The game writes unlocks only (a list of achievement ids for the awarding user, in one request);
// an id already unlocked is left as it is. The desktop has one player account, so a title's
// achievements are one set whichever controller's user earned them; the user is passed on in
// the notification.
//
// The store (achievement_store.h) is rewritten whole after every request that unlocked
// something, through a temporary file renamed over the old one. A damaged store (its text does
// not parse) is logged at error level and the title starts with nothing unlocked; the file stays
// as it was until the first unlock of the run, which first moves it aside to "<store>.bad"
// (replacing an older copy of that name) so that it can be looked at or mended by hand. When it
// cannot be moved aside, nothing is written over it: unlocks are kept for the run and written by
// a later request that can.
//
// A store that cannot be read at start (held by another program for a moment, permissions) is
// left as it is and the title starts with nothing unlocked. Before the first write it is read
// again: what it holds then is merged with this run's unlocks (a damaged or vanished store is
// treated as above); while it still cannot be read nothing is written (logged once at error
// level) and the unlocks wait for the next request.
//
// Threads: requests come from the game's threads; callbacks are registered from the UI thread.
// A callback runs on the thread whose request unlocked the achievement, after the store was
// written, and never at the same time as another notification. Once UnregisterCallback returns
// (from any thread) the callback is not called again; a callback may unregister itself or others,
// but must not wait for a thread that is itself registering or unregistering.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "runtime/achievements/achievement_store.h"
#include "runtime/status.h"

namespace loom::filesystem {
class SaveFolder;
}

namespace loom::achievements {

struct AchievementEvent {
  uint32_t user_index = 0;
  uint32_t achievement_id = 0;
  std::chrono::sys_seconds unlocked_at{};
};

class AchievementManager {
 public:
  using NotificationCallback = std::function<void(const AchievementEvent&)>;
  using Clock = std::function<std::chrono::sys_seconds()>;

  // Reads the store of `title_id` under `user_data_root`. With an empty root nothing is stored
  // (logged once). `clock` gives unlock times (the system clock when empty). `save_folder`, when
  // given, is the user-data folder (it must outlive the manager): once it is no longer where the
  // run took it, unlocks are kept in memory only.
  AchievementManager(const std::filesystem::path& user_data_root, uint32_t title_id,
                     Clock clock = {}, const filesystem::SaveFolder* save_folder = nullptr);
  AchievementManager(const AchievementManager&) = delete;
  AchievementManager& operator=(const AchievementManager&) = delete;

  // Returns the registration's id, never 0; an empty callable is not registered and gives 0.
  uint64_t RegisterNotificationCallback(NotificationCallback callback);
  // False when the id is 0 or not registered.
  bool UnregisterCallback(uint64_t id);

  // Unlocks every id of `achievement_ids` that is not unlocked yet, in the order given, then
  // notifies each of them. Id 0 is skipped with a warning. The result is the store's: success
  // when nothing needed writing or the store was written; otherwise the failure, with the
  // unlocks kept in memory and notified all the same (any later request writes them again).
  Status WriteAchievements(uint32_t user_index, std::span<const uint32_t> achievement_ids);

  bool IsUnlocked(uint32_t achievement_id) const;
  // In the order they were unlocked.
  std::vector<UnlockedAchievement> Unlocked() const;

  uint32_t title_id() const { return title_id_; }
  // Empty when nothing is stored.
  const std::filesystem::path& store_path() const { return store_path_; }

 private:
  Status SaveLocked();
  // Reads again a store that could not be read at start; fails while it still cannot be read.
  Status TakeInUnreadStoreLocked();
  void Notify(const std::vector<AchievementEvent>& events);

  const uint32_t title_id_;
  const std::filesystem::path store_path_;
  const filesystem::SaveFolder* const save_folder_;
  const Clock clock_;

  // unlocked_, set_aside_pending_, reread_pending_, unreadable_reported_, unsaved_
  mutable std::mutex state_mutex_;
  std::vector<UnlockedAchievement> unlocked_;
  bool set_aside_pending_ = false;    // the store on disk is damaged and is still there
  bool reread_pending_ = false;       // the store on disk could not be read; its unlocks are not in
  bool unreadable_reported_ = false;  // a write found it still unreadable and said so
  bool unsaved_ = false;              // unlocks that the store does not hold yet

  // Held while notifying, and by registration changes, so that an unregistered callback is never
  // called afterwards. Recursive, so that a callback may unregister.
  std::recursive_mutex callbacks_mutex_;
  std::map<uint64_t, std::shared_ptr<const NotificationCallback>> callbacks_;
  uint64_t next_callback_id_ = 1;
};

}  // namespace loom::achievements
