// runtime/ui: the debug overlay: frame figures with a frame-time graph, and the key binds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "runtime/ui/frame_stats.h"
#include "runtime/ui/imgui_dialog.h"

namespace loom::ui {

class DebugOverlayDialog final : public ImGuiDialog {
 public:
  DebugOverlayDialog(ImGuiDrawer* imgui_drawer, FrameStatsProvider frame_stats_provider);

  void SetFrameStatsProvider(FrameStatsProvider frame_stats_provider) {
    frame_stats_provider_ = std::move(frame_stats_provider);
  }

 protected:
  void OnDraw(ImGuiIO& io) override;

 private:
  static constexpr size_t kHistoryLength = 120;

  FrameStatsProvider frame_stats_provider_;
  // Frame times of the last frames the provider reported, oldest at history_next_.
  std::array<float, kHistoryLength> history_{};
  size_t history_next_ = 0;
  uint64_t last_frame_count_ = 0;
};

}  // namespace loom::ui
