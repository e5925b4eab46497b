#include "runtime/kernel/performance_counter.h"

#include <chrono>

namespace loom::kernel {

using PerformanceClock = std::chrono::steady_clock;

uint64_t QueryPerformanceCounter() {
  return static_cast<uint64_t>(PerformanceClock::now().time_since_epoch().count());
}

uint64_t QueryPerformanceFrequency() {
  using Period = PerformanceClock::period;
  static_assert(Period::num == 1, "the counter ticks a whole fraction of a second");
  return static_cast<uint64_t>(Period::den);
}

}  // namespace loom::kernel
