#include "runtime/audio/pass_pacer.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <ratio>

#include "runtime/kernel/host_thread.h"
#include "runtime/kernel/performance_counter.h"

namespace loom::audio {
namespace {

using PacerClock = std::chrono::steady_clock;
// One pass exactly (256 / 48000 s); deadlines are counted from a start in these units, so the
// rounding of a single pass to the clock's tick never adds up.
using PassPeriod = std::chrono::duration<int64_t, std::ratio<kFramesPerPass, kOutputSampleRate>>;

// A device plays on after a stall (a debugger, a suspended machine) at its rate; it does not make
// up for the time lost. Within this many passes the pacer catches up, beyond it the schedule
// starts again from now.
constexpr int64_t kPacerCatchUpPasses = 8;

}  // namespace

PassPacer::PassPacer(AudioSystem& source, Pacing pacing)
    : source_(source), pacing_(pacing), thread_([this] { Run(); }) {
  if (pacing_ == Pacing::kFrameStep) {
    {
      std::lock_guard lock(mutex_);
      first_step_ = kernel::FrameSteps();
      const uint32_t rate = kernel::FrameStepsPerSecond();
      passes_per_step_ = rate != 0 ? PassesPerStep(rate) : 0;
    }
    kernel::SetFrameStepFollower([this](uint64_t steps) { FollowSteps(steps); });
  }
}

PassPacer::~PassPacer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stop_requested_.notify_all();
  changed_.notify_all();
  // A step waiting for its passes returns now; none calls in after this.
  if (pacing_ == Pacing::kFrameStep) kernel::SetFrameStepFollower({});
  thread_.join();
}

uint64_t PassPacer::PassesPerStep(uint32_t stepsPerSecond) {
  const uint64_t perStep = uint64_t{stepsPerSecond} * kFramesPerPass;
  return std::max<uint64_t>(1, (kOutputSampleRate + perStep / 2) / perStep);
}

void PassPacer::FollowSteps(uint64_t steps) {
  std::unique_lock lock(mutex_);
  if (stopping_ || passes_per_step_ == 0) return;
  owed_ = (steps - first_step_) * passes_per_step_;
  changed_.notify_all();
  changed_.wait(lock, [this] { return stopping_ || rendered_ >= owed_; });
}

void PassPacer::Run() {
  kernel::host::SetCurrentThreadName("Audio pacer");
  if (pacing_ == Pacing::kFrameStep) {
    RunByFrameSteps();
    return;
  }
  std::array<float, kSamplesPerPass> pass;
  PacerClock::time_point start = PacerClock::now();
  int64_t passes = 0;
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    lock.unlock();
    {
      const ScopedDevicePass device;
      source_.RenderPass(PassBuffer(pass));
    }
    lock.lock();
    ++passes;
    PacerClock::time_point deadline =
        start + std::chrono::duration_cast<PacerClock::duration>(PassPeriod(passes));
    const PacerClock::time_point now = PacerClock::now();
    if (now - deadline > PassPeriod(kPacerCatchUpPasses)) {
      start = now;
      passes = 0;
      deadline = now;
    }
    stop_requested_.wait_until(lock, deadline, [this] { return stopping_; });
  }
}

void PassPacer::RunByFrameSteps() {
  std::array<float, kSamplesPerPass> pass;
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || rendered_ < owed_; });
    if (stopping_) return;
    lock.unlock();
    {
      const ScopedDevicePass device;
      source_.RenderPass(PassBuffer(pass));
    }
    lock.lock();
    ++rendered_;
    if (rendered_ >= owed_) changed_.notify_all();
  }
}

}  // namespace loom::audio
