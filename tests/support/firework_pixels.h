// tests/support/firework_pixels.h: how a check tells the fireworks in a frame. The synthetic
// scene holds no bright, saturated pixel; the firework palette does, and so does the song's HUD
// (its bars and buttons, all in the lower part of the frame).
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

// The same count over the top `rows` rows of a picture `width` pixels wide.
inline int64_t BrightSaturatedPixelsAbove(std::span<const uint8_t> rgba, uint32_t width,
                                          uint32_t rows) {
  const size_t bytes = std::min(rgba.size(), static_cast<size_t>(width) * rows * 4);
  return BrightSaturatedPixels(rgba.first(bytes));
}

}  // namespace fwk::test
