/*
 * Splits a format word into its layout and flags, and works out the size of mip levels from the
 * result. Sizes count whole blocks, so a 5-texel row of a 4-wide, 16-byte block format takes 32
 * bytes.
 */
#include "runtime/gpu/texture_format.h"

#include <algorithm>

namespace loom::gpu {

FormatInfo DescribeFormat(uint32_t format) {
  FormatInfo info;
  // For example 0x186 is tiled, swapped and, by its low six bits, kARGB8.
  info.tiled = (format & 0x100u) != 0;
  info.swapped = (format & 0xC0u) == 0x80u;
  switch (format & 0x3Fu) {
    case 0x06:
      info.layout = TexelLayout::kARGB8;
      info.blockBytes = 4;
      break;
    case 0x16:
      info.layout = TexelLayout::kD24S8;
      info.blockBytes = 4;
      info.depth = true;
      break;
    case 0x1A:
      info.layout = TexelLayout::kABGR16;
      info.blockBytes = 8;
      break;
    case 0x13:
      info.layout = TexelLayout::kDXT3;
      info.blockWidth = 4;
      info.blockBytes = 16;
      break;
    case 0x14:
      info.layout = TexelLayout::kDXT5;
      info.blockWidth = 4;
      info.blockBytes = 16;
      break;
    // Unknown codes keep the defaults of FormatInfo.
    default:
      break;
  }
  return info;
}

uint32_t MipExtent(uint32_t extent, uint32_t level) {
  // Shifting a 32-bit value by 32 or more is undefined, hence the check.
  return std::max(1u, level >= 32 ? 1u : extent >> level);
}

size_t LevelPitch(const FormatInfo& info, uint32_t width) {
  const size_t blocks = (size_t{width} + info.blockWidth - 1) / info.blockWidth;
  return blocks * info.blockBytes;
}

size_t LevelSize(const FormatInfo& info, uint32_t width, uint32_t height, uint32_t depth) {
  // Blocks are square, so their width serves for rows too; a depth of 0 counts as 1.
  const size_t rows = (size_t{height} + info.blockWidth - 1) / info.blockWidth;
  return LevelPitch(info, width) * rows * std::max(1u, depth);
}

}  // namespace loom::gpu
