// game/audio/spectrum_tap_effect.h: the effect on the second submix voice that lets the
// Visualiser hear what is sent there. It leaves the frame as it is; from channels 0 and 1 it
// builds the interleaved stereo block the Visualiser's analysis takes (AnalyseMusicSamples) and
// then marks the spectrum ready. Its two parameters (a value within the pitch bounds and a
// switch) are kept and reported; the analysis does not use them.
#pragma once

#include <cstdint>

#include "game/audio/audio_effect_base.h"

namespace game {

class SpectrumTapEffect final : public AudioEffectBase {
 public:
  static loom::audio::HResult GetInstanceSize(const loom::audio::XAudioEffectCreateRecord* record,
                                              uint32_t* size);
  static loom::audio::HResult Create(const loom::audio::XAudioEffectCreateRecord* record,
                                     loom::audio::XAudioEffectAllocator* allocator,
                                     loom::audio::XAudioEffect** effect);

  uint32_t Release() override;
  loom::audio::HResult GetParameter(uint32_t id, uint32_t count,
                                    loom::audio::XAudioEffectParamValue* value) override;
  loom::audio::HResult SetParameter(uint32_t id, uint32_t count,
                                    const loom::audio::XAudioEffectParamValue* value) override;
  loom::audio::HResult Process(loom::audio::XAudioEffectFrame* frame) override;

 private:
  explicit SpectrumTapEffect(uint32_t create_value) : AudioEffectBase(create_value, 1) {}

  PitchAndSwitch params_;  // kept and reported only
};

}  // namespace game
