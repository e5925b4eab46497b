/*
 * Checks the path from a block of interleaved stereo samples to the smoothed level and frequency
 * bins. The level is taken over both channels, while only the left channel is extracted,
 * transformed in place and turned into magnitudes. Results are averaged with what the writer's
 * slot already holds, and that slot is the one `spectrumSlot` does not name. The slots live in the
 * shared Game(), so the fixture allocates the bins and zeroes the levels before each test.
 */
#include "game/fireworks/spectrum_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "game/flow/game_instance.h"
#include "game/module_data.h"

namespace game {
namespace {

class SpectrumAnalysisTest : public ::testing::Test {
 protected:
  void SetUp() override {
    md::LoadSynthetic();
    for (auto& bins : Game().spectrumBins) bins = std::make_unique<SpectrumBins>();
    Game().spectrumSlot = 0;
    for (auto& level : Game().spectrumLevels) level = 0.0f;
  }
  void TearDown() override {
    for (auto& bins : Game().spectrumBins) bins.reset();
  }
};

// A whole number of cycles fits into the n samples, so the energy falls into a single bin with no
// leakage. The phase is computed in double to keep its error below the test tolerances.
std::vector<float> Wave(int n, int bin, float amplitude, bool sine) {
  std::vector<float> x(static_cast<size_t>(n));
  for (int t = 0; t < n; ++t) {
    const double phase = 2.0 * M_PI * bin * t / n;
    x[static_cast<size_t>(t)] =
        amplitude * static_cast<float>(sine ? std::sin(phase) : std::cos(phase));
  }
  return x;
}

TEST_F(SpectrumAnalysisTest, TheTransformLeavesAScaledHalfComplexSpectrum) {
  // The transform divides by n: the sum gives (3 + 1) / 2 = 2 and the difference (3 - 1) / 2 = 1.
  std::vector<float> two = {3.0f, 1.0f};
  FftInPlace(two.data(), 2);
  EXPECT_EQ(two, (std::vector<float>{2.0f, 1.0f}));

  for (int n : {4, 16, 256, 512}) {
    SCOPED_TRACE(n);
    std::vector<float> constant(static_cast<size_t>(n), 0.75f);
    FftInPlace(constant.data(), n);
    EXPECT_NEAR(constant[0], 0.75f, 1e-6f);
    for (int k = 1; k < n; ++k) ASSERT_NEAR(constant[static_cast<size_t>(k)], 0.0f, 1e-6f) << k;
  }
  // Cosines show in the real parts, sines (negated) in the imaginary parts from the back.
  for (int k0 : {1, 5, 37, 127}) {
    SCOPED_TRACE(k0);
    std::vector<float> c = Wave(256, k0, 0.8f, false);
    FftInPlace(c.data(), 256);
    std::vector<float> s = Wave(256, k0, 0.8f, true);
    FftInPlace(s.data(), 256);
    for (int k = 0; k < 256; ++k) {
      // A real wave splits its amplitude between a bin and its mirror image, so 0.8 shows as 0.4.
      // Real part k sits at index k and imaginary part k at 256 - k: a sine in bin 5 appears at
      // index 251.
      const float cos_expected = k == k0 ? 0.4f : 0.0f;
      const float sin_expected = k == 256 - k0 ? -0.4f : 0.0f;
      ASSERT_NEAR(c[static_cast<size_t>(k)], cos_expected, 2e-5f) << k;
      ASSERT_NEAR(s[static_cast<size_t>(k)], sin_expected, 2e-5f) << k;
    }
  }
}

TEST_F(SpectrumAnalysisTest, MagnitudesLeaveOutTheMeanAndScaleByTheGain) {
  std::vector<float> x = Wave(256, 9, 0.5f, false);
  for (float& v : x) v += 0.3f;
  // The -1 filler is no possible magnitude, so an entry left unwritten fails its check.
  std::vector<float> magnitudes(128, -1.0f);
  ComputeMagnitudeSpectrum(x.data(), magnitudes.data(), 256);
  EXPECT_EQ(magnitudes[0], 0.0f);
  EXPECT_NEAR(x[0], 0.3f, 1e-6f);  // the mean stays in the transformed buffer only
  for (int k = 1; k < 128; ++k) {
    ASSERT_NEAR(magnitudes[static_cast<size_t>(k)],
                k == 9 ? md::Data().kSpectrumGain * 0.25f : 0.0f, 2e-5f)
        << k;
  }
}

TEST_F(SpectrumAnalysisTest, LevelsAndTheFirstChannel) {
  std::vector<float> source(512);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<float>(i);
  // The count covers both channels, so half of it is written, rounded down: 13 gives 6 values, the
  // last being source[10] = 10 = 2 * 5. The -1 filler does not occur in the source and so marks
  // what was left alone.
  for (const auto& [count, written] :
       {std::pair{512, 256}, std::pair{13, 6}, std::pair{1, 0}, std::pair{0, 0}}) {
    std::vector<float> out(300, -1.0f);
    ExtractFirstChannel(source.data(), out.data(), count);
    EXPECT_EQ(std::count_if(out.begin(), out.end(), [](float v) { return v != -1.0f; }), written);
    if (written > 0) {
      EXPECT_EQ(out[static_cast<size_t>(written - 1)], 2.0f * (written - 1));
    }
  }
  float level = 0.0f;
  std::vector<float> constant(512, -0.625f);
  ComputeRmsLevel(512, constant.data(), &level);
  // Exact comparison works because the squares and their sum are exact in float. The sign is lost
  // in the squaring.
  EXPECT_EQ(level, 0.625f);
  std::vector<float> square(512);
  for (size_t i = 0; i < square.size(); ++i) square[i] = i % 8 < 4 ? 0.5f : -0.5f;
  ComputeRmsLevel(512, square.data(), &level);
  EXPECT_EQ(level, 0.5f);
}

// Sizes the callers never pass give zeros, never a NaN that would stay in the smoothed buffers.
TEST_F(SpectrumAnalysisTest, AnEmptyCountOrASizeThatIsNoPowerOfTwoWritesZeros) {
  float level = -1.0f;
  const float sample = 0.5f;
  ComputeRmsLevel(0, &sample, &level);
  EXPECT_EQ(level, 0.0f);
  // None of these is a power of two. The transform clears its input as well as the magnitudes, so
  // no untransformed samples can be taken for a spectrum.
  for (int n : {6, 12, 100, 384}) {
    SCOPED_TRACE(n);
    std::vector<float> x = Wave(n, 1, 0.5f, false);
    for (float& v : x) v += 0.25f;
    std::vector<float> magnitudes(static_cast<size_t>(n / 2), -1.0f);
    ComputeMagnitudeSpectrum(x.data(), magnitudes.data(), n);
    EXPECT_EQ(x, std::vector<float>(static_cast<size_t>(n), 0.0f));
    EXPECT_EQ(magnitudes, std::vector<float>(static_cast<size_t>(n / 2), 0.0f));
  }
}

TEST_F(SpectrumAnalysisTest, ABlockGoesIntoTheWriterSlotAndOnlyItsLeftChannelIntoTheBins) {
  GameInstance& game = Game();
  std::vector<float> block(512, 0.0f);
  const std::vector<float> tone = Wave(256, 20, 0.5f, false);
  // Even indices are the left channel, so the right one stays silent.
  for (size_t j = 0; j < 256; ++j) block[2 * j] = tone[j];
  AnalyseMusicSamples(block.data());
  const float level = game.spectrumLevels[1].load();
  // The tone's RMS is 0.5 / sqrt(2). Half of the 512 samples are silent, which divides by sqrt(2)
  // again and gives 0.25. Averaged with the old level of 0, that leaves 0.125.
  EXPECT_NEAR(level, 0.5f * (0.5f / std::sqrt(2.0f) / std::sqrt(2.0f)), 1e-5f);
  EXPECT_NEAR((*game.spectrumBins[1])[20].load(), 0.5f * md::Data().kSpectrumGain * 0.25f, 1e-5f);
  EXPECT_EQ(game.spectrumLevels[0].load(), 0.0f);
  EXPECT_EQ((*game.spectrumBins[0])[20].load(), 0.0f);

  // The right channel alone moves the level, no bin; silence halves both.
  std::vector<float> right(512, 0.0f);
  for (size_t j = 0; j < 256; ++j) right[2 * j + 1] = tone[j];
  const float bin = (*game.spectrumBins[1])[20].load();
  AnalyseMusicSamples(right.data());
  // The right channel has the same raw level as the left had, twice the smoothed one, so the
  // average is 0.5 * (0.125 + 0.25) = 0.1875.
  EXPECT_NEAR(game.spectrumLevels[1].load(), 0.5f * (level + level * 2.0f), 1e-5f);
  EXPECT_NEAR((*game.spectrumBins[1])[20].load(), 0.5f * bin, 1e-6f);

  game.spectrumSlot = 1;  // the reader flipped: writers now fill slot 0
  std::vector<float> silence(512, 0.0f);
  game.spectrumLevels[0] = 1.0f;
  for (float expected : {0.5f, 0.25f, 0.125f}) {
    AnalyseMusicSamples(silence.data());
    EXPECT_EQ(game.spectrumLevels[0].load(), expected);
  }
}

}  // namespace
}  // namespace game
