// runtime/gpu/swap_pacer.h: holds each swap back for the presentation interval, so a game
// that steps once per presented frame runs at the display's rate, as it does on the console.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace loom::gpu {

// Time as the pacer sees it; tests give their own so that pacing needs no real waiting.
class PaceClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  virtual ~PaceClock() = default;
  virtual TimePoint Now() = 0;
  // Returns no earlier than `deadline`.
  virtual void WaitUntil(TimePoint deadline) = 0;
};

// The steady clock; waits by sleeping the calling thread.
std::shared_ptr<PaceClock> SteadyPaceClock();

class SwapPacer {
 public:
  SwapPacer(std::chrono::nanoseconds period, std::shared_ptr<PaceClock> clock);

  // Drawing thread, at the end of a swap: returns no earlier than one period after the
  // previous swap returned. A frame that took longer waits for nothing, and the lost time is
  // not made up by later frames.
  void Pace();
  std::chrono::nanoseconds period() const { return period_; }

 private:
  std::chrono::nanoseconds period_;
  std::shared_ptr<PaceClock> clock_;
  std::optional<PaceClock::TimePoint> earliest_;
};

// Display refreshes a swap waits for: none for the immediate interval, one for the default.
uint32_t RefreshesPerSwap(uint32_t presentationInterval);

// Null when swaps need not wait (the immediate interval, or no usable refresh rate). A null
// clock is the steady clock.
std::unique_ptr<SwapPacer> MakeSwapPacer(uint32_t presentationInterval, float refreshRate,
                                         std::shared_ptr<PaceClock> clock);

}  // namespace loom::gpu
