// The console's performance counter: a steady 64-bit count and its rate per second. The game
// measures frame and music time as (count - stamp) / frequency, so the count never goes back.
#pragma once

#include <cstdint>

namespace loom::kernel {

uint64_t QueryPerformanceCounter();
uint64_t QueryPerformanceFrequency();

}  // namespace loom::kernel
