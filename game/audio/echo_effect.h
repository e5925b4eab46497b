// game/audio/echo_effect.h: the game's echo, on the first submix voice. One mono delay line of
// six seconds holds what the voice played; each sample adds the delayed signal, scaled by the
// echo gain and smoothed by a one-pole low-pass filter, and the sum goes back into the line, so
// each repeat is the last one scaled and filtered again. On a voice of two or more channels the
// first two pass unchanged and every further channel carries the repeats alone (the fold-down to
// stereo brings them back); a mono voice carries the sum. All channels share the one line.
//
// The parameters: 0 the delay time (in units the module's delay scale turns into samples),
// 1 the echo gain, 2 a value kept and reported but not used. The line's length comes from the
// module, kept between 1 and the line's capacity; the delay never exceeds it, and the gain
// applied round the loop stays below what would let the repeats grow.
#pragma once

#include <array>
#include <cstdint>

#include "game/audio/audio_effect_base.h"

namespace game {

inline constexpr uint32_t kEchoLineCapacity = 288000;  // samples: 6 s at 48 kHz
inline constexpr int32_t kEchoInitialDelay = 19200;    // samples: 0.4 s

class EchoEffect : public AudioEffectBase {
 public:
  static loom::audio::HResult GetInstanceSize(const loom::audio::XAudioEffectCreateRecord* record,
                                              uint32_t* size);
  static loom::audio::HResult Create(const loom::audio::XAudioEffectCreateRecord* record,
                                     loom::audio::XAudioEffectAllocator* allocator,
                                     loom::audio::XAudioEffect** effect);
  // Builds the instance in `memory` (engine memory of sizeof(EchoEffect) bytes).
  static EchoEffect* Init(void* memory, uint32_t create_value);

  // Takes the line from the engine's allocator and clears it; only Create calls it.
  virtual loom::audio::HResult AllocateDelayLine(
      const loom::audio::XAudioEffectCreateRecord* record,
      loom::audio::XAudioEffectAllocator* allocator);

  uint32_t Release() override;
  loom::audio::HResult GetParameter(uint32_t id, uint32_t count,
                                    loom::audio::XAudioEffectParamValue* value) override;
  loom::audio::HResult SetParameter(uint32_t id, uint32_t count,
                                    const loom::audio::XAudioEffectParamValue* value) override;
  loom::audio::HResult Process(loom::audio::XAudioEffectFrame* frame) override;

  int32_t delay() const { return delay_; }
  int32_t writePosition() const { return write_position_; }
  uint32_t lineLength() const { return line_length_; }
  float filterGain() const { return filter_gain_; }
  float filterPole() const { return filter_pole_; }
  const float* line() const { return line_; }

 private:
  explicit EchoEffect(uint32_t create_value);

  float echo_gain_;
  float delay_time_;
  int32_t delay_ = kEchoInitialDelay;
  float* line_ = nullptr;
  int32_t write_position_ = 0;
  float parameter2_;
  float filter_gain_ = 0.0f;
  float filter_pole_ = 0.0f;
  std::array<float, 6> last_delayed_{};
  std::array<float, 6> last_output_{};
  uint32_t line_length_;
  float loop_gain_limit_ = 0.0f;  // the largest echo gain that keeps the repeats decaying
};

}  // namespace game
