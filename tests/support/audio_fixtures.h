// Sample data for audio tests: 16-bit PCM in console order whose sample values name the frame
// they belong to, a stand-in XMA decoder that "decodes" the same bytes, and the engine's start
// and end around a test.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "runtime/audio/audio_engine.h"
#include "runtime/audio/xaudio.h"
#include "runtime/audio/xma_decoder.h"

namespace loom::audio::testing {

// Frame f, channel c holds `value(f, c)` as a 16-bit big-endian sample.
inline std::vector<uint8_t> MakePcm(uint32_t frames, uint32_t channels,
                                    const std::function<int16_t(uint32_t, uint32_t)>& value) {
  std::vector<uint8_t> bytes;
  bytes.reserve(size_t{frames} * channels * 2);
  for (uint32_t f = 0; f < frames; ++f) {
    for (uint32_t c = 0; c < channels; ++c) {
      const auto sample = static_cast<uint16_t>(value(f, c));
      bytes.push_back(static_cast<uint8_t>(sample >> 8));
      bytes.push_back(static_cast<uint8_t>(sample & 0xFF));
    }
  }
  return bytes;
}

// Frame f carries f + 1 on every channel (so silence is never mistaken for frame 0).
inline std::vector<uint8_t> MakeCountingPcm(uint32_t frames, uint32_t channels) {
  return MakePcm(frames, channels,
                 [](uint32_t f, uint32_t) { return static_cast<int16_t>((f + 1) & 0x7FFF); });
}

// The frame number an output sample of MakeCountingPcm data stands for; -1 for silence.
inline int FrameOf(float sample) { return static_cast<int>(std::lround(sample * 32768.0f)) - 1; }

// "Decodes" XMA data laid out as the PCM above, a few frames at a time, so readers meet decoder
// chunks that do not line up with anything.
class PcmAsXmaDecoder final : public XmaDecoder {
 public:
  PcmAsXmaDecoder(uint32_t channels, std::span<const uint8_t> data, uint32_t chunk)
      : channels_(channels), data_(data), chunk_(chunk) {}
  uint32_t Decode(std::span<float> out) override {
    const size_t frames_left = (data_.size() - offset_) / (2 * size_t{channels_});
    const size_t frames = std::min({out.size() / channels_, frames_left, size_t{chunk_}});
    for (size_t i = 0; i < frames * channels_; ++i) {
      const auto sample =
          static_cast<int16_t>(static_cast<uint16_t>((data_[offset_] << 8) | data_[offset_ + 1]));
      out[i] = static_cast<float>(sample) / 32768.0f;
      offset_ += 2;
    }
    return static_cast<uint32_t>(frames);
  }

 private:
  uint32_t channels_;
  std::span<const uint8_t> data_;
  uint32_t chunk_;
  size_t offset_ = 0;
};

inline void InstallPcmAsXmaDecoder(uint32_t chunk = 77) {
  SetXmaDecoderFactory([chunk](const XmaStreamLayout& layout, std::span<const uint8_t> data) {
    return std::make_unique<PcmAsXmaDecoder>(layout.channelCount, data, chunk);
  });
}

// Starts an engine for the scope of a test and ends it (and any test decoder) afterwards.
class ScopedEngine {
 public:
  ScopedEngine() { XAudioInitialize(nullptr); }
  ~ScopedEngine() {
    ShutdownEngine();
    SetXmaDecoderFactory({});
  }
  ScopedEngine(const ScopedEngine&) = delete;
  ScopedEngine& operator=(const ScopedEngine&) = delete;
  Engine& engine() const { return *CurrentEngine(); }
  std::vector<float> Render(uint32_t passes) const { return CurrentEngine()->RenderPasses(passes); }
};

// Left channel of an interleaved stereo render.
inline std::vector<float> Left(const std::vector<float>& stereo) {
  std::vector<float> left(stereo.size() / 2);
  for (size_t i = 0; i < left.size(); ++i) left[i] = stereo[2 * i];
  return left;
}

}  // namespace loom::audio::testing
