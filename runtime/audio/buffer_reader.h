// runtime/audio/buffer_reader.h: one submitted buffer played as a run of source frames, with its
// loop region folded in. Playback starts at the play-begin frame; each time it reaches the loop
// end while passes remain it goes back to the loop begin, so the region plays loopCount more
// times after the first pass through it (for ever at -1), and then playback runs on to the end
// of the data. A play-begin inside the region counts as the first pass; one at or past the loop
// end never loops. The music stream's position arithmetic relies on exactly this.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "runtime/audio/xaudio.h"
#include "runtime/audio/xma_decoder.h"

namespace loom::audio {

struct LoopRegion {
  int32_t count = 0;   // extra passes; -1 endless
  uint32_t begin = 0;  // first frame of the region
  uint32_t end = 0;    // first frame after it
  uint32_t playBegin = 0;
};

class BufferReader {
 public:
  virtual ~BufferReader() = default;
  // Writes up to out.size() / channels frames, interleaved, and returns how many; fewer only
  // when the buffer has ended.
  virtual uint32_t Read(std::span<float> out) = 0;
  uint32_t channels() const { return channels_; }

 protected:
  BufferReader(uint32_t channels, const LoopRegion& loop) : channels_(channels), loop_(loop) {}
  // Where the region applies: a count, a non-empty region, and a start before its end.
  bool Loops() const {
    return loop_.count != 0 && loop_.begin < loop_.end && loop_.playBegin < loop_.end;
  }
  // Called on reaching the region's end; true when playback goes back to its begin.
  bool TakeLoopPass();

  const uint32_t channels_;
  LoopRegion loop_;
};

// Samples straight from the submitted memory: 16-bit in console order (the game's PCM) or 32-bit
// floats in host order (the desktop's own players).
enum class MemorySamples : uint8_t { kBigEndian16, kHostFloat };

class MemoryBufferReader final : public BufferReader {
 public:
  // `loop.end` past the data is cut to the data's end.
  MemoryBufferReader(std::span<const uint8_t> data, uint32_t channels, LoopRegion loop,
                     MemorySamples samples);
  uint32_t Read(std::span<float> out) override;

 private:
  void Convert(const uint8_t* in, float* out, size_t count) const;

  const MemorySamples samples_;
  const uint32_t sample_bytes_;
  const uint8_t* data_;
  uint32_t frames_;
  uint32_t position_;
};

// Frames from an XMA decoder, which only ever runs forward: the loop region is kept (as the
// 16-bit samples the console's decoder gives) the first time the decoder passes it, and every
// further pass replays the copy while the decoder waits at the loop end.
class XmaBufferReader final : public BufferReader {
 public:
  XmaBufferReader(std::unique_ptr<XmaDecoder> decoder, uint32_t channels, LoopRegion loop);
  uint32_t Read(std::span<float> out) override;

 private:
  // The next `out.size() / channels` decoded frames (fewer at the end), kept in the loop copy
  // where they fall inside the region.
  uint32_t Decode(std::span<float> out);

  std::unique_ptr<XmaDecoder> decoder_;
  std::vector<float> decoded_;  // frames the decoder gave beyond what was taken
  size_t decoded_read_ = 0;
  bool decoder_done_ = false;
  uint64_t decode_position_ = 0;  // frame index of the next decoded frame
  bool skipped_ = false;          // the frames before the play begin are gone
  std::vector<int16_t> loop_copy_;
  bool replaying_ = false;
  uint32_t replay_position_ = 0;
};

}  // namespace loom::audio
