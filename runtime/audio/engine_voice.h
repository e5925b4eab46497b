// runtime/audio/engine_voice.h: a voice inside the engine (audio_engine.h): its effect chain,
// its destinations and its working frame; a source voice also plays its queued buffers through
// a resampler (source_player.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/audio/source_player.h"
#include "runtime/audio/xaudio.h"

namespace loom::audio {

class EngineVoice;

// The frame an effect sees (xaudio.h declares it for the effects).
class XAudioEffectFrame {
 public:
  XAudioFrameInfo info;
};

// Memory the engine reserves for one effect instance; the instance's allocations come from it.
class EffectArena final : public XAudioEffectAllocator {
 public:
  explicit EffectArena(uint32_t size);
  ~EffectArena();
  EffectArena(const EffectArena&) = delete;
  EffectArena& operator=(const EffectArena&) = delete;
  void* Allocate(uint32_t bytes) override;
  bool valid() const { return base_ != nullptr; }

 private:
  std::byte* base_;
  size_t size_;  // the bytes reserved for the effect
  size_t requested_ = 0;
  size_t used_ = 0;  // including alignment padding
};

struct ChainEffect {
  XAudioEffect* effect = nullptr;
  std::unique_ptr<EffectArena> memory;
  bool enabled = true;
};

struct VoiceOutput {
  EngineVoice* destination = nullptr;  // null: the master
  std::vector<XAudioChannelRoute> routes;
};

class EngineVoice {
 public:
  enum class Kind : uint8_t { kSource, kSubmix };

  EngineVoice(Kind kind, uint32_t channels);
  ~EngineVoice();  // releases the chain's effects
  EngineVoice(const EngineVoice&) = delete;
  EngineVoice& operator=(const EngineVoice&) = delete;

  Kind kind() const { return kind_; }
  uint32_t channels() const { return channels_; }
  float* frame() { return frame_.data(); }
  void ClearFrame();
  // Runs the enabled effects of the chain over the working frame, in order.
  void RunChain();
  // Adds the working frame, at the voice's volume, into each destination's frame (or the
  // master's planes when a destination is null).
  void MixInto(float* master, uint32_t master_channels);

  float volume = 1.0f;
  std::vector<ChainEffect> chain;
  std::vector<VoiceOutput> outputs;

  // Source voices only.
  uint8_t format = 0;
  uint32_t sample_rate = 0;
  XmaStreamLayout layout;
  float pitch = 0.0f;
  bool started = false;
  std::unique_ptr<SourcePlayer> player;

 private:
  const Kind kind_;
  const uint32_t channels_;
  std::vector<float> frame_;
};

}  // namespace loom::audio
