// The coordinator and the four particle jobs: one pass per frame, paced by the frame-sync
// events, so every frame sees one drain, one set of quads, one publication and one step.
#include <atomic>

#include "game/fireworks/particle_system.h"
#include "game/flow/game_instance.h"
#include "runtime/kernel/host_thread.h"
#include "runtime/kernel/system_api.h"

namespace game {
namespace {

// Below six allowed processors the runtime's modulo mapping would stack three jobs on one
// core; the host scheduler spreads them better unpinned.
void PinCurrentThread(uint32_t hardwareThread) {
  if (loom::kernel::host::AllowedProcessors().size() < 6) return;
  loom::kernel::XSetThreadProcessor(loom::kernel::XThread::GetCurrentThread(), hardwareThread);
}

void Wait(FrameSyncEventTable& events, int event) {
  loom::kernel::WaitForSingleObject(events[event].get(), loom::kernel::kInfinite);
}

void Signal(FrameSyncEventTable& events, int event) { loom::kernel::SetEvent(events[event].get()); }

void Drain(RingBuffer& ring, ParticleSystem& system) {
  while (DispatchEffectCommand(ring, system) != 0) {
  }
}

// The game never stops its fireworks threads.
const std::atomic<bool> g_neverStop{false};

}  // namespace

void RunCoordinatorPass(ParticleSystem& system, RingBuffer& ring, FrameSyncEventTable& events) {
  Drain(ring, system);
  for (int event : kJobStartEvents) Signal(events, event);
  for (int event : kJobDoneEvents) Wait(events, event);
  system.PublishOutput();
  Signal(events, kOutputReadyEvent);
  Wait(events, kRenderDoneEvent);
  Drain(ring, system);
  system.Step();
  Signal(events, kFrameDoneEvent);
}

void RunFireworksCoordinator(ParticleSystem& system, RingBuffer& ring, FrameSyncEventTable& events,
                             const std::atomic<bool>& stop) {
  for (;;) {
    Wait(events, kCommandsQueuedEvent);
    if (stop.load(std::memory_order_acquire)) return;
    RunCoordinatorPass(system, ring, events);
  }
}

void RunParticleJob(ParticleSystem& system, int job, FrameSyncEventTable& events,
                    const std::atomic<bool>& stop) {
  const ParticleJob& share = kParticleJobs[job];
  for (;;) {
    Wait(events, kJobStartEvents[job]);
    if (stop.load(std::memory_order_acquire)) return;
    ParticleWorkerStep(system, share.first, share.stride);
    Signal(events, kJobDoneEvents[job]);
  }
}

uint32_t FireworksCoordinatorMain(GameInstance& game) {
  // The coordinator pins itself through its own thread, not through the handle the start-up
  // job stores after the thread has started.
  PinCurrentThread(1);
  RunFireworksCoordinator(*game.particleSystem, game.effectRing, FrameSyncEvents(), g_neverStop);
  return 0;
}

uint32_t FireworksCoordinatorThread() { return FireworksCoordinatorMain(Game()); }

namespace {

uint32_t RunJobThread(int job) {
  PinCurrentThread(kParticleJobs[job].hardwareThread);
  RunParticleJob(*Game().particleSystem, job, FrameSyncEvents(), g_neverStop);
  return 0;
}

}  // namespace

uint32_t ParticleJobThreadHw1() { return RunJobThread(0); }
uint32_t ParticleJobThreadHw2() { return RunJobThread(1); }
uint32_t ParticleJobThreadHw3() { return RunJobThread(2); }
uint32_t ParticleJobThreadHw5() { return RunJobThread(3); }

}  // namespace game
