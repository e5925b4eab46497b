// runtime/image: pictures in memory and in files. The one picture type every layer passes
// around: 8-bit RGBA, the top row first (row 0 of a render target is the top of the picture).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace loom::image {

struct RgbaImage {
  uint32_t width = 0;
  uint32_t height = 0;
  // width * height * 4 bytes, R G B A, no padding between rows.
  std::vector<uint8_t> rgba;

  bool empty() const { return rgba.empty(); }
  bool IsValid() const {
    return width != 0 && height != 0 &&
           rgba.size() == static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  }
  // The pixel at (x, y) as 0xRRGGBBAA; 0 outside the picture.
  uint32_t RgbaAt(uint32_t x, uint32_t y) const {
    const uint8_t* p = At(x, y);
    return p == nullptr
               ? 0
               : (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
  }
  // The pixel at (x, y) as 0xAARRGGBB, the console's colour order; 0 outside the picture.
  uint32_t ArgbAt(uint32_t x, uint32_t y) const {
    const uint8_t* p = At(x, y);
    return p == nullptr
               ? 0
               : (uint32_t{p[3]} << 24) | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
  }

 private:
  const uint8_t* At(uint32_t x, uint32_t y) const {
    const size_t offset = (static_cast<size_t>(y) * width + x) * 4;
    return x < width && y < height && offset + 4 <= rgba.size() ? &rgba[offset] : nullptr;
  }
};

}  // namespace loom::image
