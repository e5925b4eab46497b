// One frame of play on a 5,000-row two-player chart with its second section (20,000 events) and
// 100 shells in flight: lane input, the judgement of every shell, the timeline step, against a
// walk over the same chain and shells that sums their hit times (goal: 5x at most). The chart
// load against a copy of its bytes, reported. Each case reports x_baseline, its time as a
// multiple of its baseline's measured in this process.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench/baseline_timing.h"
#include "game/flow/game_instance.h"
#include "game/flow/session_settings.h"
#include "game/foundation/scene_node.h"
#include "game/gameplay/chart_events.h"
#include "game/gameplay/gameplay_services.h"
#include "game/gameplay/play_timeline.h"
#include "game/gameplay/rhythm.h"
#include "game/module_data.h"
#include "tests/game/foundation/memory_game_files.h"
#include "tools/common/synthetic_charts.h"

namespace {

using namespace game;

constexpr int kRows = 5000;
constexpr size_t kShells = 100;

class BenchServices final : public GameplayServices {
 public:
  bool IsCurrentSongBitSet() override { return false; }
  void PostMessage(std::string_view, float, float) override {}
  void PlaySound(int32_t, bool, uint8_t, int32_t, float) override {}
  void LaunchShell(const Vector3&, const Vector3&, int32_t, uint32_t, ChartEvent&, uint8_t, float,
                   float) override {}
  void TickEffectCountdowns() override {}
  int32_t HasMusicReachedTime() override { return 0; }
  float MusicLengthSeconds() override { return 1.0e6f; }
  float MusicLoopLengthSeconds() override { return 1.0e6f; }
  float MusicLoopStartSeconds() override { return 0.0f; }
  bool LoadVector3ListPair(KeyframeTrack&, std::string_view, float, bool) override { return true; }
};

struct Fixture {
  Fixture() {
    md::LoadSynthetic();
    SetGameplayServices(&services);
    SessionSettings& s = Session();
    s.playerCount = 2;
    s.twoPlayerVariant = 0;
    s.onePlayerVariant = -1;
    s.angleDivisor = 15;
    s.shellSpeeds = {10.0f, 10.0f, 10.0f};
    std::vector<tools::SyntheticChartRow> rows = tools::SyntheticFullRows(kRows * 0.25, kRows, 0);
    for (auto& row : rows) row.launch = row.hit - 1.0;  // keep the second section's events
    chart = tools::SyntheticChartText("bench", 0.2, rows);
    files.Add("game:\\bench.txt", chart);
    LoadChart(timeline, "game:\\bench.txt");
    timeline.active = 1;
    for (size_t k = 0; k < kShells; ++k) {
      ChartEvent& e = *timeline.events[k * 7];
      ShellRecord& shell = shells.emplace_back();
      shell.lane = static_cast<uint8_t>(e.laneCode);
      shell.laneMask = static_cast<uint8_t>(e.laneMask);
      shell.chartEvent = &e;
    }
  }
  ~Fixture() { SetGameplayServices(nullptr); }

  BenchServices services;
  testing::MemoryGameFiles files;
  std::string chart;
  PlayTimeline timeline;
  std::vector<ShellRecord> shells;
};

using fwk::bench::Clock;
using fwk::bench::SecondsPerRun;
constexpr int kBaselineRuns = 200;

// One frame: this frame's lane input, every shell judged, the timeline stepped.
void PlayFrame(Fixture& f, float& t) {
  f.timeline.laneMasks = {0x5, 0xA};
  f.timeline.pressMasks = {0x5, 0xA};
  for (ShellRecord& shell : f.shells) {
    auto* e = static_cast<ChartEvent*>(shell.chartEvent);
    shell.hitState = 2;
    e->JudgePress(f.timeline.laneMasks[e->playerIndex == 1 ? 1 : 0], shell, e->hitTime);
  }
  f.timeline.Step(t);
  t = t + 1.0f / 60.0f;
  if (t > 1200.0f) t = 0.0f;
}

// The baseline: the same chain and shells walked, summing hit times.
void WalkChain(const Fixture& f) {
  float sum = 0.0f;
  for (const auto& e : f.timeline.events) sum += e->hitTime;
  for (const ShellRecord& shell : f.shells)
    sum += static_cast<ChartEvent*>(shell.chartEvent)->hitTime;
  benchmark::DoNotOptimize(sum);
}

void BM_GameplayFrame(benchmark::State& state) {
  Fixture f;
  const double baseline = SecondsPerRun([&] { WalkChain(f); }, kBaselineRuns);
  float t = 0.0f;
  double total = 0.0;
  for (auto _ : state) {
    const auto begin = Clock::now();
    PlayFrame(f, t);
    total += std::chrono::duration<double>(Clock::now() - begin).count();
  }
  state.counters["events"] = static_cast<double>(f.timeline.events.size());
  state.counters["x_baseline"] = total / static_cast<double>(state.iterations()) / baseline;
}
BENCHMARK(BM_GameplayFrame)->Unit(benchmark::kMicrosecond);

// The chart loaded again, against a copy of its bytes.
void BM_LoadChart(benchmark::State& state) {
  Fixture f;
  const double baseline = SecondsPerRun(
      [&] {
        std::string copy = f.chart;
        benchmark::DoNotOptimize(copy.data());
      },
      kBaselineRuns);
  double total = 0.0;
  for (auto _ : state) {
    const auto begin = Clock::now();
    LoadChart(f.timeline, "game:\\bench.txt");
    benchmark::DoNotOptimize(f.timeline.events.size());
    total += std::chrono::duration<double>(Clock::now() - begin).count();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(f.chart.size()));
  state.counters["x_baseline"] = total / static_cast<double>(state.iterations()) / baseline;
}
BENCHMARK(BM_LoadChart)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
