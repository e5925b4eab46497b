// runtime/gpu/texture_decode.h: block-compressed texels decoded on the CPU.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/gpu/texture_format.h"

namespace loom::gpu {

// RGBA8 bytes, top row first, of a DXT3 or DXT5 level (blocks in the little-endian layout:
// colour words and index bits least significant first).
std::vector<uint8_t> DecodeBlocks(TexelLayout layout, const uint8_t* blocks, uint32_t width,
                                  uint32_t height);

}  // namespace loom::gpu
