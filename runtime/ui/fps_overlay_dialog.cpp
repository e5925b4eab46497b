/*
 * Draws a small frame-rate notice, skipping the window entirely while it is hidden, has no
 * provider or no frame has been counted.
 */
#include "runtime/ui/fps_overlay_dialog.h"

#include <imgui.h>

namespace loom::ui {

FpsOverlayDialog::FpsOverlayDialog(ImGuiDrawer* imgui_drawer,
                                   FrameStatsProvider frame_stats_provider)
    : ImGuiDialog(imgui_drawer), frame_stats_provider_(std::move(frame_stats_provider)) {}

void FpsOverlayDialog::OnDraw(ImGuiIO& io) {
  if (!shown_ || !frame_stats_provider_) {
    return;
  }
  FrameStats stats = frame_stats_provider_();
  if (stats.frame_count == 0) {
    return;
  }
  constexpr float kMargin = 8.0f;
  // Pivot (1, 0) pins the top-right corner, so longer text grows leftwards.
  if (BeginNoticeWindow("##fps_overlay", io.DisplaySize.x - kMargin, kMargin, 1.0f, 0.0f, 0.55f)) {
    ImGui::Text("%.0f FPS  %.2f ms", stats.frames_per_second, stats.frame_time_ms);
  }
  ImGui::End();
}

}  // namespace loom::ui
