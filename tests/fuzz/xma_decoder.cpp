// XMA data reaches the decoder straight from sound and song files: any bytes, in any stream
// layout the voice records allow, must decode or stop, never crash or overrun, and what a voice
// plays from it must be whole frames of samples in range. The first bytes choose the layout and
// a loop region.
#include "runtime/audio/xma_decoder.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "runtime/audio/buffer_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  loom::audio::XmaStreamLayout layout;
  layout.sampleRate = (data[0] & 0x80) != 0 ? 44100 : 48000;
  layout.streamCount = 1 + (data[0] & 0x7) % 6;
  for (uint32_t i = 0; i < layout.streamCount; ++i) {
    const uint8_t channels = 1 + ((data[1] >> i) & 1);
    if (layout.channelCount + channels > loom::audio::kXAudioMaxChannels) {
      layout.streamCount = i;
      break;
    }
    layout.streamChannels[i] = channels;
    layout.channelCount += channels;
  }
  if (layout.streamCount == 0) return 0;
  loom::audio::LoopRegion loop;
  loop.count = (data[2] & 3) == 3 ? -1 : data[2] & 3;
  loop.begin = uint32_t{data[3]} * 64;
  loop.end = loop.begin + static_cast<uint32_t>(data[2] >> 2) * 128;
  loop.playBegin = (data[3] & 1) != 0 ? loop.begin + 100 : 0;
  const std::span<const uint8_t> xma(data + 4, size - 4);
  auto decoder = loom::audio::CreateLibavXmaDecoder(layout, xma);
  if (!decoder) return 0;
  loom::audio::XmaBufferReader reader(std::move(decoder), layout.channelCount, loop);
  std::vector<float> out(size_t{256} * layout.channelCount);
  // An endless loop never ends by itself; a bounded number of reads covers many passes.
  for (int reads = 0; reads < 2000; ++reads) {
    const uint32_t frames = reader.Read(out);
    if (frames > 256) __builtin_trap();
    for (size_t i = 0; i < size_t{frames} * layout.channelCount; ++i) {
      if (!(out[i] >= -1.0f && out[i] <= 1.0f)) __builtin_trap();
    }
    if (frames < 256) break;
  }
  return 0;
}
