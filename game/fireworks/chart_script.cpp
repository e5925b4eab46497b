/*
 * Parses a text of shell lines into a script and plays it frame by frame over the particle
 * system's coordinator and job threads. PlayChartScript first puts its own ring, batch and
 * timeline in place of the game's globals, then gives RunHeadlessFireworks an update callback that
 * moves the shells and launches the due ones, which queues spawn commands in the ring.
 * RunHeadlessFireworks queues the frame command behind them and steps through the event
 * hand-shake, so each frame's output is read between the output-ready and render-done events. The
 * globals and chart tuning are put back at the end.
 */
#include "game/fireworks/chart_script.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "game/fireworks/effect_builders.h"
#include "game/fireworks/effect_ring.h"
#include "game/fireworks/firework_tiers.h"
#include "game/fireworks/particle_system.h"
#include "game/fireworks/point_sprite_batch.h"
#include "game/fireworks/shells.h"
#include "game/fireworks/spawn_effect.h"
#include "game/flow/frame_sync.h"
#include "game/flow/game_instance.h"
#include "game/foundation/scene_list.h"
#include "game/gameplay/chart_tuning.h"
#include "game/gameplay/play_timeline.h"
#include "game/gameplay/rhythm.h"
#include "runtime/kernel/system_api.h"

namespace game {
namespace {

namespace kernel = loom::kernel;

constexpr int32_t kScriptShellCapacity = 4096;
// Each wait gives up after 60 seconds, so a hand-shake event that is not signalled ends the frame
// loop instead of blocking it for good.
constexpr uint32_t kHandshakeTimeoutMs = 60000;

// Reads every field of a line; false when one is missing, malformed or followed by more.
template <typename... T>
bool ReadFields(std::istringstream& in, T&... fields) {
  (in >> ... >> fields);
  // A failed extraction leaves the stream failed and the later ones do nothing, so one test after
  // the fold covers every field.
  if (in.fail()) return false;
  std::string rest;
  return !(in >> rest);
}

// One chart event of the script: launches its shell once, and at the shell's end asks for its
// firework with the aftermath and the tier update, as a chart event's end handling does.
class ScriptLauncher final : public SceneLauncher {
 public:
  ScriptLauncher(const ChartScriptShell& shell, float window) : shell_(shell), window_(window) {
    cueTime = shell.launch + shell.flight;
  }

  void OnLanePress(uint32_t, ShellRecord&, float) override {}
  void OnShellExpired(ShellRecord& shell) override {
    SpawnEffect(static_cast<PointSprite*>(&shell), shell_.kind, shell_.colour, nullptr, 0, 1.0f,
                shell_.intensity, true, true);
  }

  // The launch step: once, in the first step past the launch time.
  void Step(float time) {
    // The comparison is strict: a shell with launch 0 is not due in frame 0, whose time is 0, and
    // goes up in frame 1.
    if (launched_ || !(time > shell_.launch)) return;
    launched_ = true;
    // The life runs half the hit window past the cue: launch 1.0, flight 1.5 and window 0.2 give a
    // cue at 2.5 and a life of 1.6, so the shell ends at 2.6.
    LaunchShell(shell_.start, shell_.end, shell_.lane, LaneBit(static_cast<uint8_t>(shell_.lane)),
                this, shell_.flags, shell_.flight, shell_.flight + 0.5f * window_);
  }

 private:
  ChartScriptShell shell_;
  float window_;
  bool launched_ = false;
};

// Swaps the fireworks' globals for a run's own objects and puts them back afterwards.
class RunScope {
 public:
  RunScope(RingBuffer* ring, PointSpriteBatch* batch, PlayTimeline* timeline)
      : ring_(EffectRing()), batch_(PointSpriteBatchRef()), camera_(Game().viewMatrix) {
    Game().viewMatrix = Matrix::Identity();  // the run's camera, as its frame views say
    EffectRing() = ring;
    PointSpriteBatchRef() = batch;
    // Parks the game's own timeline in the member, which leaves the global pointer empty for the
    // run's timeline.
    timeline_.swap(Game().playTimeline);
    Game().playTimeline.reset(timeline);
  }
  ~RunScope() {
    // The run's timeline is a local of the caller that the unique_ptr only borrows. It must be
    // released before the swap, or timeline_ would delete it when this scope is destroyed.
    Game().playTimeline.release();
    Game().playTimeline.swap(timeline_);
    EffectRing() = ring_;
    PointSpriteBatchRef() = batch_;
    Game().viewMatrix = camera_;
  }
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;

 private:
  RingBuffer* ring_;
  PointSpriteBatch* batch_;
  Matrix camera_;
  std::unique_ptr<PlayTimeline> timeline_;
};

// False on a timeout as well as on any other result that is not a signalled event.
bool Wait(FrameSyncEventTable& events, int event) {
  return kernel::WaitForSingleObject(events[static_cast<size_t>(event)].get(),
                                     kHandshakeTimeoutMs) == kernel::kWaitObject0;
}

void Signal(FrameSyncEventTable& events, int event) {
  kernel::SetEvent(events[static_cast<size_t>(event)].get());
}

}  // namespace

std::optional<ChartScript> ParseChartScript(std::string_view text, ChartScriptError* error) {
  ChartScript script;
  std::istringstream lines{std::string(text)};
  std::string line;
  int number = 0;
  auto fail = [&](const std::string& message) -> std::optional<ChartScript> {
    if (error != nullptr) *error = {number, message};
    return std::nullopt;
  };
  while (std::getline(lines, line)) {
    ++number;
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream in(line);
    std::string first;
    if (!(in >> first)) continue;
    if (first == "header") {
      // A header counts for the whole script wherever it stands, since shells keep no copy of its
      // values; a later header replaces an earlier one.
      if (!ReadFields(in, script.tempo, script.offset, script.window)) {
        return fail("a header line is: header tempo offset window");
      }
      continue;
    }
    // `in` has already consumed the launch time as `first`, so the shell's fields are read from a
    // fresh stream over the whole line.
    std::istringstream shellLine(line);
    ChartScriptShell s;
    if (!ReadFields(shellLine, s.launch, s.flight, s.kind, s.colour, s.lane, s.flags, s.start.x,
                    s.start.y, s.start.z, s.end.x, s.end.y, s.end.z, s.intensity)) {
      return fail(
          "a shell line is: launch flight kind colour lane flags sx sy sz ex ey ez intensity");
    }
    // Writing the flight test as a negated comparison turns away NaN along with 0 and negative
    // values.
    if (!std::isfinite(s.launch) || !(s.flight > 0.0f) || !std::isfinite(s.flight)) {
      return fail("launch and flight times must be finite, the flight above 0");
    }
    if (s.launch < 0.0f) return fail("a launch time is not before the start (0)");
    if (s.kind < 0 || s.kind > kShellRestartKind) {
      return fail("a kind is 0 to " + std::to_string(kShellRestartKind));
    }
    // A lane without a slot in the scene would launch a shell no press can reach.
    if (s.lane > 255 || LaneBit(static_cast<uint8_t>(s.lane)) == 0) {
      // The range test comes before the cast because 256 would wrap to lane 0 and pass.
      return fail("a lane is 0, 2, 4 or 6");
    }
    script.shells.push_back(s);
  }
  return script;
}

void RunHeadlessFireworks(ParticleSystem& system, RingBuffer& ring, int frames, float fps,
                          int workers, const std::function<Matrix(int, float)>& update,
                          const std::function<void(const ChartScriptFrame&)>& onFrame) {
  workers = std::clamp(workers, 1, 4);
  FrameSyncEventTable events;
  for (auto& event : events) event = kernel::CreateEvent(false, false);
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  // The threads capture this function's locals by reference, so they have to be joined before it
  // returns.
  threads.emplace_back([&] { RunFireworksCoordinator(system, ring, events, stop); });
  // Jobs 0 to workers - 1 get a thread each and the frame loop below runs the rest itself: with 2
  // workers, jobs 2 and 3 run on the calling thread.
  for (int job = 0; job < workers; ++job) {
    threads.emplace_back([&, job] { RunParticleJob(system, job, events, stop); });
  }

  const ResetCommand reset{0.0f, SelectLevelValue()};
  RingBufferPush(ring, kEffectCmdReset, &reset, sizeof reset);

  for (int frame = 0; frame < frames; ++frame) {
    // Dividing the frame number keeps rounding errors from adding up: frame 90 at 60 fps is 1.5 s.
    const float time = static_cast<float>(frame) / fps;
    // Everything the frame's update pushes is queued before the frame command, so the
    // coordinator's first drain sees it whatever the threads' timing.
    FrameView view;
    view.view = update(frame, time);
    view.time = time;
    RingBufferPush(ring, kEffectCmdFrame, &view, sizeof view);
    Signal(events, kCommandsQueuedEvent);
    for (int job = workers; job < 4; ++job) {
      // This leaves only the job loop; the wait for the output below then decides whether the run
      // goes on.
      if (!Wait(events, kJobStartEvents[static_cast<size_t>(job)])) break;
      ParticleWorkerStep(system, kParticleJobs[static_cast<size_t>(job)].first,
                         kParticleJobs[static_cast<size_t>(job)].stride);
      Signal(events, kJobDoneEvents[static_cast<size_t>(job)]);
    }
    if (!Wait(events, kOutputReadyEvent)) break;
    ChartScriptFrame out;
    out.frame = frame;
    out.vertices = system.GetVertexCount();
    out.live = out.vertices / 4;
    out.data = system.GetVertexData();
    if (onFrame) onFrame(out);
    // Signalled only after onFrame has returned, because the vertex data belongs to the callback
    // until then.
    Signal(events, kRenderDoneEvent);
    if (!Wait(events, kFrameDoneEvent)) break;
  }

  // The flag is set before the events, so that a thread woken by them finds it set. All job events
  // are signalled because a worker may be waiting on its own.
  stop = true;
  Signal(events, kCommandsQueuedEvent);
  for (int event : kJobStartEvents) Signal(events, event);
  for (std::thread& thread : threads) thread.join();
}

ChartScriptSummary PlayChartScript(const ChartScript& script, int frames, float fps, int workers,
                                   const std::function<void(const ChartScriptFrame&)>& onFrame) {
  ChartScriptSummary summary;

  auto ring = std::make_unique<RingBuffer>();
  auto system = std::make_unique<ParticleSystem>();
  system->Init();
  PointSpriteBatch batch;
  batch.Init(kScriptShellCapacity);
  SceneList list;
  PlayTimeline timeline;
  timeline.active = 1;
  timeline.sceneList = &list;
  // Declared after the ring, batch and timeline, so it is destroyed before them and the globals
  // never point at dead objects.
  RunScope scope(ring.get(), &batch, &timeline);

  ChartTuning& chart = CurrentChartTuning();
  const ChartTuning savedChart = chart;
  chart.tempo = script.tempo;
  chart.timeOffset = script.offset;
  chart.windowSize = script.window;
  std::vector<std::unique_ptr<ScriptLauncher>> launchers;
  for (const ChartScriptShell& shell : script.shells) {
    launchers.push_back(std::make_unique<ScriptLauncher>(shell, script.window));
  }

  SceneFrame sceneFrame;
  const auto update = [&](int, float time) {
    // Effect builders read the loop time, for instance for the spin of a picture, so it is set
    // before any of them can run.
    Game().loopTime = time;
    // The frame's game update: shells fly and end (their fireworks are pushed), the nodes move
    // them, and the due shells launch.
    const uint32_t before = SpawnCommandsPushed();
    batch.UpdatePointSpriteObjects(time);
    sceneFrame.musicTime = time;
    list.UpdateAll(sceneFrame);
    for (auto& launcher : launchers) launcher->Step(time);
    // The counter is not reset per run, so only its growth within this update is added.
    summary.spawns += SpawnCommandsPushed() - before;
    return Matrix::Identity();
  };
  RunHeadlessFireworks(*system, *ring, frames, fps, workers, update,
                       [&](const ChartScriptFrame& frame) {
                         ChartScriptFrame out = frame;
                         out.shells = batch.count;
                         summary.peakLive = std::max(summary.peakLive, out.live);
                         if (onFrame) onFrame(out);
                       });
  // The scene nodes go while the launchers, the batch and the run's globals are still in place.
  list.DeleteAll();
  chart = savedChart;
  return summary;
}

// Fills the output slot after the current one, so the published slot is not overwritten, and
// publishes only when the copy is complete. 25 live particles copy 100 vertices.
void PublishChartScriptFrame(const ChartScriptFrame& frame, ParticleSystem& into) {
  const uint32_t next = (into.outputIndex.load() + 1) % kParticleOutputCount;
  std::copy_n(frame.data, size_t{frame.live} * 4, into.vertexData[next]);
  into.liveCount = frame.live;
  into.PublishOutput();
}

uint32_t PlayChartScriptTo(const ChartScript& script, int frame, float fps, int workers,
                           ParticleSystem& into) {
  uint32_t live = 0;
  // Frames count from 0, so reaching frame 10 takes 11 frames. The copy happens inside the
  // callback, the only time the data is valid.
  PlayChartScript(script, frame + 1, fps, workers, [&](const ChartScriptFrame& f) {
    if (f.frame != frame) return;
    live = f.live;
    PublishChartScriptFrame(f, into);
  });
  return live;
}

}  // namespace game
