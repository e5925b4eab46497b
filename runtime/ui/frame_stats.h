// runtime/ui: the frame figures the overlays show, and where they come from.
#pragma once

#include <cstdint>
#include <functional>

namespace loom::ui {

struct FrameStats {
  double frame_time_ms = 0.0;
  double frames_per_second = 0.0;
  uint64_t frame_count = 0;
};

// Called on the UI thread whenever an overlay draws; may be empty (then nothing is shown).
using FrameStatsProvider = std::function<FrameStats()>;

}  // namespace loom::ui
