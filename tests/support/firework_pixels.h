// tests/support/firework_pixels.h: how a check tells the fireworks in a frame. The synthetic
// scene and the UI hold no bright, saturated pixel; the firework palette does.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

namespace fwk::test {

inline constexpr uint32_t kBrightLevel = 215;
inline constexpr uint32_t kSaturationSpan = 100;

// Pixels (RGBA) with a channel at least kBrightLevel and the channels at least kSaturationSpan
// apart.
inline int64_t BrightSaturatedPixels(std::span<const uint8_t> rgba) {
  int64_t n = 0;
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    const uint8_t* p = &rgba[i];
    const uint32_t high = std::max({p[0], p[1], p[2]});
    const uint32_t low = std::min({p[0], p[1], p[2]});
    if (high >= kBrightLevel && high - low >= kSaturationSpan) ++n;
  }
  return n;
}

}  // namespace fwk::test
