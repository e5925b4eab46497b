// runtime/gpu/texture_format.h: what a format word says about texel memory.
#pragma once

#include <cstddef>
#include <cstdint>

namespace loom::gpu {

enum class TexelLayout : uint8_t {
  kUnknown,
  kARGB8,   // 32-bit words, alpha in bits 24-31, then red, green, blue
  kABGR16,  // four 16-bit channels x, y, z, w, each stored big-endian
  kDXT3,    // 16-byte blocks of 4x4 texels, explicit alpha
  kDXT5,    // 16-byte blocks of 4x4 texels, interpolated alpha
  kD24S8,   // 32-bit words, depth in bits 8-31, stencil in bits 0-7
};

struct FormatInfo {
  TexelLayout layout = TexelLayout::kUnknown;
  uint32_t blockWidth = 1;  // texels per block side (4 for the compressed layouts)
  uint32_t blockBytes = 0;  // bytes per block (per texel when blockWidth is 1)
  bool swapped = false;     // 32-bit words stored in console byte order
  bool tiled = false;
  bool depth = false;
};

FormatInfo DescribeFormat(uint32_t format);

// Bytes of one row of blocks of a level, and of the whole level; texture memory is kept
// untiled and tightly packed, every level after the previous one.
size_t LevelPitch(const FormatInfo& info, uint32_t width);
size_t LevelSize(const FormatInfo& info, uint32_t width, uint32_t height, uint32_t depth);
uint32_t MipExtent(uint32_t extent, uint32_t level);

}  // namespace loom::gpu
