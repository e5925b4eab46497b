/*
 * Turns the achievement manager's records into the plain entries the overlays draw. The event
 * pushed to the toast and the list pulled by the overlay go through one helper, so number,
 * fallback title and time text have the same form. Only the list applies a namer here; an entry
 * made from an event leaves with its numbered title.
 */
#include "sdk/share/loomwork/achievement_view.h"

#include <fmt/core.h>

#include "runtime/achievements/achievement_manager.h"
#include "runtime/achievements/achievement_store.h"
#include "runtime/ui/achievement_toast_dialog.h"

namespace loom {
namespace {

ui::AchievementInfo UnlockedInfo(uint32_t id, std::chrono::sys_seconds unlocked_at,
                                 const AchievementNamer& namer) {
  ui::AchievementInfo info;
  info.id = id;
  info.title = fmt::format("Achievement {}", id);
  info.unlocked = true;
  info.unlock_time = achievements::FormatUtcTime(unlocked_at);
  if (namer) namer(info);  // the overlay draws again next frame, named by then
  return info;
}

}  // namespace

ui::AchievementInfo AchievementInfoFromEvent(const achievements::AchievementEvent& event) {
  return UnlockedInfo(event.achievement_id, event.unlocked_at, {});
}

ui::AchievementLister MakeAchievementLister(const achievements::AchievementManager& manager,
                                            AchievementNamer namer) {
  // The namer moves into the lister, but the manager is held by reference and asked again at each
  // call, so a later call sees new unlocks.
  return [&manager, namer = std::move(namer)] {
    std::vector<ui::AchievementInfo> infos;
    for (const achievements::UnlockedAchievement& unlocked : manager.Unlocked()) {
      infos.push_back(UnlockedInfo(unlocked.id, unlocked.unlocked_at, namer));
    }
    return infos;
  };
}

uint64_t RegisterAchievementToast(achievements::AchievementManager& manager,
                                  const std::shared_ptr<ui::AchievementNotificationDialog>& toast) {
  std::weak_ptr<ui::AchievementNotificationDialog> weak = toast;
  return manager.RegisterNotificationCallback([weak](const achievements::AchievementEvent& event) {
    // The locked pointer keeps the toast alive until the call returns, even if its owner lets go
    // of it meanwhile.
    if (std::shared_ptr<ui::AchievementNotificationDialog> shown = weak.lock()) {
      shown->OnAchievementUnlocked(AchievementInfoFromEvent(event));
    }
  });
}

}  // namespace loom
