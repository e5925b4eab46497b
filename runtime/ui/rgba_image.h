// runtime/ui: an image as the window layer passes it around: 8-bit RGBA, rows top first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace loom::ui {

struct RgbaImage {
  uint32_t width = 0;
  uint32_t height = 0;
  // width * height * 4 bytes, no padding between rows.
  std::vector<uint8_t> pixels;

  bool IsValid() const {
    return width != 0 && height != 0 &&
           pixels.size() == static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  }
  // The pixel at (x, y) as 0xRRGGBBAA; the caller keeps x and y inside the image.
  uint32_t PixelAt(uint32_t x, uint32_t y) const {
    const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
  }
};

}  // namespace loom::ui
