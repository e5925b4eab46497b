// runtime/audio/xma_decoder.h: how the engine turns XMA data into samples. A decoder is made per
// submitted buffer and asked for samples on the engine's processing thread as the voice plays,
// so starting a song never decodes the whole file on the caller's thread. The engine's default
// decoder is libavcodec's "xma2"; tests install their own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "runtime/audio/xaudio.h"

namespace loom::audio {

struct XmaStreamLayout {
  uint32_t sampleRate = 0;
  uint32_t streamCount = 0;  // 1 to kXAudioMaxXmaStreams
  std::array<uint8_t, kXAudioMaxXmaStreams> streamChannels{};
  uint32_t channelCount = 0;  // the sum, at most kXAudioMaxChannels
};

class XmaDecoder {
 public:
  virtual ~XmaDecoder() = default;
  // Writes the next frames, interleaved in the layout's channel order (stream 0's channels
  // first), into `out` (a whole number of frames) and returns how many. 0 means the data is
  // used up, or undecodable from here on; the decoder then keeps answering 0.
  virtual uint32_t Decode(std::span<float> out) = 0;
};

// Makes a decoder over `data`, which stays valid while the decoder lives. Null when the data or
// the layout cannot be decoded.
using XmaDecoderFactory = std::function<std::unique_ptr<XmaDecoder>(const XmaStreamLayout& layout,
                                                                    std::span<const uint8_t> data)>;

// The decoder on libavcodec.
std::unique_ptr<XmaDecoder> CreateLibavXmaDecoder(const XmaStreamLayout& layout,
                                                  std::span<const uint8_t> data);

// Replaces the factory buffers submitted from now on use; an empty one restores libavcodec's.
void SetXmaDecoderFactory(XmaDecoderFactory factory);
std::unique_ptr<XmaDecoder> CreateXmaDecoder(const XmaStreamLayout& layout,
                                             std::span<const uint8_t> data);

}  // namespace loom::audio
