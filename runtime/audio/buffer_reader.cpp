/*
 * Turns submitted sample data into interleaved float frames, repeating a loop region on the way. A
 * memory reader just moves its position back to the region's begin; the XMA reader cannot, so
 * Decode keeps the region as 16-bit samples while the decoder first passes through it, and Read
 * then plays that copy. Both readers stop their runs exactly at the loop end and ask TakeLoopPass
 * there, which spends one pass of the loop count. Positions persist between calls, so a read may
 * stop inside the region and the next one resumes there.
 */
#include "runtime/audio/buffer_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "runtime/memory/endian.h"

namespace loom::audio {
namespace {

constexpr float kSampleScale = 1.0f / 32768.0f;
constexpr uint32_t kDecodeChunkFrames = 1024;

float BigEndian16ToFloat(const uint8_t* bytes) {
  return static_cast<float>(memory::LoadBE<int16_t>(bytes)) * kSampleScale;
}

// `count` 16-bit samples in console order to floats. Whole blocks are first copied aside, so
// the conversion loop reads memory that cannot overlap its output and vectorises.
void ConvertBigEndian16(const uint8_t* in, float* out, size_t count) {
  constexpr size_t kBlock = 256;
  std::array<uint16_t, kBlock> block;
  size_t i = 0;
  for (; i + kBlock <= count; i += kBlock) {
    std::memcpy(block.data(), in + 2 * i, sizeof(block));
    for (size_t k = 0; k < kBlock; ++k) {
      const uint16_t raw =
          std::endian::native == std::endian::big ? block[k] : memory::ByteSwap(block[k]);
      const auto sample = static_cast<int16_t>(raw);
      out[i + k] = static_cast<float>(sample) * kSampleScale;
    }
  }
  // The tail shorter than a block goes one sample at a time: of 600 samples, two blocks take 512
  // and this loop the last 88.
  for (; i < count; ++i) out[i] = BigEndian16ToFloat(in + 2 * i);
}

// The console's XMA decoder delivers 16-bit samples; decoded floats are brought to that grid so
// a loop replayed from the kept copy sounds exactly like its first pass.
int16_t Quantise(float sample) {
  // NaN is the one value unequal to itself; it would pass through the clamp and has no defined
  // integer result, so it becomes silence.
  if (!(sample == sample)) return 0;
  // The range is lopsided because int16_t is: 1.0 scales to 32768, which does not fit, and is held
  // at 32767, while -1.0 fits exactly.
  const float scaled = std::clamp(sample * 32768.0f, -32768.0f, 32767.0f);
  return static_cast<int16_t>(std::lrint(scaled));
}

}  // namespace

bool BufferReader::TakeLoopPass() {
  if (loop_.count == 0) return false;
  // A negative count is left as it is, which makes the loop endless.
  if (loop_.count > 0) --loop_.count;
  return true;
}

MemoryBufferReader::MemoryBufferReader(std::span<const uint8_t> data, uint32_t channels,
                                       LoopRegion loop, MemorySamples samples)
    : BufferReader(channels, loop),
      samples_(samples),
      sample_bytes_(samples == MemorySamples::kHostFloat ? 4 : 2),
      data_(data.data()),
      frames_(static_cast<uint32_t>(data.size() / (sample_bytes_ * size_t{channels}))) {
  // Read needs a loop end it can reach within the data. A region that begins at or past the data's
  // end becomes empty here, so Loops() turns it down.
  loop_.end = std::min(loop_.end, frames_);
  position_ = std::min(loop_.playBegin, frames_);
}

void MemoryBufferReader::Convert(const uint8_t* in, float* out, size_t count) const {
  if (samples_ == MemorySamples::kHostFloat) {
    std::memcpy(out, in, count * sizeof(float));
  } else {
    ConvertBigEndian16(in, out, count);
  }
}

uint32_t MemoryBufferReader::Read(std::span<float> out) {
  const uint32_t wanted = static_cast<uint32_t>(out.size() / channels_);
  const size_t frame_bytes = size_t{sample_bytes_} * channels_;
  uint32_t done = 0;
  while (done < wanted && position_ < frames_) {
    // Worked out afresh each round, because taking the last pass makes Loops() false and lifts the
    // limit to the end of the data. With 10 frames, a region of 2 to 6 and a count of 1, the first
    // run gives frames 0 to 5, the jump leaves the count at 0, and the second run gives 2 to 9: 14
    // frames in all.
    const bool looping = Loops() && position_ < loop_.end;
    const uint32_t limit = looping ? loop_.end : frames_;
    const uint32_t count = std::min(wanted - done, limit - position_);
    Convert(data_ + size_t{position_} * frame_bytes, out.data() + size_t{done} * channels_,
            size_t{count} * channels_);
    position_ += count;
    done += count;
    if (looping && position_ == loop_.end && TakeLoopPass()) position_ = loop_.begin;
  }
  return done;
}

XmaBufferReader::XmaBufferReader(std::unique_ptr<XmaDecoder> decoder, uint32_t channels,
                                 LoopRegion loop)
    : BufferReader(channels, loop), decoder_(std::move(decoder)) {
  // Without a decoder the reader acts as a buffer that has already ended, and Decode never touches
  // the null pointer.
  decoder_done_ = decoder_ == nullptr;
}

uint32_t XmaBufferReader::Decode(std::span<float> out) {
  const uint32_t wanted = static_cast<uint32_t>(out.size() / channels_);
  uint32_t got = 0;
  while (got < wanted) {
    if (decoded_read_ == decoded_.size()) {
      if (decoder_done_) break;
      decoded_.resize(size_t{kDecodeChunkFrames} * channels_);
      // The count is capped at the chunk, so the resize below can only shrink the buffer to the
      // frames really decoded.
      const uint32_t frames = std::min(decoder_->Decode(decoded_), kDecodeChunkFrames);
      decoded_.resize(size_t{frames} * channels_);
      decoded_read_ = 0;
      if (frames == 0) {
        decoder_done_ = true;
        break;
      }
    }
    const uint32_t count = std::min<uint32_t>(
        wanted - got, static_cast<uint32_t>((decoded_.size() - decoded_read_) / channels_));
    const bool keep = Loops();
    for (uint32_t f = 0; f < count; ++f) {
      const uint64_t index = decode_position_ + f;
      // Frames arrive in order and are appended once, so the copy holds frame p of the region at
      // (p - begin) * channels, the offset Read uses for replay.
      const bool in_region = keep && index >= loop_.begin && index < loop_.end;
      for (uint32_t c = 0; c < channels_; ++c) {
        const int16_t sample = Quantise(decoded_[decoded_read_ + size_t{f} * channels_ + c]);
        out[(size_t{got} + f) * channels_ + c] = static_cast<float>(sample) * kSampleScale;
        if (in_region) loop_copy_.push_back(sample);
      }
    }
    decoded_read_ += size_t{count} * channels_;
    decode_position_ += count;
    got += count;
  }
  return got;
}

uint32_t XmaBufferReader::Read(std::span<float> out) {
  if (!skipped_) {
    // Frames before the play begin are decoded and dropped (the decoder cannot seek), still
    // keeping what falls inside the loop region.
    std::vector<float> discard(size_t{kDecodeChunkFrames} * channels_);
    while (decode_position_ < loop_.playBegin) {
      const uint64_t left = loop_.playBegin - decode_position_;
      const size_t frames = static_cast<size_t>(std::min<uint64_t>(left, kDecodeChunkFrames));
      // Zero means the data ended before the play begin; without this exit the loop would never
      // finish.
      if (Decode(std::span<float>(discard.data(), frames * channels_)) == 0) break;
    }
    skipped_ = true;
  }
  const uint32_t wanted = static_cast<uint32_t>(out.size() / channels_);
  uint32_t done = 0;
  while (done < wanted) {
    if (replaying_) {
      const uint32_t count = std::min(wanted - done, loop_.end - replay_position_);
      const int16_t* source =
          loop_copy_.data() + size_t{replay_position_ - loop_.begin} * channels_;
      float* target = out.data() + size_t{done} * channels_;
      for (size_t i = 0; i < size_t{count} * channels_; ++i) {
        target[i] = static_cast<float>(source[i]) * kSampleScale;
      }
      replay_position_ += count;
      done += count;
      if (replay_position_ == loop_.end) {
        // The count was already lowered when the replay began, so with a count of 1 this is false
        // after one replay, and decoding resumes at the loop end, where the decoder has waited.
        if (TakeLoopPass()) {
          replay_position_ = loop_.begin;
        } else {
          replaying_ = false;
        }
      }
      continue;
    }
    const bool looping = Loops() && decode_position_ < loop_.end;
    uint32_t count = wanted - done;
    if (looping)
      count = static_cast<uint32_t>(std::min<uint64_t>(count, loop_.end - decode_position_));
    const uint32_t got = Decode(out.subspan(size_t{done} * channels_, size_t{count} * channels_));
    done += got;
    if (got == 0) break;
    // The whole region has been kept by now: it was decoded from its begin on.
    if (looping && decode_position_ == loop_.end && TakeLoopPass()) {
      replaying_ = true;
      replay_position_ = loop_.begin;
    }
  }
  return done;
}

}  // namespace loom::audio
