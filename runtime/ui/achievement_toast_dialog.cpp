#include "runtime/ui/achievement_toast_dialog.h"

#include <imgui.h>

#include <algorithm>
#include <chrono>

#include "runtime/ui/imgui_drawer.h"
#include "runtime/ui/ui_log.h"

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
      if (naming_since_ns_ < 0) naming_since_ns_ = now;
      const bool named = !namer_ || namer_(queue_.front());
      if (named || now - naming_since_ns_ >= kNamingNanoseconds) {
        showing_ = std::move(queue_.front());
        queue_.pop_front();
        showing_since_ns_ = now;
        naming_since_ns_ = -1;
        UiLogger().info("Achievement {} shown: {} ({})", showing_->id, showing_->title,
                        showing_->description);
      }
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
  // Sized for a 720-row window and scaled with the window, so that it reads from a sofa: the
  // name at the size of the interface's headings, the heading and the line at that of its lines.
  const float scale = std::max(io.DisplaySize.y, 1.0f) / 720.0f;
  ImFont* font = font_ ? font_ : ImGui::GetFont();
  const float pixels = font_ ? kFontPixels : font->FontSize;
  const auto size = [&](float wanted) { ImGui::SetWindowFontScale(wanted * scale / pixels); };
  ImGui::PushFont(font);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(20.0f * scale, 14.0f * scale));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 8.0f * scale);
  if (BeginNoticeWindow("##achievement_toast", io.DisplaySize.x * 0.5f,
                        io.DisplaySize.y - 36.0f * scale, 0.5f, 1.0f, 0.92f)) {
    const float icon_size = kToastIconSize * scale;
    if (void* icon = showing_icon_ ? showing_icon_->GetImTextureID() : nullptr) {
      ImGui::Image(icon, ImVec2(icon_size, icon_size));
      ImGui::SameLine();
    }
    ImGui::BeginGroup();
    size(26.0f);
    ImGui::TextColored(ImVec4(1.0f, 0.85f, 0.35f, 1.0f), "Achievement unlocked");
    size(40.0f);
    // Points are shown only where the title gives them.
    if (showing_->gamerscore != 0) {
      ImGui::Text("%s  (%u)", showing_->title.c_str(), showing_->gamerscore);
    } else {
      ImGui::TextUnformatted(showing_->title.c_str());
    }
    if (!showing_->description.empty()) {
      size(28.0f);
      ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 640.0f * scale);
      ImGui::TextUnformatted(showing_->description.c_str());
      ImGui::PopTextWrapPos();
    }
    ImGui::EndGroup();
  }
  ImGui::End();
  ImGui::PopStyleVar(2);
  ImGui::PopFont();
}

}  // namespace loom::ui
