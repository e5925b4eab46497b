// A pacing clock the test moves: waiting jumps straight to the deadline, so paced swaps need
// no real time.
#pragma once

#include <chrono>
#include <vector>

#include "runtime/gpu/swap_pacer.h"

namespace loom::gpu::testing {

class ManualClock final : public PaceClock {
 public:
  TimePoint Now() override { return now_; }
  void WaitUntil(TimePoint deadline) override {
    waits.push_back(deadline - start_);
    if (deadline > now_) {
      now_ = deadline;
    }
  }
  void Advance(std::chrono::nanoseconds by) { now_ += by; }
  std::chrono::nanoseconds Elapsed() const { return now_ - start_; }

  std::vector<std::chrono::nanoseconds> waits;  // deadlines waited for, from the start

 private:
  TimePoint start_ = TimePoint() + std::chrono::hours(1);
  TimePoint now_ = start_;
};

}  // namespace loom::gpu::testing
