// Running one of the game's effects on its own: an instance built by its type's callbacks in
// engine-style memory, and frames handed to it directly.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "runtime/audio/engine_voice.h"
#include "runtime/audio/xaudio.h"

namespace game::testing {

inline constexpr uint32_t kEffectFrame = loom::audio::kXAudioFrameSamples;

template <typename Effect>
class EffectUnderTest {
 public:
  // A nonzero shortfall makes the arena that many bytes smaller than the size the effect asks for.
  // It must not exceed that size, or the unsigned subtraction wraps.
  explicit EffectUnderTest(uint32_t create_value = 0, uint32_t shortfall = 0) {
    const loom::audio::XAudioEffectCreateRecord record{1, create_value};
    uint32_t size = 0;
    Effect::GetInstanceSize(&record, &size);
    arena_ = std::make_unique<loom::audio::EffectArena>(size - shortfall);
    loom::audio::XAudioEffect* made = nullptr;
    Effect::Create(&record, arena_.get(), &made);
    // If Create leaves made null, effect_ is null too, so check get() before calling Process, Set
    // or Get.
    effect_ = static_cast<Effect*>(made);
  }
  ~EffectUnderTest() {
    // A test may have dropped the last reference itself, so the count is read first. The arena
    // still exists here, since members are destroyed after this body.
    if (effect_ != nullptr && effect_->references() > 0) effect_->Release();
  }
  Effect* operator->() const { return effect_; }
  Effect* get() const { return effect_; }

  // One frame of `channels` planes, processed in place.
  void Process(std::vector<float>& planes, uint8_t channels) {
    loom::audio::XAudioEffectFrame frame;
    frame.info.channelCount = channels;
    frame.info.frameCount = loom::audio::kXAudioFrameSamples;
    // The planes lie one after another, so the vector must hold channels * kEffectFrame floats.
    frame.info.samples = planes.data();
    effect_->Process(&frame);
  }

  loom::audio::HResult Set(uint32_t id, float value) {
    const loom::audio::XAudioEffectParamValue record{value, 0};
    return effect_->SetParameter(id, 1, &record);
  }
  std::pair<loom::audio::HResult, float> Get(uint32_t id) {
    // Both start values are nonzero, so a zero read back, even for a refused id, was written by
    // GetParameter.
    loom::audio::XAudioEffectParamValue record{-7.0f, 9};
    const loom::audio::HResult result = effect_->GetParameter(id, 1, &record);
    EXPECT_EQ(record.reserved, 0u);
    return {result, record.value};
  }

 private:
  std::unique_ptr<loom::audio::EffectArena> arena_;
  Effect* effect_ = nullptr;
};

}  // namespace game::testing
