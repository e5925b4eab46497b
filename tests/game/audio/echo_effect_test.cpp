/*
 * Runs frames of samples through the echo and compares them with the filter's response worked out
 * from the module's constants. The echo keeps its delay line, filter state and write position
 * between frames, so each test builds its own echo and the order of calls within a test matters.
 * The synthetic constants are loaded before each test, because both the echo and the expected
 * values depend on them. Later tests cover parameter limits, reference counting and an echo that
 * has no line.
 */
#include "game/audio/echo_effect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/module_data.h"
#include "tests/game/audio/effect_test_support.h"

namespace game {
namespace {

using Echo = testing::EffectUnderTest<EchoEffect>;

class EchoEffectTest : public ::testing::Test {
 protected:
  void SetUp() override { md::LoadSynthetic(); }

  // The filter as the module's constants design it, computed here by hand.
  static float Pole() {
    const md::ModuleData& data = md::Data();
    const float w = static_cast<float>(std::atan(data.kEchoCutoffTerm));
    // This equals (g - w) / (g + w) with g as kEchoGainMax; for g = 1 and w = 0.5 the pole would
    // be 1/3.
    return -((w - data.kEchoGainMax) / (w + data.kEchoGainMax));
  }
  static float Gain() {
    const md::ModuleData& data = md::Data();
    return data.kEchoParam2Max * (data.kEchoGainMax - Pole());
  }
};

TEST_F(EchoEffectTest, AnImpulseRepeatsAfterTheDelayThroughTheFilter) {
  Echo echo;
  ASSERT_EQ(echo->delay(), kEchoInitialDelay);
  ASSERT_EQ(echo.Set(1, 0.5f), loom::audio::kXAudioOk);
  const float b = Gain();
  const float c = Pole();
  EXPECT_FLOAT_EQ(echo->filterGain(), b);
  EXPECT_FLOAT_EQ(echo->filterPole(), c);
  std::vector<float> out;
  // The division rounds down, and the two extra frames make the output reach past the second
  // repeat at twice the delay.
  for (uint32_t f = 0; f < 2 * kEchoInitialDelay / testing::kEffectFrame + 2; ++f) {
    std::vector<float> frame(testing::kEffectFrame, 0.0f);
    if (f == 0) frame[0] = 1.0f;
    echo.Process(frame, 1);
    out.insert(out.end(), frame.begin(), frame.end());
  }
  EXPECT_EQ(out[0], 1.0f);
  for (size_t i = 1; i < kEchoInitialDelay; ++i) ASSERT_EQ(out[i], 0.0f) << i;
  // The first repeat: the filter's answer to half the impulse; the second, one delay later, is
  // the first's sum (repeat and silence) scaled and filtered again.
  std::vector<float> first(8);
  float previous_delayed = 0.0f;
  float previous = 0.0f;
  for (size_t i = 0; i < first.size(); ++i) {
    const float delayed = i == 0 ? 0.5f : 0.0f;
    // The filter adds the current and previous delayed samples and feeds back its last output. The
    // impulse gives 0.5b, then 0.5b(1 + c), and from there each value is c times the one before.
    first[i] = b * (delayed + previous_delayed) + c * previous;
    previous_delayed = delayed;
    previous = first[i];
  }
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_NEAR(out[kEchoInitialDelay + i], first[i], 1e-7f) << i;
  }
  // One term is enough here: the sample before is silence, and the first repeat's tail has faded
  // below the tolerance over a whole delay.
  EXPECT_NEAR(out[2 * kEchoInitialDelay], b * (0.5f * first[0]), 1e-7f);
}

TEST_F(EchoEffectTest, AConstantSettlesAtTheLoopsGain) {
  Echo echo;
  echo.Set(0, 256.0f / md::Data().kEchoDelayScale);
  ASSERT_EQ(echo->delay(), 256);
  echo.Set(1, 0.5f);
  // The filter passes zero frequency at 2b / (1 - c), so each sum s = u + g (2b / (1 - c)) s.
  const float dc = 2.0f * Gain() / (1.0f - Pole());
  // dc works out as 2 * kEchoParam2Max * (kEchoGainMax - c) / (1 - c), so this holds only while
  // kEchoGainMax is very close to 1.
  EXPECT_NEAR(dc, 2.0f * md::Data().kEchoParam2Max, 1e-6f);
  std::vector<float> frame;
  for (int f = 0; f < 200; ++f) {
    frame.assign(testing::kEffectFrame, 1.0f);
    echo.Process(frame, 1);
  }
  // Solving s = 1 + 0.5 * dc * s gives this limit; a dc of 0.8 would settle at 1 / 0.6, about
  // 1.67.
  EXPECT_NEAR(frame[testing::kEffectFrame - 1], 1.0f / (1.0f - 0.5f * dc), 1e-4f);
  // At the largest gain the repeats still die away.
  echo.Set(1, md::Data().kEchoGainMax);
  for (int f = 0; f < 2000; ++f) {
    frame.assign(testing::kEffectFrame, 1.0f);
    echo.Process(frame, 1);
  }
  // A loop that lost nothing would gain 1 with each pass of 256 samples and stand near 2000 by
  // now, so the bound shows that it still loses some.
  EXPECT_LT(frame[0], 1001.0f);
  EXPECT_TRUE(std::isfinite(frame[0]));
}

TEST_F(EchoEffectTest, WideFramesKeepTheirFirstTwoChannelsAndCarryTheRepeatsOnTheRest) {
  Echo echo;
  echo.Set(0, 0.0f);  // no delay: each sample reads what the channel before wrote there
  echo.Set(1, 0.5f);
  std::vector<float> frame(6 * testing::kEffectFrame);
  for (uint32_t k = 0; k < 6; ++k) {
    for (uint32_t i = 0; i < testing::kEffectFrame; ++i)
      frame[k * testing::kEffectFrame + i] = 0.1f * static_cast<float>(k + 1);
  }
  const std::vector<float> input = frame;
  echo.Process(frame, 6);
  for (uint32_t i = 0; i < 2 * testing::kEffectFrame; ++i) ASSERT_EQ(frame[i], input[i]);
  for (uint32_t i = 2 * testing::kEffectFrame; i < 6 * testing::kEffectFrame; ++i)
    ASSERT_NE(frame[i], input[i]);
  // The line holds the last channel's sums; a mono frame next reads them.
  EXPECT_NEAR(echo->line()[10], 0.6f + frame[5 * testing::kEffectFrame + 10], 1e-6f);

  std::vector<float> stereo = {input.begin(), input.begin() + 2 * testing::kEffectFrame};
  echo.Process(stereo, 2);
  for (uint32_t i = 0; i < 2 * testing::kEffectFrame; ++i) ASSERT_EQ(stereo[i], input[i]);
  // The position has moved by 256 for each of the two frames, whatever their channel count.
  EXPECT_EQ(echo->writePosition(), static_cast<int32_t>(512 % echo->lineLength()));
}

TEST_F(EchoEffectTest, ParametersAreCheckedUnderTheirEightBitIds) {
  Echo echo(0xBEEF);
  const md::ModuleData& data = md::Data();
  uint32_t value = 0;
  echo->GetCreateValue(&value);
  EXPECT_EQ(value, 0xBEEFu);
  loom::audio::XAudioEffectInfo info;
  echo->GetInfo(&info);
  EXPECT_EQ(info.kind, 1);
  EXPECT_EQ(info.value, 1);

  EXPECT_EQ(echo.Get(0).second, data.kEchoDelayTimeDefault);
  EXPECT_EQ(echo.Set(0, -0.1f), loom::audio::kXAudioFail);
  // A refused value leaves the delay in use as it was.
  EXPECT_EQ(echo->delay(), kEchoInitialDelay);
  EXPECT_EQ(echo.Set(0, data.kEchoDelayTimeMax), loom::audio::kXAudioOk);
  EXPECT_EQ(echo->delay(), static_cast<int32_t>(data.kEchoDelayTimeMax * data.kEchoDelayScale));
  EXPECT_LE(static_cast<uint32_t>(echo->delay()), echo->lineLength());
  EXPECT_EQ(echo.Set(256 + 1, 0.25f), loom::audio::kXAudioOk);  // id 257 is parameter 1
  EXPECT_EQ(echo.Get(1).second, 0.25f);
  EXPECT_EQ(echo.Set(1, data.kEchoGainMax * 2.0f), loom::audio::kXAudioFail);
  EXPECT_EQ(echo.Set(2, data.kEchoParam2Max), loom::audio::kXAudioOk);
  // NaN compares false against both bounds, so a check that only looks for values outside the
  // range would let it in.
  EXPECT_EQ(echo.Set(2, NAN), loom::audio::kXAudioFail);
  EXPECT_EQ(echo.Get(3), std::make_pair(loom::audio::kXAudioFail, 0.0f));
  EXPECT_EQ(echo.Set(3, 0.0f), loom::audio::kXAudioFail);

  EXPECT_EQ(echo->AddRef(), 2u);
  EXPECT_EQ(echo->Release(), 1u);
  EXPECT_NE(echo->line(), nullptr);
  // The last Release drops the line, yet the object must remain readable, since line() is called
  // on it afterwards.
  EXPECT_EQ(echo->Release(), 0u);
  EXPECT_EQ(echo->line(), nullptr);
}

TEST_F(EchoEffectTest, WithoutItsLineTheEchoLetsFramesPass) {
  Echo echo(0, sizeof(float));  // the allocator cannot give the line
  ASSERT_NE(echo.get(), nullptr);
  EXPECT_EQ(echo->line(), nullptr);
  std::vector<float> frame(6 * testing::kEffectFrame, 0.5f);
  echo.Process(frame, 6);
  // Even channels three to six, which a working echo overwrites with repeats, keep their input.
  for (float sample : frame) ASSERT_EQ(sample, 0.5f);
}

}  // namespace
}  // namespace game
