#include "runtime/ui/achievement_toast_dialog.h"

#include <imgui.h>

#include <chrono>

#include "runtime/ui/imgui_drawer.h"

namespace loom::ui {

namespace {

int64_t SteadyNowNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

constexpr float kToastIconSize = 48.0f;

}  // namespace

AchievementToastDialog::AchievementToastDialog(ImGuiDrawer* imgui_drawer,
                                               ImmediateDrawer* immediate_drawer,
                                               std::function<int64_t()> now_ns)
    : AchievementNotificationDialog(imgui_drawer),
      immediate_drawer_(immediate_drawer),
      now_ns_(now_ns ? std::move(now_ns) : SteadyNowNanoseconds) {}

AchievementToastDialog::~AchievementToastDialog() = default;

void AchievementToastDialog::OnAchievementUnlocked(AchievementInfo achievement) {
  std::lock_guard lock(queue_mutex_);
  queue_.push_back(std::move(achievement));
  // No paint is asked for from here (this is the manager's thread): the game's frames draw the
  // toast, and a toast on screen asks for frames of its own until it has gone.
}

size_t AchievementToastDialog::queued_count() const {
  std::lock_guard lock(queue_mutex_);
  return queue_.size();
}

void AchievementToastDialog::OnDraw(ImGuiIO& io) {
  int64_t now = now_ns_();
  if (showing_ && now - showing_since_ns_ >= kShowNanoseconds) {
    showing_.reset();
    showing_icon_.reset();
  }
  if (!showing_) {
    std::lock_guard lock(queue_mutex_);
    if (!queue_.empty()) {
      showing_ = std::move(queue_.front());
      queue_.pop_front();
      showing_since_ns_ = now;
    }
  }
  if (!showing_) {
    return;
  }
  if (imgui_drawer()) {
    imgui_drawer()->RequestAnimationFrame();
  }
  if (!showing_icon_ && showing_->icon && immediate_drawer_) {
    showing_icon_ = immediate_drawer_->CreateTexture(*showing_->icon);
  }
  if (BeginNoticeWindow("##achievement_toast", io.DisplaySize.x * 0.5f, io.DisplaySize.y - 24.0f,
                        0.5f, 1.0f, 0.9f)) {
    if (void* icon = showing_icon_ ? showing_icon_->GetImTextureID() : nullptr) {
      ImGui::Image(icon, ImVec2(kToastIconSize, kToastIconSize));
      ImGui::SameLine();
    }
    ImGui::BeginGroup();
    ImGui::TextColored(ImVec4(1.0f, 0.85f, 0.35f, 1.0f), "Achievement unlocked");
    ImGui::Text("%s  (%u)", showing_->title.c_str(), showing_->gamerscore);
    if (!showing_->description.empty()) {
      ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 420.0f);
      ImGui::TextUnformatted(showing_->description.c_str());
      ImGui::PopTextWrapPos();
    }
    ImGui::EndGroup();
  }
  ImGui::End();
}

}  // namespace loom::ui
