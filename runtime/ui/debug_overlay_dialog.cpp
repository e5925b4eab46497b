/*
 * Draws a window with frame figures, a frame-time graph and a table of the registered key binds.
 * The provider is asked once per draw, and its frame time enters a ring buffer only when the frame
 * count has changed. The bind table comes from a fresh copy of the registry each frame, so changes
 * show at once.
 */
#include "runtime/ui/debug_overlay_dialog.h"

#include <imgui.h>

#include <algorithm>

#include "runtime/ui/binds.h"

namespace loom::ui {

DebugOverlayDialog::DebugOverlayDialog(ImGuiDrawer* imgui_drawer,
                                       FrameStatsProvider frame_stats_provider)
    : ImGuiDialog(imgui_drawer), frame_stats_provider_(std::move(frame_stats_provider)) {}

void DebugOverlayDialog::OnDraw(ImGuiIO& io) {
  FrameStats stats;
  if (frame_stats_provider_) {
    stats = frame_stats_provider_();
  }
  // The overlay can be redrawn without a new frame; this keeps such redraws from repeating a
  // sample.
  if (stats.frame_count != last_frame_count_) {
    last_frame_count_ = stats.frame_count;
    history_[history_next_] = float(stats.frame_time_ms);
    // Wraps from 119 to 0, leaving the index on the oldest sample, which PlotLines takes as its
    // starting offset.
    history_next_ = (history_next_ + 1) % kHistoryLength;
  }
  ImGui::SetNextWindowPos(ImVec2(8.0f, 8.0f), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSize(ImVec2(360.0f, 0.0f), ImGuiCond_FirstUseEver);
  if (ImGui::Begin("Debug", nullptr, ImGuiWindowFlags_NoSavedSettings)) {
    ImGui::Text("Frame time   %.2f ms", stats.frame_time_ms);
    ImGui::Text("Frame rate   %.1f fps", stats.frames_per_second);
    ImGui::Text("Frames       %llu", static_cast<unsigned long long>(stats.frame_count));
    // Logical size times scale gives pixels: 1280 x 720 at scale 2 reads 2560 x 1440.
    ImGui::Text("Window       %.0f x %.0f", io.DisplaySize.x * io.DisplayFramebufferScale.x,
                io.DisplaySize.y * io.DisplayFramebufferScale.y);
    float peak = *std::max_element(history_.begin(), history_.end());
    // The scale's top leaves a quarter above the peak but is at least 20 ms: a 40 ms peak gives
    // 50, a 10 ms peak gives 20.
    ImGui::PlotLines("##frame_times", history_.data(), int(kHistoryLength), int(history_next_),
                     "frame time (ms)", 0.0f, std::max(peak * 1.25f, 20.0f), ImVec2(-1.0f, 60.0f));
    ImGui::Separator();
    if (ImGui::BeginTable("##binds", 2, ImGuiTableFlags_SizingFixedFit)) {
      for (const BindInfo& bind : ListBinds()) {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(bind.key.c_str());
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(bind.description.c_str());
      }
      // Unlike End, EndTable may be called only when BeginTable returned true.
      ImGui::EndTable();
    }
  }
  ImGui::End();
}

}  // namespace loom::ui
