// game/foundation/float_convert.h: the console's conversion of floating-point values to 32-bit
// integers with truncation, which the game relies on for out-of-range values: a NaN gives
// 0x80000000 and values beyond the range saturate to its ends. Floats widen to double exactly,
// so one function serves both.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace game {

constexpr int32_t FloatToInt32Saturated(double value) {
  if (value != value) return std::numeric_limits<int32_t>::min();
  if (value >= 2147483648.0) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

}  // namespace game
