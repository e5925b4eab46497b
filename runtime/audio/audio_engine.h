// runtime/audio/audio_engine.h: the engine behind the calls of xaudio.h. One pass renders
// 256 frames at 48 kHz: every source voice in creation order (resampled from its own rate at its
// pitch, through its effect chain, at its volume, into its destinations by channel map), then
// every submix voice in creation order (its chain on what was sent to it, then into the
// master), then the 6-channel master folded down to stereo: left = 0 + 0.7071 x (2 + 4) +
// 0.5 x 3, right = 1 + 0.7071 x (2 + 5) + 0.5 x 3. The engine lock is held for the whole pass,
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
