// game/foundation/float_convert.h: the console's conversions of floating-point values: to 32-bit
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

// Truncated toward zero to 64 bits, saturating, NaN as the smallest value; callers that want
// unsigned 16 or 32 bits take the low bits, so -1 reads as all ones.
constexpr int64_t DoubleToInt64Saturated(double value) {
  if (value != value || value <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  if (value >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(value);
}

// A double narrowed to float as the console's processor rounds it; values beyond the float
// range become infinities rather than the undefined conversion C++ leaves them.
constexpr float DoubleToFloat(double value) {
  constexpr double kRoundsToInfinity = 3.4028235677973366e38;  // FLT_MAX plus half an ulp
  if (value >= kRoundsToInfinity) return std::numeric_limits<float>::infinity();
  if (value <= -kRoundsToInfinity) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

// std::nearbyint for floats without the library call the baseline processor needs for it:
// adding and then taking away 2^23 leaves no fraction bits, rounded in the current mode (toward
// minus 2^23 for negative values, so directed modes round the same way); the sign of a zero
// result is the value's, as the library gives it.
inline float NearbyIntFloat(float x) {
  constexpr float kNoFraction = 8388608.0f;
  if (!(std::fabs(x) < kNoFraction)) return x;  // already whole, infinite or not a number
  const float whole = x >= 0.0f ? (x + kNoFraction) - kNoFraction : (x - kNoFraction) + kNoFraction;
  return std::copysign(whole, x);
}

}  // namespace game
