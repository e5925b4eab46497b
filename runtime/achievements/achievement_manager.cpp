/*
 * Keeps one title's unlocked achievements in memory, saves them to a store on disk and tells
 * listeners about new ones. The constructor reads the store and notes in two pending flags what
 * has to happen before that file may be replaced. WriteAchievements adds the new ids and saves
 * under state_mutex_, then notifies once the mutex is free. SaveLocked settles the flags in a
 * fixed order, the reread before the move aside, because the reread can itself find damage. A
 * failed save keeps the list and marks it unsaved for a later request.
 */
#include "runtime/achievements/achievement_manager.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "runtime/filesystem/atomic_file.h"
#include "runtime/filesystem/save_folder.h"
#include "runtime/logging/logging.h"

namespace loom::achievements {

namespace {

constexpr std::string_view kLog = "achievements";

std::chrono::sys_seconds SystemClockNow() {
  return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
}

bool ListsAchievement(const std::vector<UnlockedAchievement>& list, uint32_t id) {
  return std::any_of(list.begin(), list.end(),
                     [id](const UnlockedAchievement& a) { return a.id == id; });
}

}  // namespace

AchievementManager::AchievementManager(const std::filesystem::path& user_data_root,
                                       uint32_t title_id, Clock clock,
                                       const filesystem::SaveFolder* save_folder)
    : title_id_(title_id),
      store_path_(user_data_root.empty() ? std::filesystem::path()
                                         : AchievementStorePath(user_data_root, title_id)),
      save_folder_(save_folder),
      clock_(clock ? std::move(clock) : Clock(&SystemClockNow)) {
  if (store_path_.empty()) {
    LOOM_LOG_WARN(kLog, "No user data folder: achievements of {:08X} are kept for this run only",
                  title_id_);
    return;
  }
  // A temporary file was never renamed over the store, so dropping it loses no finished save.
  if (filesystem::RemoveLeftoverTemporaryFile(store_path_)) {
    LOOM_LOG_WARN(kLog, "Removed {}, left by a save of the achievements that did not finish",
                  filesystem::AtomicWriteTemporaryPath(store_path_).string());
  }
  StoreContents contents = ReadAchievementStore(store_path_);
  switch (contents.result) {
    case StoreRead::kMissing:
      break;
    case StoreRead::kRead:
      unlocked_ = std::move(contents.unlocked);
      LOOM_LOG_INFO(kLog, "Achievements of {:08X}: {} unlocked", title_id_, unlocked_.size());
      break;
    case StoreRead::kDamaged:
      set_aside_pending_ = true;
      LOOM_LOG_ERROR(kLog,
                     "Achievement store {} is damaged ({}); starting with none unlocked, the "
                     "file is set aside at the next unlock",
                     store_path_.string(), contents.problem);
      break;
    case StoreRead::kUnreadable:
      // Often only for a moment (another program holds the file): what it holds is taken in
      // before the first write, so earlier unlocks are never written over.
      reread_pending_ = true;
      LOOM_LOG_WARN(kLog,
                    "Achievement store {} cannot be read ({}); it is read again before this "
                    "run's unlocks are written",
                    store_path_.string(), contents.problem);
      break;
  }
}

uint64_t AchievementManager::RegisterNotificationCallback(NotificationCallback callback) {
  if (!callback) {
    return 0;
  }
  std::lock_guard lock(callbacks_mutex_);
  // Ids count up from 1 and are not handed out again, so an old id cannot remove a later
  // registration.
  const uint64_t id = next_callback_id_++;
  callbacks_.emplace(id, std::make_shared<const NotificationCallback>(std::move(callback)));
  return id;
}

bool AchievementManager::UnregisterCallback(uint64_t id) {
  std::lock_guard lock(callbacks_mutex_);
  return callbacks_.erase(id) != 0;
}

Status AchievementManager::WriteAchievements(uint32_t user_index,
                                             std::span<const uint32_t> achievement_ids) {
  std::vector<AchievementEvent> events;
  Status result = status::kSuccess;
  {
    std::lock_guard lock(state_mutex_);
    for (const uint32_t id : achievement_ids) {
      if (id == 0) {
        LOOM_LOG_WARN(kLog, "Achievement id 0 for user {} ignored", user_index);
        continue;
      }
      // The list grows inside this loop, so a repeat within one request is caught here too: {5, 5}
      // gives one unlock and one event.
      if (ListsAchievement(unlocked_, id)) {
        continue;
      }
      // The clock runs under state_mutex_, which is not recursive, so it must not call back into
      // this object.
      const UnlockedAchievement unlocked{id, clock_()};
      unlocked_.push_back(unlocked);
      events.push_back({user_index, id, unlocked.unlocked_at});
      LOOM_LOG_INFO(kLog, "Achievement {} of {:08X} unlocked by user {}", id, title_id_,
                    user_index);
    }
    // A request with nothing new still saves when an earlier save failed.
    if (!events.empty() || unsaved_) {
      result = SaveLocked();
      unsaved_ = Failed(result);
    }
  }
  // Called after state_mutex_ is released, so a callback can ask IsUnlocked or Unlocked without
  // locking up.
  Notify(events);
  return result;
}

// Expects the caller to hold state_mutex_. The steps go from checks to the write, and a step that
// fails ends the save before the old file is written over.
Status AchievementManager::SaveLocked() {
  if (store_path_.empty()) {
    return status::kSuccess;
  }
  if (save_folder_ != nullptr && !save_folder_->InPlace()) {
    return status::kAccessDenied;
  }
  if (reread_pending_) {
    const Status reread = TakeInUnreadStoreLocked();
    if (Failed(reread)) {
      return reread;
    }
  }
  std::error_code error;
  if (set_aside_pending_) {
    std::string problem;
    const std::optional<std::filesystem::path> aside = filesystem::SetAside(store_path_, &problem);
    if (!aside) {
      LOOM_LOG_ERROR(kLog, "Damaged achievement store not written over ({}); unlocks wait",
                     problem);
      return status::kAccessDenied;
    }
    if (!aside->empty()) {
      LOOM_LOG_WARN(kLog, "Damaged achievement store kept as {}", aside->string());
    }
    // Cleared only once the damaged file is out of the way; if the write below fails, the next
    // save does not move anything again.
    set_aside_pending_ = false;
  }
  // The error is not looked at: without the folder the write below fails and gives the reason.
  std::filesystem::create_directories(store_path_.parent_path(), error);
  std::string problem;
  if (!filesystem::WriteFileAtomically(store_path_, FormatAchievementStore(title_id_, unlocked_),
                                       &problem)) {
    LOOM_LOG_ERROR(kLog, "Achievement store not written: {}", problem);
    return status::kUnsuccessful;
  }
  return status::kSuccess;
}

Status AchievementManager::TakeInUnreadStoreLocked() {
  StoreContents contents = ReadAchievementStore(store_path_);
  switch (contents.result) {
    case StoreRead::kUnreadable:
      if (!unreadable_reported_) {
        unreadable_reported_ = true;
        LOOM_LOG_ERROR(kLog,
                       "Achievement store {} still cannot be read ({}); unlocks are not written "
                       "over it and are kept for the next attempt",
                       store_path_.string(), contents.problem);
      }
      // Leaves reread_pending_ set, so the next save tries the read again.
      return status::kAccessDenied;
    case StoreRead::kMissing:
      break;
    case StoreRead::kRead: {
      // Earlier unlocks keep their place and first time; this run's follow in the order earned.
      std::vector<UnlockedAchievement> merged = std::move(contents.unlocked);
      const size_t earlier = merged.size();
      // With 1 and 2 in the store and 2 and 3 from this run the result is 1, 2, 3, and 2 keeps the
      // stored time. The event for 2 still goes out, because WriteAchievements collected it before
      // saving.
      for (const UnlockedAchievement& unlocked : unlocked_) {
        if (!ListsAchievement(merged, unlocked.id)) {
          merged.push_back(unlocked);
        }
      }
      unlocked_ = std::move(merged);
      LOOM_LOG_INFO(kLog, "Achievement store {} read: {} unlocked earlier", store_path_.string(),
                    earlier);
      break;
    }
    case StoreRead::kDamaged:
      // SaveLocked looks at this flag right after this call, so the file is moved in the same
      // save.
      set_aside_pending_ = true;
      LOOM_LOG_ERROR(kLog, "Achievement store {} is damaged ({}); the file is set aside",
                     store_path_.string(), contents.problem);
      break;
  }
  reread_pending_ = false;
  return status::kSuccess;
}

void AchievementManager::Notify(const std::vector<AchievementEvent>& events) {
  if (events.empty()) {
    return;
  }
  std::lock_guard lock(callbacks_mutex_);
  // The ids are copied first because a callback may change the map; one registered by a callback
  // does not hear these events.
  std::vector<uint64_t> ids;
  for (const auto& [id, callback] : callbacks_) {
    ids.push_back(id);
  }
  for (const AchievementEvent& event : events) {
    for (const uint64_t id : ids) {
      // Looked up each time: an earlier callback may have unregistered this one.
      const auto found = callbacks_.find(id);
      if (found == callbacks_.end()) {
        continue;
      }
      // This copy keeps the callable alive while it runs, even when it unregisters itself.
      const std::shared_ptr<const NotificationCallback> callback = found->second;
      (*callback)(event);
    }
  }
}

bool AchievementManager::IsUnlocked(uint32_t achievement_id) const {
  std::lock_guard lock(state_mutex_);
  return ListsAchievement(unlocked_, achievement_id);
}

std::vector<UnlockedAchievement> AchievementManager::Unlocked() const {
  std::lock_guard lock(state_mutex_);
  return unlocked_;
}

}  // namespace loom::achievements
