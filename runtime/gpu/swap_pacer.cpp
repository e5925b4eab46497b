/*
 * Turns a presentation interval into a minimum time between swaps and sleeps out what is left of
 * it. MakeSwapPacer converts the interval to a number of refreshes and that to a period, so 2
 * refreshes at 60 Hz give 33333333 ns. Pace then carries the earliest next return time from one
 * call to the next, without a lock, so calls must not overlap.
 */
#include "runtime/gpu/swap_pacer.h"

#include <cmath>
#include <thread>

#include "runtime/gpu/d3d_constants.h"

namespace loom::gpu {
namespace {

class SteadyClock final : public PaceClock {
 public:
  TimePoint Now() override { return std::chrono::steady_clock::now(); }
  void WaitUntil(TimePoint deadline) override { std::this_thread::sleep_until(deadline); }
};

}  // namespace

std::shared_ptr<PaceClock> SteadyPaceClock() { return std::make_shared<SteadyClock>(); }

SwapPacer::SwapPacer(std::chrono::nanoseconds period, std::shared_ptr<PaceClock> clock)
    : period_(period), clock_(clock ? std::move(clock) : SteadyPaceClock()) {}

void SwapPacer::Pace() {
  if (earliest_ && clock_->Now() < *earliest_) {
    clock_->WaitUntil(*earliest_);
  }
  // Counted from a fresh reading after any wait, not from the old deadline, so a late frame leaves
  // no debt for later ones to run off.
  earliest_ = clock_->Now() + period_;
}

uint32_t RefreshesPerSwap(uint32_t presentationInterval) {
  if ((presentationInterval & kPresentIntervalImmediate) != 0) {
    return 0;
  }
  return presentationInterval >= 1 && presentationInterval <= kPresentIntervalFour
             ? presentationInterval
             : 1;
}

std::unique_ptr<SwapPacer> MakeSwapPacer(uint32_t presentationInterval, float refreshRate,
                                         std::shared_ptr<PaceClock> clock) {
  const uint32_t refreshes = RefreshesPerSwap(presentationInterval);
  if (refreshes == 0 || !std::isfinite(refreshRate) || refreshRate <= 0.0f) {
    return nullptr;
  }
  const auto period = std::chrono::nanoseconds(
      static_cast<int64_t>(std::llround(1e9 * refreshes / static_cast<double>(refreshRate))));
  return std::make_unique<SwapPacer>(period, std::move(clock));
}

}  // namespace loom::gpu
