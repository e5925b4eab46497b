#include "sdk/share/loomwork/frame_stats_provider.h"

#include <gtest/gtest.h>

#include <optional>

namespace loom {
namespace {

constexpr int64_t kMs = 1'000'000;

// The graphics system's counter and the clock, both set by the test.
struct Source {
  std::optional<uint64_t> frames = 0;
  int64_t now_ns = 5'000 * kMs;
  ui::FrameStatsProvider Make() {
    return MakeFrameStatsProvider([this] { return frames; }, [this] { return now_ns; });
  }
};

TEST(FrameStatsProviderTest, OneHundredTwentyFramesInHalfASecondIs240PerSecond) {
  Source source;
  ui::FrameStatsProvider provider = source.Make();
  source.frames = 10;
  source.now_ns += 100 * kMs;
  ui::FrameStats first = provider();  // takes its reference here
  EXPECT_EQ(first.frames_per_second, 0.0);
  EXPECT_EQ(first.frame_count, 10u);
  source.frames = 130;
  source.now_ns += 500 * kMs;
  ui::FrameStats stats = provider();
  EXPECT_DOUBLE_EQ(stats.frames_per_second, 240.0);
  EXPECT_NEAR(stats.frame_time_ms, 4.1667, 1e-4);
  EXPECT_EQ(stats.frame_count, 130u);
}

TEST(FrameStatsProviderTest, CallsWithinAQuarterSecondKeepTheRate) {
  Source source;
  ui::FrameStatsProvider provider = source.Make();
  source.frames = 1;
  provider();
  source.frames = 61;
  source.now_ns += 1'000 * kMs;
  EXPECT_DOUBLE_EQ(provider().frames_per_second, 60.0);
  const struct {
    int64_t advance_ms;
    uint64_t frames;
    double expected_rate;
  } steps[] = {
      {100, 70, 60.0},    // 0.10 s since the reference: old rate
      {149, 90, 60.0},    // 0.249 s: still the old rate
      {1, 91, 120.0},     // 0.25 s: 30 frames in 0.25 s
      {250, 121, 120.0},  // a new window from there
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.advance_ms);
    source.now_ns += step.advance_ms * kMs;
    source.frames = step.frames;
    ui::FrameStats stats = provider();
    EXPECT_DOUBLE_EQ(stats.frames_per_second, step.expected_rate);
    EXPECT_EQ(stats.frame_count, step.frames);
  }
}

TEST(FrameStatsProviderTest, NoRuntimeOrNoFramesGivesZeros) {
  Source source;
  source.frames = std::nullopt;
  ui::FrameStatsProvider provider = source.Make();
  ui::FrameStats stats = provider();
  EXPECT_EQ(stats.frame_count, 0u);
  EXPECT_EQ(stats.frames_per_second, 0.0);
  EXPECT_EQ(stats.frame_time_ms, 0.0);
  // While the count stays 0 the reference keeps moving, so no rate appears.
  source.frames = 0;
  source.now_ns += 2'000 * kMs;
  EXPECT_EQ(provider().frames_per_second, 0.0);
  EXPECT_TRUE(MakeFrameStatsProvider(nullptr)().frame_count == 0);
}

TEST(FrameStatsProviderTest, CounterGoingBackRestartsInsteadOfWrapping) {
  Source source;
  ui::FrameStatsProvider provider = source.Make();
  source.frames = 1000;
  provider();
  source.frames = 5;  // a new graphics system counts from the start
  source.now_ns += 500 * kMs;
  ui::FrameStats stats = provider();
  EXPECT_EQ(stats.frames_per_second, 0.0);
  source.frames = 35;
  source.now_ns += 500 * kMs;
  EXPECT_DOUBLE_EQ(provider().frames_per_second, 60.0);
}

TEST(FrameStatsProviderTest, CopiesKeepTheirOwnReference) {
  Source source;
  ui::FrameStatsProvider a = source.Make();
  source.frames = 1;
  a();
  ui::FrameStatsProvider b = a;  // as the FPS and debug overlays each get a copy
  source.frames = 31;
  source.now_ns += 500 * kMs;
  EXPECT_DOUBLE_EQ(a().frames_per_second, 60.0);
  EXPECT_DOUBLE_EQ(b().frames_per_second, 60.0);
}

}  // namespace
}  // namespace loom
