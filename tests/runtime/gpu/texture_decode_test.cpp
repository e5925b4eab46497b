// Block-compressed levels decoded on the CPU, against blocks worked out by hand.
#include "runtime/gpu/texture_decode.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace loom::gpu {
namespace {

using Texel = std::array<uint8_t, 4>;

Texel At(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t x, uint32_t y) {
  const uint8_t* p = &rgba[(size_t{y} * width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

// The colour half of every block below: the two end colours little-endian, then the 2-bit
// indices, texel 0 in the lowest bits of the first byte. The rows pick 0 1 2 3, 3 2 1 0, all 0
// and all 1.
constexpr uint8_t kIndexRows[4] = {0xE4, 0x1B, 0x00, 0x55};
constexpr uint8_t kRowIndex[4][4] = {{0, 1, 2, 3}, {3, 2, 1, 0}, {0, 0, 0, 0}, {1, 1, 1, 1}};

void PutColours(uint8_t* half, uint16_t c0, uint16_t c1) {
  half[0] = static_cast<uint8_t>(c0);
  half[1] = static_cast<uint8_t>(c0 >> 8);
  half[2] = static_cast<uint8_t>(c1);
  half[3] = static_cast<uint8_t>(c1 >> 8);
  std::memcpy(half + 4, kIndexRows, 4);
}

// Both alpha layouts carry a four-colour block whatever the order of its end colours: the two
// between lie a third and two thirds of the way, and 5-6-5 channels widen by repeating their
// top bits.
TEST(TextureDecodeTest, TheColourHalfHasFourColoursInEitherOrder) {
  struct Case {
    const char* name;
    uint16_t c0;
    uint16_t c1;
    Texel palette[4];  // rgb; alpha checked elsewhere
  } cases[] = {
      {"red then blue", 0xF800, 0x001F, {{255, 0, 0}, {0, 0, 255}, {170, 0, 85}, {85, 0, 170}}},
      {"blue then red", 0x001F, 0xF800, {{0, 0, 255}, {255, 0, 0}, {85, 0, 170}, {170, 0, 85}}},
      {"grey then black", 0x8450, 0x0000, {{132, 138, 132}, {0, 0, 0}, {88, 92, 88}, {44, 46, 44}}},
  };
  for (const TexelLayout layout : {TexelLayout::kDXT3, TexelLayout::kDXT5}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(layout == TexelLayout::kDXT3 ? "DXT3" : "DXT5");
      uint8_t block[16] = {};
      PutColours(block + 8, c.c0, c.c1);
      const std::vector<uint8_t> rgba = DecodeBlocks(layout, block, 4, 4);
      ASSERT_EQ(rgba.size(), 64u);
      for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 4; ++x) {
          const Texel want = c.palette[kRowIndex[y][x]];
          const Texel got = At(rgba, 4, x, y);
          EXPECT_EQ(got[0], want[0]) << x << "," << y;
          EXPECT_EQ(got[1], want[1]) << x << "," << y;
          EXPECT_EQ(got[2], want[2]) << x << "," << y;
        }
      }
    }
  }
}

// Explicit alpha: four bits a texel, texel 0 in the low nibble of the first byte, widened by 17.
TEST(TextureDecodeTest, ExplicitAlphaTakesEachTexelsNibble) {
  uint8_t block[16] = {0xF0, 0x81, 0x5A, 0x00, 0x00, 0x00, 0x00, 0xC3};
  PutColours(block + 8, 0xFFFF, 0xFFFF);
  const std::vector<uint8_t> rgba = DecodeBlocks(TexelLayout::kDXT3, block, 4, 4);
  const uint8_t want[16] = {0, 255, 17, 136, 170, 85, 0, 0, 0, 0, 0, 0, 0, 0, 51, 204};
  for (uint32_t i = 0; i < 16; ++i) {
    const Texel got = At(rgba, 4, i % 4, i / 4);
    EXPECT_EQ(got[3], want[i]) << "texel " << i;
    EXPECT_EQ(got[0], 255) << "texel " << i;
  }
}

// Interpolated alpha: two end values, then three bits a texel (texel 0 lowest). A first value
// above the second gives six steps between them; otherwise four, with codes 6 and 7 for 0 and
// 255. Texels 0..7 use codes 0..7 and texels 8..15 codes 7..0.
TEST(TextureDecodeTest, InterpolatedAlphaHasEightAndSixValueModes) {
  struct Case {
    const char* name;
    uint8_t a0;
    uint8_t a1;
    uint8_t values[8];
  } cases[] = {
      {"eight values", 224, 0, {224, 0, 192, 160, 128, 96, 64, 32}},
      {"six values and the two ends", 0, 250, {0, 250, 50, 100, 150, 200, 0, 255}},
      {"equal ends give six values", 100, 100, {100, 100, 100, 100, 100, 100, 0, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint8_t block[16] = {c.a0, c.a1, 0x88, 0xC6, 0xFA, 0x77, 0x39, 0x05};
    PutColours(block + 8, 0x0000, 0x0000);
    const std::vector<uint8_t> rgba = DecodeBlocks(TexelLayout::kDXT5, block, 4, 4);
    for (uint32_t i = 0; i < 16; ++i) {
      const uint32_t code = i < 8 ? i : 15 - i;
      const Texel got = At(rgba, 4, i % 4, i / 4);
      EXPECT_EQ(got[3], c.values[code]) << "texel " << i;
      EXPECT_EQ(got[0], 0) << "texel " << i;
    }
  }
}

// Blocks run left to right, then down; a level narrower than its blocks keeps only its texels.
TEST(TextureDecodeTest, BlocksTileTheLevelAndEdgesAreCut) {
  uint8_t blocks[4][16] = {};
  const uint16_t colours[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
  const uint8_t alphas[4] = {0x11, 0x22, 0x33, 0x44};
  for (int b = 0; b < 4; ++b) {
    std::memset(blocks[b], alphas[b], 8);
    PutColours(blocks[b] + 8, colours[b], colours[b]);
  }
  const std::vector<uint8_t> rgba = DecodeBlocks(TexelLayout::kDXT3, &blocks[0][0], 6, 5);
  ASSERT_EQ(rgba.size(), 6u * 5u * 4u);
  EXPECT_EQ(At(rgba, 6, 3, 3), (Texel{255, 0, 0, 17}));
  EXPECT_EQ(At(rgba, 6, 5, 0), (Texel{0, 255, 0, 34}));
  EXPECT_EQ(At(rgba, 6, 0, 4), (Texel{0, 0, 255, 51}));
  EXPECT_EQ(At(rgba, 6, 5, 4), (Texel{255, 255, 255, 68}));
}

}  // namespace
}  // namespace loom::gpu
