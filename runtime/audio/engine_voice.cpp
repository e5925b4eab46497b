#include "runtime/audio/engine_voice.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace loom::audio {
namespace {

constexpr std::align_val_t kArenaAlignment{64};
constexpr size_t kAllocationAlignment = 16;
// Blocks are aligned, so the memory behind a reservation has room for the padding of a few
// allocations beyond the bytes the effect asked for.
constexpr size_t kPaddingAllowance = 16 * kAllocationAlignment;

}  // namespace

EffectArena::EffectArena(uint32_t size)
    : base_(static_cast<std::byte*>(
          ::operator new(size + kPaddingAllowance, kArenaAlignment, std::nothrow))),
      size_(size) {
  if (base_ != nullptr) std::memset(base_, 0, size_ + kPaddingAllowance);
}

EffectArena::~EffectArena() { ::operator delete(base_, kArenaAlignment); }

void* EffectArena::Allocate(uint32_t bytes) {
  const size_t start = (used_ + kAllocationAlignment - 1) & ~(kAllocationAlignment - 1);
  const size_t capacity = size_ + kPaddingAllowance;
  if (base_ == nullptr || bytes > size_ - requested_ || start > capacity ||
      bytes > capacity - start) {
    return nullptr;
  }
  requested_ += bytes;
  used_ = start + bytes;
  return base_ + start;
}

void SourcePlayer::Queue(std::unique_ptr<BufferReader> buffer) {
  buffers_.push_back(std::move(buffer));
}

void SourcePlayer::Flush() {
  buffers_.clear();
  staged_ = 0;
  staging_read_ = 0;
  primed_ = false;
  real_ = {};
  fraction_ = 0.0;
}

bool SourcePlayer::HasData() const {
  return !buffers_.empty() || staging_read_ < staged_ ||
         (primed_ && (real_[1] || real_[2] || real_[3]));
}

bool SourcePlayer::Pull(float* frame) {
  while (staging_read_ == staged_) {
    if (buffers_.empty()) return false;
    const uint32_t read = buffers_.front()->Read(
        std::span<float>(staging_.data(), size_t{kStagingFrames} * channels_));
    if (read < kStagingFrames) buffers_.pop_front();  // it has ended
    staged_ = read;
    staging_read_ = 0;
  }
  std::memcpy(frame, staging_.data() + size_t{staging_read_} * channels_,
              channels_ * sizeof(float));
  ++staging_read_;
  return true;
}

void SourcePlayer::Prime() {
  history_[0].fill(0.0f);
  real_[0] = false;
  for (size_t k = 1; k < 4; ++k) {
    history_[k].fill(0.0f);
    real_[k] = Pull(history_[k].data());
  }
  fraction_ = 0.0;
  primed_ = true;
}

void SourcePlayer::Render(double step, float* planes, uint32_t frames) {
  uint32_t i = 0;
  if (!primed_ && HasData()) Prime();
  for (; primed_ && i < frames; ++i) {
    if (!real_[1]) {
      // Played out: whatever is submitted next starts afresh.
      primed_ = false;
      break;
    }
    const float t = static_cast<float>(fraction_);
    for (uint32_t c = 0; c < channels_; ++c) {
      const float p0 = history_[0][c];
      const float p1 = history_[1][c];
      const float p2 = history_[2][c];
      const float p3 = history_[3][c];
      planes[size_t{c} * kXAudioFrameSamples + i] =
          p1 +
          0.5f * t *
              (p2 - p0 +
               t * (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3 + t * (3.0f * (p1 - p2) + p3 - p0)));
    }
    fraction_ += step;
    while (fraction_ >= 1.0) {
      fraction_ -= 1.0;
      if (real_[1]) ++played_;
      history_[0] = history_[1];
      history_[1] = history_[2];
      history_[2] = history_[3];
      real_[0] = real_[1];
      real_[1] = real_[2];
      real_[2] = real_[3];
      history_[3].fill(0.0f);
      real_[3] = Pull(history_[3].data());
    }
  }
  for (uint32_t c = 0; c < channels_; ++c) {
    std::fill(planes + size_t{c} * kXAudioFrameSamples + i,
              planes + size_t{c} * kXAudioFrameSamples + frames, 0.0f);
  }
}

EngineVoice::EngineVoice(Kind kind, uint32_t channels)
    : kind_(kind), channels_(channels), frame_(size_t{channels} * kXAudioFrameSamples, 0.0f) {
  if (kind == Kind::kSource) player = std::make_unique<SourcePlayer>(channels);
}

EngineVoice::~EngineVoice() {
  for (ChainEffect& entry : chain) {
    if (entry.effect != nullptr) entry.effect->Release();
  }
}

void EngineVoice::ClearFrame() { std::fill(frame_.begin(), frame_.end(), 0.0f); }

void EngineVoice::RunChain() {
  XAudioEffectFrame frame;
  frame.info.sampleFormat = 0;
  frame.info.channelCount = static_cast<uint8_t>(channels_);
  frame.info.frameCount = kXAudioFrameSamples;
  frame.info.samples = frame_.data();
  for (ChainEffect& entry : chain) {
    if (entry.enabled && entry.effect != nullptr) entry.effect->Process(&frame);
  }
}

void EngineVoice::MixInto(float* master, uint32_t master_channels) {
  for (const VoiceOutput& output : outputs) {
    float* target = output.destination != nullptr ? output.destination->frame() : master;
    const uint32_t target_channels =
        output.destination != nullptr ? output.destination->channels() : master_channels;
    for (const XAudioChannelRoute& route : output.routes) {
      if (route.inputChannel >= channels_ || route.outputChannel >= target_channels) continue;
      const float gain = route.volume * volume;
      const float* in = frame_.data() + size_t{route.inputChannel} * kXAudioFrameSamples;
      float* out = target + size_t{route.outputChannel} * kXAudioFrameSamples;
      for (uint32_t i = 0; i < kXAudioFrameSamples; ++i) out[i] += in[i] * gain;
    }
  }
}

}  // namespace loom::audio
