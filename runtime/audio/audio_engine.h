// runtime/audio/audio_engine.h: the engine behind the calls of xaudio.h. One pass renders
// 256 frames at 48 kHz: every source voice in creation order (resampled from its own rate at its
// pitch, through its effect chain, at its volume, into its destinations by channel map), then
// every submix voice in creation order (its chain on what was sent to it, then into the
// master), then the 6-channel master folded down to stereo: left = 0 + 0.7071 x (2 + 4) +
// 0.5 x 3, right = 1 + 0.7071 x (2 + 5) + 0.5 x 3, through the output limiter (OutputLimiter).
// The engine lock is held for the whole pass,
// with flush-to-zero and denormals-are-zero set, so no effect sees a parameter change halfway
// through a frame and a decaying echo costs nothing once it is inaudible.
//
// The engine is the one XAudioInitialize makes. Attached to the runtime's audio output it
// renders that output's passes (on the device's thread, or the pacer's without a device);
// without one, tests render passes themselves.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "runtime/audio/audio_system.h"
#include "runtime/audio/xaudio.h"
#include "runtime/kernel/critical_section.h"

namespace loom::audio {

class EngineVoice;

// Keeps the stereo output within full scale, where the voices' own levels (a song at full
// volume under a volley of bursts) can take the sum past it and a 16-bit device would clip: one
// gain for both channels, so the balance between them and between the voices stays as mixed.
// The gain is 1 while the mix stays within full scale, so such a mix passes untouched. Before a
// frame that would pass full scale it comes down to what that frame needs, over at most
// kAttackFrames frames ahead of it within the pass (a pass is rendered whole before it is handed
// on, so this adds no delay); afterwards it returns towards 1 with a time constant of
// kReleaseSeconds.
class OutputLimiter {
 public:
  static constexpr uint32_t kAttackFrames = 96;  // 2 ms at 48 kHz
  static constexpr double kReleaseSeconds = 0.1;
  // The largest magnitude a limited frame keeps, a little under full scale so that rounding
  // never takes a limited sample past it.
  static constexpr float kCeiling = 0.999f;

  // Limits `frames` interleaved stereo frames in place.
  void Process(float* stereo, uint32_t frames);
  float gain() const { return gain_; }

 private:
  float gain_ = 1.0f;
  std::vector<float> wanted_;
};

class Engine {
 public:
  explicit Engine(const XAudioEngineParameters& parameters);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // One pass of stereo, interleaved.
  void Render(PassBuffer out);
  // `passes` passes one after the other, interleaved stereo (an offline render).
  std::vector<float> RenderPasses(uint32_t passes);

  kernel::CriticalSection& lock() { return lock_; }
  const XAudioEngineParameters& parameters() const { return parameters_; }
  size_t voice_count() const;

  // The calls of xaudio.h, with the engine lock held by the caller.
  HResult RegisterEffect(XAudioEffectRegistration& registration);
  HResult UnregisterEffect(const XAudioEffectUnregistration& unregistration);
  HResult CreateSourceVoice(const XAudioSourceVoiceInit& init, XAudioVoice** handle);
  HResult CreateSubmixVoice(const XAudioSubmixVoiceInit& init, XAudioVoice** handle);
  HResult ReleaseVoice(XAudioVoice* handle);
  // The voice a handle names, or null (null, released or never made).
  EngineVoice* Find(XAudioVoice* handle) const;

 private:
  struct EffectType {
    XAudioEffectSizeCallback size = nullptr;
    XAudioEffectCreateCallback create = nullptr;
  };

  HResult BuildChain(const XAudioEffectChain* chain, EngineVoice& voice);
  HResult BuildOutputs(const XAudioVoiceOutput* output, EngineVoice& voice, bool submix);
  XAudioVoice* Adopt(std::unique_ptr<EngineVoice> voice);

  const XAudioEngineParameters parameters_;
  kernel::CriticalSection lock_;
  std::unordered_map<uint8_t, EffectType> effect_types_;
  uint8_t next_effect_id_ = 1;
  std::unordered_map<uintptr_t, std::unique_ptr<EngineVoice>> voices_;
  std::vector<EngineVoice*> sources_;  // creation order
  std::vector<EngineVoice*> submixes_;
  uintptr_t next_handle_ = 1;
  std::vector<float> master_;  // kXAudioMaxChannels planes of a pass
  OutputLimiter limiter_;
};

// The engine XAudioInitialize made; null before it and after ShutdownEngine.
Engine* CurrentEngine();

// Points the engine at the runtime's audio output (null detaches): the current engine, and one
// made later, renders that output's passes.
void AttachEngineOutput(AudioSystem* output);

// Detaches the engine from the output and ends it with every voice and registration; the next
// XAudioInitialize starts afresh. The runtime's teardown and the tests call it.
void ShutdownEngine();

}  // namespace loom::audio
