#include "runtime/audio/source_player.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

namespace loom::audio {
namespace {

constexpr uint32_t kBlock = kXAudioFrameSamples;
constexpr uint32_t kStagingFrames = kBlock;
// Far beyond any rate and pitch the engine takes; it keeps a block's positions in range.
constexpr double kMaxStep = 65536.0;

// The play positions of a block, relative to the play head's frame, and the cubic's weights for
// the four frames around each. The loops run over the whole block so that they vectorise.
struct BlockCurve {
  std::array<int32_t, kBlock> offset;
  std::array<float, kBlock> w0, w1, w2, w3;

  // Within a block the positions are worked out in single precision (a block spans at most a
  // few thousand frames, so they stay within a few millionths of a frame); the play head itself
  // moves on in double precision.
  void Build(double fraction, double step) {
    const auto start = static_cast<float>(fraction);
    const auto stride = static_cast<float>(step);
    std::array<float, kBlock> t;
    for (uint32_t j = 0; j < kBlock; ++j) {
      const float position = start + static_cast<float>(j) * stride;
      const auto whole = static_cast<int32_t>(position);
      offset[j] = whole;
      t[j] = position - static_cast<float>(whole);
    }
    for (uint32_t j = 0; j < kBlock; ++j) {
      const float x = t[j];
      const float x2 = x * x;
      const float x3 = x2 * x;
      w0[j] = 0.5f * (2.0f * x2 - x - x3);
      w1[j] = 1.0f + 0.5f * (3.0f * x3 - 5.0f * x2);
      w2[j] = 0.5f * (x + 4.0f * x2 - 3.0f * x3);
      w3[j] = 0.5f * (x3 - x2);
    }
  }
};

// `head` points at the play head's frame in a channel's plane; the frame before it and two after
// each position are readable.
void Interpolate(const BlockCurve& curve, const float* head, float* __restrict out, uint32_t n) {
  const int32_t* __restrict offset = curve.offset.data();
  const float* __restrict w0 = curve.w0.data();
  const float* __restrict w1 = curve.w1.data();
  const float* __restrict w2 = curve.w2.data();
  const float* __restrict w3 = curve.w3.data();
  uint32_t j = 0;
#if defined(__SSE2__) || defined(_M_X64)
  // Four positions at a time: the four frames around each are loaded whole and turned so that
  // each register holds one tap of all four positions. The sums are formed in the order of the
  // loop below, so both give the same samples.
  for (; j + 4 <= n; j += 4) {
    __m128 t0 = _mm_loadu_ps(head + offset[j] - 1);
    __m128 t1 = _mm_loadu_ps(head + offset[j + 1] - 1);
    __m128 t2 = _mm_loadu_ps(head + offset[j + 2] - 1);
    __m128 t3 = _mm_loadu_ps(head + offset[j + 3] - 1);
    _MM_TRANSPOSE4_PS(t0, t1, t2, t3);
    __m128 sum = _mm_mul_ps(_mm_loadu_ps(w0 + j), t0);
    sum = _mm_add_ps(sum, _mm_mul_ps(_mm_loadu_ps(w1 + j), t1));
    sum = _mm_add_ps(sum, _mm_mul_ps(_mm_loadu_ps(w2 + j), t2));
    sum = _mm_add_ps(sum, _mm_mul_ps(_mm_loadu_ps(w3 + j), t3));
    _mm_storeu_ps(out + j, sum);
  }
#endif
  for (; j < n; ++j) {
    const float* p = head + offset[j];
    out[j] = w0[j] * p[-1] + w1[j] * p[0] + w2[j] * p[1] + w3[j] * p[2];
  }
}

// Channel `channel` of `frames` interleaved frames into its plane.
void Deinterleave(const float* __restrict in, uint32_t channels, uint32_t channel, uint32_t frames,
                  float* __restrict out) {
  if (channels == 1) {
    std::memcpy(out, in, frames * sizeof(float));
    return;
  }
  for (uint32_t f = 0; f < frames; ++f) out[f] = in[size_t{f} * channels + channel];
}

void DeinterleavePair(const float* __restrict in, uint32_t frames, float* __restrict left,
                      float* __restrict right) {
  for (uint32_t f = 0; f < frames; ++f) {
    left[f] = in[2 * size_t{f}];
    right[f] = in[2 * size_t{f} + 1];
  }
}

// Frames read from the queue on their way into a window. Every player of the thread rendering
// shares it, which keeps a pass's memory to what the windows hold.
float* Staging() {
  thread_local std::array<float, kStagingFrames * kXAudioMaxChannels> staging;
  return staging.data();
}

}  // namespace

SourcePlayer::SourcePlayer(uint32_t channels)
    : channels_(channels), window_(size_t{channels} * kStride, 0.0f) {}

void SourcePlayer::Queue(std::unique_ptr<BufferReader> buffer) {
  buffers_.push_back(std::move(buffer));
}

void SourcePlayer::Flush() {
  buffers_.clear();
  filled_ = 0;
  head_ = 0;
  primed_ = false;
  fraction_ = 0.0;
}

uint32_t SourcePlayer::ReadStaged(float* staging, uint32_t frames) {
  uint32_t got = 0;
  while (got < frames && !buffers_.empty()) {
    const uint32_t read = buffers_.front()->Read(
        std::span<float>(staging + size_t{got} * channels_, size_t{frames - got} * channels_));
    if (got + read < frames) buffers_.pop_front();  // it has ended
    got += read;
  }
  return got;
}

void SourcePlayer::Prime() {
  for (uint32_t c = 0; c < channels_; ++c) plane(c)[0] = 0.0f;
  filled_ = 1;
  head_ = 1;
  fraction_ = 0.0;
  primed_ = true;
}

void SourcePlayer::Compact() {
  if (head_ <= 1) return;
  const uint32_t drop = head_ - 1;
  for (uint32_t c = 0; c < channels_; ++c) {
    float* p = plane(c);
    std::memmove(p, p + drop, (filled_ - drop) * sizeof(float));
  }
  filled_ -= drop;
  head_ = 1;
}

void SourcePlayer::Fill(uint32_t target) {
  float* staging = Staging();
  while (filled_ < target) {
    const uint32_t got = ReadStaged(staging, std::min(target - filled_, kStagingFrames));
    if (got == 0) break;
    if (channels_ == 2) {
      DeinterleavePair(staging, got, plane(0) + filled_, plane(1) + filled_);
    } else {
      for (uint32_t c = 0; c < channels_; ++c) {
        Deinterleave(staging, channels_, c, got, plane(c) + filled_);
      }
    }
    filled_ += got;
  }
}

void SourcePlayer::Advance(uint64_t frames) {
  const uint32_t in_window = static_cast<uint32_t>(std::min<uint64_t>(frames, filled_ - head_));
  head_ += in_window;
  played_ += in_window;
  uint64_t beyond = frames - in_window;
  if (beyond == 0) return;
  // The head jumps past everything read ahead: the frames it skips are read and dropped, all but
  // the last, which stays as the frame before the new head.
  filled_ = 0;
  head_ = 0;
  while (beyond > 1) {
    const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(beyond - 1, kStagingFrames));
    const uint32_t got = ReadStaged(Staging(), want);
    played_ += got;
    beyond -= got;
    if (got < want) return;  // the data ends before the new head: played out
  }
  Fill(1);
  played_ += filled_;
  head_ = filled_;
}

void SourcePlayer::Render(double step, float* planes, uint32_t frames) {
  frames = std::min(frames, kBlock);
  step = std::clamp(step, 0.0, kMaxStep);
  uint32_t done = 0;
  if (!primed_ && HasData()) Prime();
  BlockCurve curve;
  while (primed_ && done < frames) {
    Compact();
    const uint32_t wanted = frames - done;
    const double reach = fraction_ + static_cast<double>(wanted - 1) * step;
    // Up to the second frame after the last position of the block.
    const uint64_t need = uint64_t{head_} + static_cast<uint64_t>(reach) + 3;
    Fill(static_cast<uint32_t>(std::min<uint64_t>(need, kWindowFrames)));
    if (head_ >= filled_) {
      // Played out: whatever is submitted next starts afresh.
      primed_ = false;
      break;
    }
    const bool ended = buffers_.empty();
    if (ended) {
      for (uint32_t c = 0; c < channels_; ++c) {
        std::fill_n(plane(c) + filled_, kTailFrames, 0.0f);
      }
    }
    // Positions whose frame is data; while more is to come, their last curve frame too. A
    // window that holds the head, the frame before it and two after (Fill made sure) always
    // lets one through.
    const int32_t limit =
        static_cast<int32_t>(ended ? filled_ : filled_ - kTailFrames) - static_cast<int32_t>(head_);
    uint32_t n = 0;
    if (step == 1.0 && fraction_ == 0.0) {
      n = std::min<uint32_t>(wanted, static_cast<uint32_t>(limit));
      for (uint32_t c = 0; c < channels_; ++c) {
        std::memcpy(planes + size_t{c} * kXAudioFrameSamples + done, plane(c) + head_,
                    n * sizeof(float));
      }
    } else {
      curve.Build(fraction_, step);
      n = static_cast<uint32_t>(
          std::partition_point(curve.offset.begin(), curve.offset.begin() + wanted,
                               [limit](int32_t offset) { return offset < limit; }) -
          curve.offset.begin());
      for (uint32_t c = 0; c < channels_; ++c) {
        Interpolate(curve, plane(c) + head_, planes + size_t{c} * kXAudioFrameSamples + done, n);
      }
    }
    if (n == 0) {
      // No position fits what the window holds: never the case while the head's fraction stays
      // below a frame in single precision (below), but a pass that cannot move on would hold
      // the engine's lock for ever, so the head steps a frame instead.
      fraction_ = 0.0;
      Advance(1);
      continue;
    }
    done += n;
    const double end = fraction_ + static_cast<double>(n) * step;
    double whole = std::floor(end);
    fraction_ = end - whole;
    // The block's positions are worked out from the fraction in single precision, where one a
    // hair below a whole frame rounds up to it: the first position would then lie a frame on,
    // past the last frame of the data, and the pass would fit none. Such a fraction is taken as
    // the whole frame it rounds to.
    if (static_cast<float>(fraction_) >= 1.0f) {
      whole += 1.0;
      fraction_ = 0.0;
    }
    Advance(static_cast<uint64_t>(whole));
  }
  for (uint32_t c = 0; c < channels_; ++c) {
    std::fill(planes + size_t{c} * kXAudioFrameSamples + done,
              planes + size_t{c} * kXAudioFrameSamples + frames, 0.0f);
  }
}

}  // namespace loom::audio
