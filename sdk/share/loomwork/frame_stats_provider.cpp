#include "sdk/share/loomwork/frame_stats_provider.h"

#include <chrono>

namespace loom {

namespace {
// Shorter windows make the rate jitter with every late frame.
constexpr double kFrameRateWindowSeconds = 0.25;
}  // namespace

int64_t SteadyClockNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

ui::FrameStatsProvider MakeFrameStatsProvider(FrameCounter frame_counter, NanosecondClock clock) {
  if (!clock) {
    clock = SteadyClockNanoseconds;
  }
  int64_t reference_time_ns = clock();
  return [frame_counter = std::move(frame_counter), clock = std::move(clock), reference_time_ns,
          reference_frames = uint64_t{0}, rate = 0.0]() mutable {
    ui::FrameStats stats;
    std::optional<uint64_t> frames = frame_counter ? frame_counter() : std::nullopt;
    if (!frames) {
      return stats;
    }
    int64_t now_ns = clock();
    // A count below the reference (a graphics system started again) restarts the sampling
    // rather than giving a rate from a wrapped difference.
    if (reference_frames == 0 || *frames < reference_frames) {
      reference_time_ns = now_ns;
      reference_frames = *frames;
    }
    double seconds = double(now_ns - reference_time_ns) / 1e9;
    if (seconds >= kFrameRateWindowSeconds) {
      rate = double(*frames - reference_frames) / seconds;
      reference_time_ns = now_ns;
      reference_frames = *frames;
    }
    stats.frame_time_ms = rate > 0.0 ? 1000.0 / rate : 0.0;
    stats.frames_per_second = rate;
    stats.frame_count = *frames;
    return stats;
  };
}

}  // namespace loom
