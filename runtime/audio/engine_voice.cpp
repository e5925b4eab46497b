/*
 * Holds one voice's working frame and carries it through its effects and into its destinations.
 * The frame is planar, one run of kXAudioFrameSamples per channel. RunChain changes it in place,
 * so each enabled effect hears the result of those before it, and MixInto then adds it to the
 * targets without clearing them, which lets several voices share one destination. Effect memory
 * comes from an arena that hands out blocks in sequence and frees them together.
 */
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

// One channel of a frame added into a destination's plane: a fixed-length loop over planes that
// never overlap, so it vectorises.
void MixPlane(const float* __restrict in, float gain, float* __restrict out) {
  for (uint32_t i = 0; i < kXAudioFrameSamples; ++i) out[i] += in[i] * gain;
}

}  // namespace

EffectArena::EffectArena(uint32_t size)
    : base_(static_cast<std::byte*>(
          ::operator new(size + kPaddingAllowance, kArenaAlignment, std::nothrow))),
      size_(size) {
  if (base_ != nullptr) std::memset(base_, 0, size_ + kPaddingAllowance);
}

EffectArena::~EffectArena() { ::operator delete(base_, kArenaAlignment); }

void* EffectArena::Allocate(uint32_t bytes) {
  // Rounds up to the next multiple of 16: with 20 bytes used, the block starts at 32.
  const size_t start = (used_ + kAllocationAlignment - 1) & ~(kAllocationAlignment - 1);
  const size_t capacity = size_ + kPaddingAllowance;
  // The effect's own bytes are counted apart from the padding, so alignment does not eat into its
  // reservation. Comparing against what is left, rather than adding, keeps a huge request from
  // wrapping round.
  if (base_ == nullptr || bytes > size_ - requested_ || start > capacity ||
      bytes > capacity - start) {
    return nullptr;
  }
  requested_ += bytes;
  used_ = start + bytes;
  return base_ + start;
}

EngineVoice::EngineVoice(Kind kind, uint32_t channels)
    : kind_(kind), channels_(channels), frame_(size_t{channels} * kXAudioFrameSamples, 0.0f) {
  if (kind == Kind::kSource) player = std::make_unique<SourcePlayer>(channels);
}

EngineVoice::~EngineVoice() {
  for (ChainEffect& entry : chain) {
    // Runs before the chain's members are destroyed, so the arena behind an effect still exists
    // while it is released.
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
      // A route naming a channel that either side lacks is skipped, since its plane would lie
      // outside the frame.
      if (route.inputChannel >= channels_ || route.outputChannel >= target_channels) continue;
      const float gain = route.volume * volume;
      if (gain == 0.0f) continue;
      MixPlane(frame_.data() + size_t{route.inputChannel} * kXAudioFrameSamples, gain,
               target + size_t{route.outputChannel} * kXAudioFrameSamples);
    }
  }
}

}  // namespace loom::audio
