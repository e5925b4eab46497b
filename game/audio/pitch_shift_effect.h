// game/audio/pitch_shift_effect.h: the pitch shift on the music voice, which speed-up play uses
// to bring the song's pitch back down while the voice plays faster. The shifting is SoundTouch's
// time-stretch at 48 kHz on two channels (pitch_shift_processor.h). Each engine frame goes in
// and 256 processed frames come out over it; for the first 30 frames the effect writes silence
// while the processor fills, so the output runs 7,680 frames behind the input.
//
// Parameter 0 is the shift in octaves, within the module's bounds, handed to the processor at
// the start of the next frame; parameter 1 is a switch (0 or 1) that is kept and reported only.
// A mono frame is shifted as two equal channels and folded back; a frame of more channels has
// its first two shifted and the others left alone.
#pragma once

#include <cstdint>

#include "game/audio/audio_effect_base.h"
#include "game/audio/pitch_shift_processor.h"

namespace game {

inline constexpr int32_t kPitchShiftWarmUpFrames = 30;

class PitchShiftEffect final : public AudioEffectBase {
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

  int32_t blockCount() const { return block_count_; }
  bool hasProcessor() const { return alive_; }

 private:
  explicit PitchShiftEffect(uint32_t create_value);

  PitchAndSwitch params_;  // 0 the shift in octaves, 1 the kept switch
  float applied_pitch_;
  bool alive_ = true;
  PitchShiftProcessor processor_;
  int32_t block_count_ = 0;
  int32_t warm_up_blocks_ = kPitchShiftWarmUpFrames;
};

}  // namespace game
