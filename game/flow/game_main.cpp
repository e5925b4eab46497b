/*
 * Runs the game's main thread from display set-up to the endless frame loop. StartGame hands the
 * heavy set-up to the start-up job and keeps presenting loading frames while it runs, so two
 * threads are at work until the job's state changes. The one-time maps are rendered after that,
 * and the job record is polled before the first turn of the loop.
 */
#include "game/flow/game_main.h"

#include <utility>

#include "game/flow/flow_neighbours.h"
#include "game/flow/frame_tick.h"
#include "game/flow/game_instance.h"
#include "game/foundation/disc_error.h"
#include "game/foundation/display_targets.h"
#include "game/module_data.h"
#include "runtime/gpu/d3d_api.h"
#include "runtime/kernel/crt.h"
#include "runtime/kernel/system_api.h"
#include "runtime/logging/logging.h"

namespace game {
namespace {

FrameLoopObserver g_frameLoopObserver;
uint64_t g_frameLoopFrames = 0;

// Render target 0 is the display target, with no depth-stencil surface.
void BindDisplayTarget() {
  DisplayTargets& display = Display();
  loom::gpu::D3DDevice_SetRenderTarget(display.device, 0, display.displayTarget);
  loom::gpu::D3DDevice_SetDepthStencilSurface(display.device, nullptr);
}

}  // namespace

void SetFrameLoopObserver(FrameLoopObserver observer) { g_frameLoopObserver = std::move(observer); }

void StartGame() {
  FlowNeighbours& n = Neighbours();
  GameInstance& game = Game();
  MainThreadId() = loom::kernel::GetCurrentThreadId();
  // The device the display set-up makes is the one every game loader and draw takes.
  n.InitDisplay();
  BindDisplayTarget();
  n.InitUI(Display().device);
  // The display and the UI must be ready before this, because the loading frames draw with them
  // while the job runs.
  if (!game.initJob.Start(kRunInitJobAddress, 0)) ReportDiscError(md::Data().kStartupJobError);
  BindDisplayTarget();

  uint64_t loadingFrames = 0;
  // The job's state is read afresh before every frame; it becomes 2 once, after the job's work
  // is complete.
  while (game.initJob.state() == BackgroundJob::kRunning) {
    PresentLoadingFrame();
    ++loadingFrames;
  }
  LOOM_LOG_INFO("game", "Start-up finished after {} loading frames", loadingFrames);
  n.RenderShadowMap();
  n.RenderLightsMap();
  game.initJob.Poll();
  n.PostScreenMessage(md::Data().kFirstScreenMessage, 0.0f, 0.0f);
  LOOM_LOG_INFO("game", "Frame loop started");
}

void RunFrameLoopTurn() {
  GameFrameTick(Game());
  Neighbours().RenderFrame();
  ++g_frameLoopFrames;
  if (g_frameLoopObserver) g_frameLoopObserver(g_frameLoopFrames);
}

void GameMain(int32_t argc, uint32_t argv) {
  (void)argc;
  (void)argv;
  StartGame();
  for (;;) RunFrameLoopTurn();
}

uint32_t RunInitJob(uint32_t argument) {
  (void)argument;
  Neighbours().InitRenderer();
  // The seed is set before the subsystems are created, so a random step taken during their
  // creation already starts from it.
  RandomSeed() = static_cast<uint32_t>(loom::kernel::crt::rand());
  CreateSubsystems(Game());
  return 1;
}

bool StartupJobRunning() {
  const BackgroundJob& job = Game().initJob;
  // Tests against idle rather than running, so a job that has finished but has not been polled
  // still counts. The function address keeps another job in the same record from being taken for
  // the start-up job.
  return job.state() != BackgroundJob::kIdle && job.function() == kRunInitJobAddress;
}

void PresentLoadingFrame() {
  FlowNeighbours& n = Neighbours();
  n.UIFrame();
  n.FlushUIDrawList();
  PresentDisplayFrame(Display());
}

}  // namespace game
