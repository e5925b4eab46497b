/*
 * Expands 16-byte blocks of 4 by 4 texels into RGBA8. DecodeBlocks walks the blocks row by row,
 * decodes the alpha from the first 8 bytes by layout and the colour from the last 8 the same way
 * for both, then writes out the texels that fall inside the image. The input must hold every
 * block, counting partly covered ones at the edges.
 */
#include "runtime/gpu/texture_decode.h"

#include <cstring>

namespace loom::gpu {
namespace {

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

void Expand565(uint16_t c, uint8_t out[3]) {
  const uint32_t r = (c >> 11) & 0x1F;
  const uint32_t g = (c >> 5) & 0x3F;
  const uint32_t b = c & 0x1F;
  // The top bits are repeated at the bottom so the full range is reached: 31 becomes 255 and 16
  // becomes 132.
  out[0] = static_cast<uint8_t>((r << 3) | (r >> 2));
  out[1] = static_cast<uint8_t>((g << 2) | (g >> 4));
  out[2] = static_cast<uint8_t>((b << 3) | (b >> 2));
}

// The colour half of a block: four colours, two of them a third of the way between.
void DecodeColourBlock(const uint8_t* block, uint8_t rgb[16][3]) {
  uint8_t palette[4][3];
  Expand565(Le16(block), palette[0]);
  Expand565(Le16(block + 2), palette[1]);
  for (int ch = 0; ch < 3; ++ch) {
    palette[2][ch] = static_cast<uint8_t>((2 * palette[0][ch] + palette[1][ch]) / 3);
    palette[3][ch] = static_cast<uint8_t>((palette[0][ch] + 2 * palette[1][ch]) / 3);
  }
  uint32_t bits;
  std::memcpy(&bits, block + 4, 4);
  for (int i = 0; i < 16; ++i) {
    // Texel i takes bits 2i and 2i+1, starting at the top left and going along each row.
    std::memcpy(rgb[i], palette[(bits >> (2 * i)) & 3], 3);
  }
}

void DecodeAlphaDxt5(const uint8_t* block, uint8_t alpha[16]) {
  uint8_t a[8];
  a[0] = block[0];
  a[1] = block[1];
  // The order of the two end values picks the mode. With 200 and 60 there are six steps between,
  // the first (6 * 200 + 60) / 7 = 180; with 60 and 200 there are four, the first (4 * 60 + 200) /
  // 5 = 88, and the last two entries are fixed at 0 and 255.
  if (a[0] > a[1]) {
    for (int i = 1; i < 7; ++i) {
      a[i + 1] = static_cast<uint8_t>(((7 - i) * a[0] + i * a[1]) / 7);
    }
  } else {
    for (int i = 1; i < 5; ++i) {
      a[i + 1] = static_cast<uint8_t>(((5 - i) * a[0] + i * a[1]) / 5);
    }
    a[6] = 0;
    a[7] = 255;
  }
  // Sixteen 3-bit indices fill 48 bits and some cross a byte, as texel 5 does with bits 15 to 17,
  // so they are joined into one number first.
  uint64_t bits = 0;
  for (int i = 0; i < 6; ++i) {
    bits |= uint64_t{block[2 + i]} << (8 * i);
  }
  for (int i = 0; i < 16; ++i) {
    alpha[i] = a[(bits >> (3 * i)) & 7];
  }
}

void DecodeAlphaDxt3(const uint8_t* block, uint8_t alpha[16]) {
  for (int i = 0; i < 16; ++i) {
    const uint8_t nibble = (block[i / 2] >> ((i & 1) * 4)) & 0xF;
    // Multiplying by 17 spreads 0 to 15 evenly over 0 to 255; 8 becomes 136.
    alpha[i] = static_cast<uint8_t>(nibble * 17);
  }
}

}  // namespace

std::vector<uint8_t> DecodeBlocks(TexelLayout layout, const uint8_t* blocks, uint32_t width,
                                  uint32_t height) {
  std::vector<uint8_t> out(size_t{width} * height * 4);
  // Rounded up: a width of 5 takes 2 blocks, and the texels past the edge are dropped below.
  const uint32_t bw = (width + 3) / 4;
  const uint32_t bh = (height + 3) / 4;
  for (uint32_t by = 0; by < bh; ++by) {
    for (uint32_t bx = 0; bx < bw; ++bx) {
      const uint8_t* block = blocks + (size_t{by} * bw + bx) * 16;
      uint8_t alpha[16];
      uint8_t rgb[16][3];
      // Any layout other than DXT5 is read as DXT3, so the caller must pass one of the two.
      if (layout == TexelLayout::kDXT5) {
        DecodeAlphaDxt5(block, alpha);
      } else {
        DecodeAlphaDxt3(block, alpha);
      }
      DecodeColourBlock(block + 8, rgb);
      for (uint32_t i = 0; i < 16; ++i) {
        const uint32_t x = bx * 4 + i % 4;
        const uint32_t y = by * 4 + i / 4;
        if (x >= width || y >= height) {
          continue;
        }
        uint8_t* p = &out[(size_t{y} * width + x) * 4];
        p[0] = rgb[i][0];
        p[1] = rgb[i][1];
        p[2] = rgb[i][2];
        p[3] = alpha[i];
      }
    }
  }
  return out;
}

}  // namespace loom::gpu
