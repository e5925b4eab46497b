// game/audio/spectrum_tap_effect.h: the effect on the second submix voice that lets the
// Visualiser hear what is sent there. It leaves the frame as it is; from channels 0 and 1 it
// builds the interleaved stereo block the Visualiser's analysis takes (AnalyseMusicSamples) and
// then marks the spectrum ready. Its two parameters (a value within the pitch bounds and a
// switch) are kept and reported; the analysis does not use them.
#pragma once

#include <cstdint>

#include "game/audio/audio_effect_base.h"

namespace game {

class SpectrumTapEffect final : public PitchAndSwitchEffect<SpectrumTapEffect> {
 public:
  uint32_t Release() override;
  loom::audio::HResult Process(loom::audio::XAudioEffectFrame* frame) override;

 private:
  friend class PitchAndSwitchEffect<SpectrumTapEffect>;
  // params_ are kept and reported only.
  explicit SpectrumTapEffect(uint32_t create_value) : PitchAndSwitchEffect(create_value, 1) {}
};

}  // namespace game
