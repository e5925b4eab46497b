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

 protected:
  void OnDraw(ImGuiIO& io) override;

 private:
  FrameStatsProvider frame_stats_provider_;
};

}  // namespace loom::ui
