#include "game/fireworks/effect_objects.h"
#include "game/fireworks/effect_ring.h"
#include "game/fireworks/particle_system.h"
#include "game/flow/frame_sync.h"
#include "game/foundation/not_built_yet.h"
#include "runtime/kernel/system_api.h"

namespace game {
namespace {

constexpr std::string_view kFireworks = "fireworks";

void PinCurrentThread(uint32_t hardwareThread) {
  loom::kernel::XSetThreadProcessor(loom::kernel::XThread::GetCurrentThread(), hardwareThread);
}

void Wait(int event) {
  loom::kernel::WaitForSingleObject(FrameSyncEvents()[event].get(), loom::kernel::kInfinite);
}

void Signal(int event) { loom::kernel::SetEvent(FrameSyncEvents()[event].get()); }

// A particle job: the hand-shake with an empty worker step.
[[noreturn]] void RunParticleJob(uint32_t hardwareThread, int job) {
  PinCurrentThread(hardwareThread);
  for (;;) {
    Wait(kJobStartEvents[job]);
    Signal(kJobDoneEvents[job]);
  }
}

}  // namespace

void ParticleSystem::Init() { NotBuiltYet(kFireworks, "ParticleSystem::Init"); }

// The coordinator's hand-shake with empty steps: no commands are dispatched, nothing is
// published or simulated, but every partner is answered in its order, so the frame loop runs.
// It pins itself through its own thread rather than the handle the start-up job stores after
// the thread has started.
uint32_t FireworksCoordinatorThread() {
  NotBuiltYet(kFireworks, "FireworksCoordinatorThread");
  PinCurrentThread(1);
  for (;;) {
    Wait(kCommandsQueuedEvent);
    for (int event : kJobStartEvents) Signal(event);
    for (int event : kJobDoneEvents) Wait(event);
    Signal(kOutputReadyEvent);
    Wait(kRenderDoneEvent);
    Signal(kFrameDoneEvent);
  }
}

uint32_t ParticleJobThreadHw1() { RunParticleJob(1, 0); }
uint32_t ParticleJobThreadHw2() { RunParticleJob(2, 1); }
uint32_t ParticleJobThreadHw3() { RunParticleJob(3, 2); }
uint32_t ParticleJobThreadHw5() { RunParticleJob(5, 3); }

uint32_t RingBufferPush(RingBuffer&, uint32_t, const void*, uint32_t) {
  NotBuiltYet(kFireworks, "RingBufferPush");
  return 0;
}

PointSpriteBatch* PointSpriteBatch::Init(int32_t) {
  NotBuiltYet(kFireworks, "PointSpriteBatch::Init");
  return this;
}

int32_t PointSpriteBatch::Create() {
  NotBuiltYet(kFireworks, "PointSpriteBatch::Create");
  return 0;
}

TimedSystem::TimedSystem(uint32_t) { NotBuiltYet(kFireworks, "TimedSystem::TimedSystem"); }

void StepTimedSystem(TimedSystem&, float) { NotBuiltYet(kFireworks, "StepTimedSystem"); }

float SelectLevelValue() {
  NotBuiltYet(kFireworks, "SelectLevelValue");
  return 0.0f;
}

void VisualiserStart(GameInstance&) { NotBuiltYet(kFireworks, "VisualiserStart"); }
void VisualiserUpdate(GameInstance&) { NotBuiltYet(kFireworks, "VisualiserUpdate"); }
void BuildSpectrumMesh(const float*) { NotBuiltYet(kFireworks, "BuildSpectrumMesh"); }

}  // namespace game
