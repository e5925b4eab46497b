/*
 * Draws a window listing a title's achievements, unlocked ones first, under a line that counts the
 * unlocked ones. Nothing about the list is kept between frames: each drawn frame asks the lister
 * again, sorts the answer and lays out one row per entry. The icon textures are the exception,
 * cached by achievement id for the life of the dialog and made through the immediate drawer.
 */
#include "runtime/ui/achievements_overlay_dialog.h"

#include <fmt/core.h>
#include <imgui.h>

#include <algorithm>
#include <vector>

namespace loom::ui {

namespace {
constexpr float kAchievementIconSize = 32.0f;
}  // namespace

std::string AchievementsOverlaySummary(std::span<const AchievementInfo> achievements) {
  const auto unlocked = std::count_if(achievements.begin(), achievements.end(),
                                      [](const AchievementInfo& a) { return a.unlocked; });
  // An empty list also counts zero and gets this sentence.
  if (unlocked == 0) {
    return "No achievements unlocked yet.";
  }
  return fmt::format("{} unlocked", unlocked);
}

AchievementsOverlayDialog::AchievementsOverlayDialog(ImGuiDrawer* imgui_drawer,
                                                     ImmediateDrawer* immediate_drawer,
                                                     AchievementLister lister)
    : ImGuiDialog(imgui_drawer), immediate_drawer_(immediate_drawer), lister_(std::move(lister)) {}

AchievementsOverlayDialog::~AchievementsOverlayDialog() = default;

void* AchievementsOverlayDialog::IconTexture(const AchievementInfo& achievement) {
  // With no icon or no drawer nothing is cached, so a later frame can still make the texture.
  if (!achievement.icon || !immediate_drawer_) {
    return nullptr;
  }
  auto it = icons_.find(achievement.id);
  if (it == icons_.end()) {
    // The result is stored even when it is null, so a failed creation is not retried each frame. A
    // different icon arriving later under the same id is not uploaded either.
    it = icons_.emplace(achievement.id, immediate_drawer_->CreateTexture(*achievement.icon)).first;
  }
  return it->second ? it->second->GetImTextureID() : nullptr;
}

void AchievementsOverlayDialog::OnDraw(ImGuiIO& io) {
  std::vector<AchievementInfo> achievements;
  if (lister_) {
    achievements = lister_();
  }
  // True sorts before false, and stability keeps the lister's order within each half: locked 1,
  // unlocked 2, locked 3, unlocked 4 becomes 2, 4, 1, 3.
  std::stable_sort(
      achievements.begin(), achievements.end(),
      [](const AchievementInfo& a, const AchievementInfo& b) { return a.unlocked > b.unlocked; });
  ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f),
                          ImGuiCond_FirstUseEver, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.7f),
                           ImGuiCond_FirstUseEver);
  if (ImGui::Begin("Achievements", nullptr, ImGuiWindowFlags_NoSavedSettings)) {
    ImGui::TextUnformatted(AchievementsOverlaySummary(achievements).c_str());
    ImGui::Separator();
    for (const AchievementInfo& achievement : achievements) {
      ImGui::PushID(int(achievement.id));
      if (void* icon = IconTexture(achievement)) {
        ImVec4 tint = achievement.unlocked ? ImVec4(1, 1, 1, 1) : ImVec4(0.4f, 0.4f, 0.4f, 1);
        ImGui::Image(icon, ImVec2(kAchievementIconSize, kAchievementIconSize), ImVec2(0, 0),
                     ImVec2(1, 1), tint);
        // Puts the text group to the right of the icon; without an icon the group starts at the
        // left edge.
        ImGui::SameLine();
      }
      ImGui::BeginGroup();
      ImVec4 colour =
          achievement.unlocked ? ImVec4(1.0f, 0.85f, 0.35f, 1.0f) : ImVec4(0.6f, 0.6f, 0.6f, 1.0f);
      // Points are shown only where the lister knows them; the runtime's own lister does not.
      if (achievement.gamerscore != 0) {
        ImGui::TextColored(colour, "%s  (%u)", achievement.title.c_str(), achievement.gamerscore);
      } else {
        // Titles and descriptions go through "%s" so that a percent sign in them is printed, not
        // read as a format.
        ImGui::TextColored(colour, "%s", achievement.title.c_str());
      }
      ImGui::TextWrapped("%s", achievement.description.c_str());
      // An unlocked entry without a time gets neither line.
      if (achievement.unlocked && !achievement.unlock_time.empty()) {
        ImGui::TextDisabled("Unlocked %s", achievement.unlock_time.c_str());
      } else if (!achievement.unlocked) {
        ImGui::TextDisabled("Locked");
      }
      ImGui::EndGroup();
      ImGui::Separator();
      ImGui::PopID();
    }
  }
  // ImGui wants End after every Begin, even when Begin returned false for a collapsed window.
  ImGui::End();
}

}  // namespace loom::ui
