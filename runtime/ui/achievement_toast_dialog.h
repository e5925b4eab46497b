// runtime/ui: the note that slides in when an achievement unlocks. The achievement manager
// reports from its own threads; the toast queues what it hears and shows one note at a time.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "runtime/ui/achievement_info.h"
#include "runtime/ui/imgui_dialog.h"
#include "runtime/ui/immediate_drawer.h"

struct ImFont;

namespace loom::ui {

class AchievementNotificationDialog : public ImGuiDialog {
 public:
  // Any thread.
  virtual void OnAchievementUnlocked(AchievementInfo achievement) = 0;

 protected:
  using ImGuiDialog::ImGuiDialog;
};

class AchievementToastDialog final : public AchievementNotificationDialog {
 public:
  static constexpr int64_t kShowNanoseconds = 5'000'000'000;

  // `now_ns` is a monotonic clock in nanoseconds; the steady clock when empty.
  AchievementToastDialog(ImGuiDrawer* imgui_drawer, ImmediateDrawer* immediate_drawer,
                         std::function<int64_t()> now_ns = {});
  ~AchievementToastDialog() override;

  void OnAchievementUnlocked(AchievementInfo achievement) override;

  // UI thread: the face the note is written in, loaded at kFontPixels; ImGui's own when null.
  static constexpr float kFontPixels = 40.0f;
  void set_font(ImFont* font) { font_ = font; }
  // UI thread: names each note before it shows; one it cannot name within kNamingNanoseconds
  // shows as it came.
  static constexpr int64_t kNamingNanoseconds = 1'000'000'000;
  void set_namer(AchievementNamer namer) { namer_ = std::move(namer); }

  // UI thread: the note on screen now, if any (as of the last frame drawn).
  const AchievementInfo* showing() const { return showing_ ? &*showing_ : nullptr; }
  // Any thread: notes waiting behind the one on screen.
  size_t queued_count() const;

 protected:
  void OnDraw(ImGuiIO& io) override;

 private:
  ImmediateDrawer* immediate_drawer_;
  std::function<int64_t()> now_ns_;
  ImFont* font_ = nullptr;
  AchievementNamer namer_;
  int64_t naming_since_ns_ = -1;  // when the note at the queue's front was first asked for

  mutable std::mutex queue_mutex_;
  std::deque<AchievementInfo> queue_;

  std::optional<AchievementInfo> showing_;
  int64_t showing_since_ns_ = 0;
  std::unique_ptr<ImmediateTexture> showing_icon_;
};

}  // namespace loom::ui
