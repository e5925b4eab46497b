// runtime/ui: the achievements overlay: the title's achievements as its lister gives them,
// unlocked ones first.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>

#include "runtime/ui/achievement_info.h"
#include "runtime/ui/imgui_dialog.h"
#include "runtime/ui/immediate_drawer.h"

namespace loom::ui {

// The overlay's heading: "No achievements unlocked yet." or "<n> unlocked". The runtime learns of
// an achievement only when the game unlocks it, so no total is claimed.
std::string AchievementsOverlaySummary(std::span<const AchievementInfo> achievements);

class AchievementsOverlayDialog final : public ImGuiDialog {
 public:
  AchievementsOverlayDialog(ImGuiDrawer* imgui_drawer, ImmediateDrawer* immediate_drawer,
                            AchievementLister lister);
  ~AchievementsOverlayDialog() override;

 protected:
  void OnDraw(ImGuiIO& io) override;

 private:
  void* IconTexture(const AchievementInfo& achievement);

  ImmediateDrawer* immediate_drawer_;
  AchievementLister lister_;
  // Icon textures by achievement id, made on first sight.
  std::map<uint32_t, std::unique_ptr<ImmediateTexture>> icons_;
};

}  // namespace loom::ui
