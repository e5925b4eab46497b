// runtime/xex/lzx_decoder.h: decodes the LZX frames of a normal-compressed module image. One
// adapter implements it (lzx_decoder_mspack.cpp, over libmspack's LZX decoder); a decoder of our
// own can take its place behind the same function.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace loom::xex {

enum class LzxResult : uint8_t { kDecoded, kBadData, kNoMemory };

// Decodes `stream`, the frames' bytes back to back, into all of `output` with a window of
// 2^windowBits bytes (kLzxMinWindowBits to kLzxMaxWindowBits). Frame i gives output bytes
// from i * kLzxFrameSize on, kLzxFrameSize of them except for the last frame. On kBadData,
// `failedFrame` is the frame that could not be decoded.
LzxResult DecodeLzxFrames(int windowBits, std::span<const uint8_t> stream,
                          std::span<uint8_t> output, size_t& failedFrame);

}  // namespace loom::xex
