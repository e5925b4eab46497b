/*
 * Serves the game's clock from one of two sources: the steady clock, or a base count plus the
 * presented steps scaled to the same frequency. UseFixedFrameStep chooses the source,
 * AdvanceFrameStep moves the stepped count and then runs the follower under its mutex. The atomics
 * let any thread read the count while frames are presented.
 */
#include "runtime/kernel/performance_counter.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <utility>

namespace loom::kernel {
namespace {

using PerformanceClock = std::chrono::steady_clock;

std::atomic<bool> g_fixedStep{false};
// The count at UseFixedFrameStep: the fixed count goes on from the real one.
std::atomic<uint64_t> g_fixedBase{0};
std::atomic<uint64_t> g_steps{0};
std::atomic<uint32_t> g_stepsPerSecond{0};

// Never destroyed: a frame presented while the process exits finds them whole.
std::mutex& FollowerMutex() {
  static std::mutex* const mutex = new std::mutex;
  return *mutex;
}

std::function<void(uint64_t)>& Follower() {
  static std::function<void(uint64_t)>* const follower = new std::function<void(uint64_t)>;
  return *follower;
}

uint64_t SteadyCount() {
  return static_cast<uint64_t>(PerformanceClock::now().time_since_epoch().count());
}

}  // namespace

uint64_t QueryPerformanceCounter() {
  // With 60 steps a second and a frequency of 1,000,000,000, step 1 adds 16,666,666 and step 3
  // adds 50,000,000, where summing rounded steps would give 49,999,998.
  if (g_fixedStep.load(std::memory_order_acquire)) {
    // Counted from the first step, so the rounding of one step never adds up.
    return g_fixedBase.load(std::memory_order_relaxed) +
           g_steps.load(std::memory_order_acquire) * QueryPerformanceFrequency() /
               g_stepsPerSecond.load(std::memory_order_relaxed);
  }
  return SteadyCount();
}

uint64_t QueryPerformanceFrequency() {
  using Period = PerformanceClock::period;
  static_assert(Period::num == 1, "the counter ticks a whole fraction of a second");
  return static_cast<uint64_t>(Period::den);
}

void UseFixedFrameStep(uint32_t stepsPerSecond) {
  if (stepsPerSecond == 0) {
    // The rate keeps its old value, so a reader that has already seen the flag set does not divide
    // by zero.
    g_fixedStep.store(false, std::memory_order_release);
    g_steps.store(0, std::memory_order_relaxed);
    return;
  }
  g_stepsPerSecond.store(stepsPerSecond, std::memory_order_relaxed);
  g_fixedBase.store(SteadyCount(), std::memory_order_relaxed);
  g_steps.store(0, std::memory_order_relaxed);
  // Stored last with release order: a reader that sees the flag set also sees the rate, base and
  // step count written above.
  g_fixedStep.store(true, std::memory_order_release);
}

bool FixedFrameStep() { return g_fixedStep.load(std::memory_order_acquire); }

uint32_t FrameStepsPerSecond() {
  return FixedFrameStep() ? g_stepsPerSecond.load(std::memory_order_relaxed) : 0;
}

uint64_t FrameSteps() { return g_steps.load(std::memory_order_acquire); }

void AdvanceFrameStep() {
  if (!FixedFrameStep()) return;
  const uint64_t steps = g_steps.fetch_add(1, std::memory_order_acq_rel) + 1;
  // Held while the follower runs, which is why SetFrameStepFollower returns only when no call is
  // in progress. The mutex is not recursive, so a follower must not replace itself or advance a
  // step.
  std::lock_guard lock(FollowerMutex());
  if (Follower()) Follower()(steps);
}

void SetFrameStepFollower(std::function<void(uint64_t steps)> follower) {
  std::lock_guard lock(FollowerMutex());
  Follower() = std::move(follower);
}

}  // namespace loom::kernel
