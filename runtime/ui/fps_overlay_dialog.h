// runtime/ui: the frame-rate counter in the window's top-right corner; shown once frames come.
#pragma once

#include "runtime/ui/frame_stats.h"
#include "runtime/ui/imgui_dialog.h"

namespace loom::ui {

class FpsOverlayDialog final : public ImGuiDialog {
 public:
  FpsOverlayDialog(ImGuiDrawer* imgui_drawer, FrameStatsProvider frame_stats_provider);

  void SetFrameStatsProvider(FrameStatsProvider frame_stats_provider) {
    frame_stats_provider_ = std::move(frame_stats_provider);
  }
  // UI thread. The application follows its frame-rate setting with it; shown until told.
  void set_shown(bool shown) { shown_ = shown; }
  bool shown() const { return shown_; }

 protected:
  void OnDraw(ImGuiIO& io) override;

 private:
  FrameStatsProvider frame_stats_provider_;
  bool shown_ = true;
};

}  // namespace loom::ui
