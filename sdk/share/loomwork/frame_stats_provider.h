// sdk/share/loomwork: the frame figures for the FPS and debug overlays, from the graphics
// system's running frame count sampled at least a quarter of a second apart.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "runtime/ui/frame_stats.h"

namespace loom {

// The graphics system's frame count, or nothing while there is no runtime or no graphics
// system (the overlays then show zeros).
using FrameCounter = std::function<std::optional<uint64_t>()>;
// A monotonic clock in nanoseconds.
using NanosecondClock = std::function<int64_t()>;

int64_t SteadyClockNanoseconds();

// The provider starts with the clock's time now, no frames and no rate. Each copy keeps its own
// reference sample.
ui::FrameStatsProvider MakeFrameStatsProvider(FrameCounter frame_counter,
                                              NanosecondClock clock = SteadyClockNanoseconds);

}  // namespace loom
