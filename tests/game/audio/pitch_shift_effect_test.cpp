#include "game/audio/pitch_shift_effect.h"

#include <gtest/gtest.h>
#include <soundtouch/SoundTouch.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "game/fireworks/spectrum_analysis.h"
#include "game/module_data.h"
#include "runtime/audio/denormals.h"
#include "tests/game/audio/effect_test_support.h"

namespace game {
namespace {

constexpr uint32_t kWarmUpSamples = kPitchShiftWarmUpFrames * testing::kEffectFrame;
using Shift = testing::EffectUnderTest<PitchShiftEffect>;

// A sine at bin `bin` of a 4,096-point transform at 48 kHz, from sample `start` on.
float Tone(uint64_t sample, uint64_t start, int bin) {
  if (sample < start) return 0.0f;
  return 0.5f *
         static_cast<float>(std::sin(2.0 * M_PI * bin * static_cast<double>(sample) / 4096.0));
}

// Runs `frames` stereo frames of the tone through the effect and returns channel 0.
std::vector<float> ShiftTone(Shift& shift, int frames, uint64_t start, int bin,
                             uint8_t channels = 2) {
  std::vector<float> out;
  for (int f = 0; f < frames; ++f) {
    std::vector<float> frame(size_t{channels} * testing::kEffectFrame);
    for (uint32_t i = 0; i < testing::kEffectFrame; ++i) {
      const float v = Tone(uint64_t(f) * testing::kEffectFrame + i, start, bin);
      for (uint8_t c = 0; c < channels; ++c) frame[c * testing::kEffectFrame + i] = v;
    }
    shift.Process(frame, channels);
    out.insert(out.end(), frame.begin(), frame.begin() + testing::kEffectFrame);
  }
  return out;
}

int PeakBin(std::vector<float> block) {
  FftInPlace(block.data(), static_cast<int32_t>(block.size()));
  int best = 1;
  float best_power = 0.0f;
  const int n = static_cast<int>(block.size());
  for (int k = 1; k < n / 2; ++k) {
    const float power = block[k] * block[k] + block[n - k] * block[n - k];
    if (power > best_power) {
      best_power = power;
      best = k;
    }
  }
  return best;
}

class PitchShiftEffectTest : public ::testing::Test {
 protected:
  void SetUp() override { md::LoadSynthetic(); }
};

TEST_F(PitchShiftEffectTest, ItIsSilentWhileItWarmsUpAndRunsBehindByThoseFramesAndMore) {
  Shift shift;
  constexpr uint64_t kOnset = 40 * testing::kEffectFrame;
  const std::vector<float> out = ShiftTone(shift, 120, kOnset, 64);
  for (uint32_t i = 0; i < kWarmUpSamples; ++i) ASSERT_EQ(out[i], 0.0f) << i;
  EXPECT_EQ(shift->blockCount(), 120);
  // Before the tone starts the output is its (silent) input; the tone comes out at least the
  // warm-up later, and within the processor's own latency after that.
  const auto heard =
      std::find_if(out.begin(), out.end(), [](float s) { return std::fabs(s) > 0.05f; });
  ASSERT_NE(heard, out.end());
  const auto latency = static_cast<uint64_t>(heard - out.begin()) - kOnset;
  RecordProperty("latency_frames", static_cast<int>(latency));
  EXPECT_GE(latency, kWarmUpSamples);
  EXPECT_LE(latency, kWarmUpSamples + 6000u);
}

TEST_F(PitchShiftEffectTest, AShiftOfAnOctaveDoublesTheToneAndMinusOneHalvesIt) {
  for (const auto& [octaves, bin, expected] :
       {std::tuple{1.0f, 64, 128}, std::tuple{-1.0f, 128, 64}, std::tuple{0.0f, 96, 96}}) {
    SCOPED_TRACE(octaves);
    Shift shift;
    ASSERT_EQ(shift.Set(0, octaves), loom::audio::kXAudioOk);
    const std::vector<float> out = ShiftTone(shift, 100, 0, bin);
    const std::vector<float> block(out.end() - 4096, out.end());
    EXPECT_NEAR(PeakBin(block), expected, 2);
  }
}

TEST_F(PitchShiftEffectTest, TheOutputIsExactlyWhatTheProcessorGivesInPlace) {
  // The processor runs on a worker; what comes out must be what it would give run in place, to
  // the bit, block for block, also across changes of the shift (which make its output come in
  // unevenly, so that some blocks keep part of their input). The reference is the processor set
  // up the same way and run in the frame itself, as the engine's thread runs it.
  const loom::audio::ScopedFlushDenormals flush;
  soundtouch::SoundTouch reference;
  reference.setSampleRate(48000);
  reference.setSetting(SETTING_SEQUENCE_MS, 72);
  reference.setSetting(SETTING_SEEKWINDOW_MS, 32);
  reference.setSetting(SETTING_OVERLAP_MS, 24);
  reference.setChannels(2);
  reference.setSetting(SETTING_USE_QUICKSEEK, 0);
  reference.setSetting(SETTING_USE_AA_FILTER, 0);
  const double input_gain = md::Data().kPitchInputGain;
  const double output_gain = md::Data().kPitchOutputGain;
  // A steady shift, then one that swings by two octaves every third frame, then a steady one.
  std::vector<std::pair<int, float>> shifts = {{0, 0.25f}, {110, 0.5f}};
  for (int f = 40; f < 100; f += 3) shifts.emplace_back(f, (f / 3) % 2 != 0 ? 1.0f : -1.0f);
  Shift shift;
  float applied = md::Data().kUnappliedPitch;
  float octaves = 0.0f;
  int short_blocks = 0;  // blocks the processor could not fill
  for (int f = 0; f < 140; ++f) {
    for (const auto& [at, value] : shifts) {
      if (at == f) {
        ASSERT_EQ(shift.Set(0, value), loom::audio::kXAudioOk);
        octaves = value;
      }
    }
    std::vector<float> frame(2 * testing::kEffectFrame);
    std::array<float, 2 * testing::kEffectFrame> expected;
    for (uint32_t i = 0; i < testing::kEffectFrame; ++i) {
      const uint64_t sample = uint64_t(f) * testing::kEffectFrame + i;
      frame[i] = Tone(sample, 0, 64);
      frame[testing::kEffectFrame + i] = 0.5f * Tone(sample, 0, 150);
      expected[2 * i] = static_cast<float>(frame[i] * input_gain);
      expected[2 * i + 1] = static_cast<float>(frame[testing::kEffectFrame + i] * input_gain);
    }
    if (octaves != applied) {
      reference.setPitchOctaves(octaves);
      applied = octaves;
    }
    reference.putSamples(expected.data(), testing::kEffectFrame);
    shift.Process(frame, 2);
    if (f < kPitchShiftWarmUpFrames) continue;
    if (reference.receiveSamples(expected.data(), testing::kEffectFrame) < testing::kEffectFrame) {
      ++short_blocks;
    }
    for (uint32_t i = 0; i < testing::kEffectFrame; ++i) {
      ASSERT_EQ(frame[i], static_cast<float>(expected[2 * i] * output_gain)) << f << ":" << i;
      ASSERT_EQ(frame[testing::kEffectFrame + i],
                static_cast<float>(expected[2 * i + 1] * output_gain))
          << f << ":" << i;
    }
  }
  EXPECT_GT(short_blocks, 0);  // the case where the output keeps part of its input came up
}

TEST_F(PitchShiftEffectTest, MonoFramesAreShiftedAsTwoEqualChannels) {
  Shift stereo;
  Shift mono;
  const std::vector<float> two = ShiftTone(stereo, 60, 0, 64, 2);
  const std::vector<float> one = ShiftTone(mono, 60, 0, 64, 1);
  for (size_t i = kWarmUpSamples; i < two.size(); i += 37) ASSERT_NEAR(one[i], two[i], 1e-6f) << i;
}

TEST_F(PitchShiftEffectTest, TheParametersAndTheReferenceCount) {
  Shift shift(77);
  const md::ModuleData& data = md::Data();
  loom::audio::XAudioEffectInfo info;
  shift->GetInfo(&info);
  EXPECT_EQ(info.value, 10);
  EXPECT_EQ(shift.Set(0, data.kPitchShiftMax + 0.5f), loom::audio::kXAudioFail);
  EXPECT_EQ(shift.Get(0).second, 0.0f);
  EXPECT_EQ(shift.Set(256, data.kPitchShiftMin), loom::audio::kXAudioOk);  // id 256 is 0
  EXPECT_EQ(shift.Get(0).second, data.kPitchShiftMin);
  EXPECT_EQ(shift.Set(1, 0.5f), loom::audio::kXAudioOk);
  EXPECT_EQ(shift.Get(1).second, 0.0f);
  EXPECT_EQ(shift.Set(1, 1.0f), loom::audio::kXAudioOk);
  EXPECT_EQ(shift.Get(1).second, 1.0f);
  EXPECT_EQ(shift.Set(1, 1.5f), loom::audio::kXAudioFail);
  EXPECT_EQ(shift.Get(2), std::make_pair(loom::audio::kXAudioFail, 0.0f));

  EXPECT_EQ(shift->AddRef(), 2u);
  EXPECT_EQ(shift->Release(), 1u);
  EXPECT_TRUE(shift->hasProcessor());
  EXPECT_EQ(shift->Release(), 0u);
  EXPECT_FALSE(shift->hasProcessor());
}

}  // namespace
}  // namespace game

namespace game {
namespace {

// A device's pass never waits for the worker: it takes what is ready. Whatever the timing, the
// frames that come out, in order, are the stream the waiting receives give.
TEST(PitchShiftProcessorTest, ReceivesThatDoNotWaitKeepTheStreamWhole) {
  const loom::audio::ScopedFlushDenormals flush;
  constexpr uint32_t kFrames = PitchShiftProcessor::kFrames;
  auto block = [](int b) {
    std::array<float, 2 * kFrames> samples;
    for (uint32_t i = 0; i < kFrames; ++i) {
      const uint64_t s = uint64_t(b) * kFrames + i;
      samples[2 * i] = Tone(s, 0, 64);
      samples[2 * i + 1] = 0.5f * Tone(s, 0, 150);
    }
    return samples;
  };
  auto run = [&](bool may_wait, int blocks) {
    PitchShiftProcessor processor;
    std::vector<float> stream;
    std::array<float, 2 * kFrames> out;
    for (int b = 0; b < blocks; ++b) {
      processor.Put(block(b).data(), b == 0, 0.25f);
      const uint32_t got = processor.Receive(out.data(), may_wait);
      stream.insert(stream.end(), out.begin(), out.begin() + 2 * got);
    }
    // What is still in the processor, taken by waiting receives.
    for (uint32_t got = kFrames; got == kFrames;) {
      got = processor.Receive(out.data());
      stream.insert(stream.end(), out.begin(), out.begin() + 2 * got);
    }
    return stream;
  };
  const uint64_t lateBefore = PitchShiftLateReceives();
  const std::vector<float> waited = run(true, 60);
  EXPECT_EQ(PitchShiftLateReceives(), lateBefore);  // waiting receives are never late
  const std::vector<float> device = run(false, 60);
  ASSERT_FALSE(waited.empty());
  ASSERT_EQ(device.size(), waited.size());
  EXPECT_TRUE(std::equal(device.begin(), device.end(), waited.begin()));
}

}  // namespace
}  // namespace game
