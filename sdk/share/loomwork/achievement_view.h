// sdk/share/loomwork: the title's achievements as the overlays show them, and the hook-up of the
// toast to the achievement manager's notifications.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "runtime/ui/achievement_info.h"

namespace loom {

namespace achievements {
class AchievementManager;
struct AchievementEvent;
}  // namespace achievements
namespace ui {
class AchievementNotificationDialog;
}

using AchievementNamer = ui::AchievementNamer;

// The runtime knows achievements by id only: "Achievement <id>", until a namer names it.
ui::AchievementInfo AchievementInfoFromEvent(const achievements::AchievementEvent& event);

// The unlocked achievements, in the order they were unlocked. The manager must outlive the
// lister.
ui::AchievementLister MakeAchievementLister(const achievements::AchievementManager& manager,
                                            AchievementNamer namer = {});

// Hands every achievement event to the toast while it exists: the registration holds it weakly,
// so a toast destroyed on the UI thread is never reached. Returns the registration's id.
uint64_t RegisterAchievementToast(achievements::AchievementManager& manager,
                                  const std::shared_ptr<ui::AchievementNotificationDialog>& toast);

}  // namespace loom
