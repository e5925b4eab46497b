#include "runtime/audio/pass_pacer.h"

#include <array>
#include <chrono>
#include <ratio>

#include "runtime/kernel/host_thread.h"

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

PassPacer::PassPacer(AudioSystem& source) : source_(source), thread_([this] { Run(); }) {}

PassPacer::~PassPacer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stop_requested_.notify_all();
  thread_.join();
}

void PassPacer::Run() {
  kernel::host::SetCurrentThreadName("Audio pacer");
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

}  // namespace loom::audio
