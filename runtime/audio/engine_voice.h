// runtime/audio/engine_voice.h: a voice inside the engine (audio_engine.h): its effect chain,
// its destinations and its working frame; a source voice also plays its queued buffers through
// a resampler.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "runtime/audio/buffer_reader.h"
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

// Plays queued buffers one after the other at a rate of `step` source frames per output frame,
// by 4-point cubic interpolation (a step of 1.0 copies the source exactly).
class SourcePlayer {
 public:
  explicit SourcePlayer(uint32_t channels) : channels_(channels) {}
  void Queue(std::unique_ptr<BufferReader> buffer);
  void Flush();
  // Something submitted is not played out yet.
  bool HasData() const;
  uint32_t queued() const { return static_cast<uint32_t>(buffers_.size()); }
  uint64_t played() const { return played_; }
  // Fills `frames` frames of the planar `planes` (kXAudioFrameSamples apart); frames after the
  // end of the data are silence.
  void Render(double step, float* planes, uint32_t frames);

 private:
  static constexpr uint32_t kStagingFrames = 256;
  // The next source frame into `frame`; false when everything queued has been read.
  bool Pull(float* frame);
  void Prime();

  const uint32_t channels_;
  std::deque<std::unique_ptr<BufferReader>> buffers_;
  std::array<float, kStagingFrames * kXAudioMaxChannels> staging_{};
  uint32_t staged_ = 0;  // frames in staging_
  uint32_t staging_read_ = 0;
  // The four frames around the play head: history_[1] is the current one, history_[0] the one
  // before it; real_[k] says whether slot k came from the data.
  std::array<std::array<float, kXAudioMaxChannels>, 4> history_{};
  std::array<bool, 4> real_{};
  bool primed_ = false;
  double fraction_ = 0.0;
  uint64_t played_ = 0;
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
