// runtime/ui: an achievement as the overlays show it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/image/rgba_image.h"

namespace loom::ui {

struct AchievementInfo {
  uint32_t id = 0;
  std::string title;
  std::string description;
  uint32_t gamerscore = 0;
  bool unlocked = false;
  // When it was unlocked, as the achievement store words it; empty when unknown or locked.
  std::string unlock_time;
  // May be null.
  std::shared_ptr<const image::RgbaImage> icon;
};

// Lists the title's achievements as they stand; called on the UI thread while the overlay draws.
using AchievementLister = std::function<std::vector<AchievementInfo>()>;

// Gives an achievement the title's name and description for its id, on the UI thread; false
// while it cannot tell yet (the title's texts are busy), so that the caller asks again later.
// One it has no name for keeps what it has, and is named (true).
using AchievementNamer = std::function<bool(AchievementInfo&)>;

}  // namespace loom::ui
