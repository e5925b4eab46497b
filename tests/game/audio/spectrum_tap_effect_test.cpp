/*
 * Feeds frames straight into the spectrum tap effect and reads what it publishes in Game(): the
 * levels of a bin set and the ready flag. The fixture allocates the bins and clears the slot and
 * flag first, and frees the bins afterwards because Game() outlives each test. Parameters are
 * checked through the result codes and the values read back.
 */
#include "game/audio/spectrum_tap_effect.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/flow/game_instance.h"
#include "game/module_data.h"
#include "tests/game/audio/effect_test_support.h"

namespace game {
namespace {

using Tap = testing::EffectUnderTest<SpectrumTapEffect>;

class SpectrumTapEffectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    md::LoadSynthetic();
    for (auto& bins : Game().spectrumBins) bins = std::make_unique<SpectrumBins>();
    Game().spectrumSlot = 0;
    Game().spectrumReady = 0;
  }
  void TearDown() override {
    for (auto& bins : Game().spectrumBins) bins.reset();
  }
};

TEST_F(SpectrumTapEffectTest, ItMeasuresChannelsZeroAndOneAndLeavesTheFrameAlone) {
  Tap tap;
  std::vector<float> frame(6 * testing::kEffectFrame, 0.0f);
  // Samples are stored channel after channel, so the first two blocks of kEffectFrame are channels
  // 0 and 1.
  std::fill(frame.begin(), frame.begin() + 2 * testing::kEffectFrame, 1.0f);  // channels 0, 1
  std::fill(frame.begin() + 2 * testing::kEffectFrame, frame.end(), 9.0f);    // not measured
  const std::vector<float> input = frame;
  // Starting at 1.0 makes the measured level equal to the old one, so it stays put.
  Game().spectrumLevels[1] = 1.0f;
  tap.Process(frame, 6);
  EXPECT_EQ(frame, input);
  EXPECT_EQ(Game().spectrumLevels[1].load(), 1.0f);  // a constant 1.0 has the level 1.0
  EXPECT_EQ(Game().spectrumReady.load(), 1);

  std::vector<float> silence(6 * testing::kEffectFrame, 0.0f);
  // Silence halves the level per frame: 1.0, 0.5, 0.25, 0.125.
  for (float expected : {0.5f, 0.25f, 0.125f}) {
    tap.Process(silence, 6);
    EXPECT_EQ(Game().spectrumLevels[1].load(), expected);
  }
}

TEST_F(SpectrumTapEffectTest, ItsParametersAreKeptAndReported) {
  Tap tap;
  const md::ModuleData& data = md::Data();
  EXPECT_EQ(tap.Set(0, data.kPitchShiftMax), loom::audio::kXAudioOk);
  // Id 256 reads back what was stored through id 0.
  EXPECT_EQ(tap.Get(256).second, data.kPitchShiftMax);
  EXPECT_EQ(tap.Set(0, data.kPitchShiftMax * 2.0f), loom::audio::kXAudioFail);
  EXPECT_EQ(tap.Set(257, 0.5f), loom::audio::kXAudioOk);
  // The 0.5 was accepted through id 257, yet id 1 reports 0.0.
  EXPECT_EQ(tap.Get(1).second, 0.0f);
  EXPECT_EQ(tap.Set(1, 1.5f), loom::audio::kXAudioFail);
  EXPECT_EQ(tap.Get(2), std::make_pair(loom::audio::kXAudioFail, 0.0f));
  EXPECT_EQ(tap->Release(), 0u);
}

}  // namespace
}  // namespace game
