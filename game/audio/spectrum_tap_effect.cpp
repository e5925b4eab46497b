/*
 * Copies up to two channels of each frame into an interleaved stereo block and hands it to the
 * spectrum analysis, only reading the samples.
 */
#include "game/audio/spectrum_tap_effect.h"

#include <algorithm>
#include <array>

#include "game/fireworks/spectrum_analysis.h"
#include "game/flow/game_instance.h"
#include "game/module_data.h"

namespace game {
namespace {

using loom::audio::HResult;
using loom::audio::kXAudioFrameSamples;
using loom::audio::kXAudioOk;

}  // namespace

uint32_t SpectrumTapEffect::Release() {
  // The clamp keeps a negative count from becoming a huge unsigned one.
  return static_cast<uint32_t>(std::max(DropReference(), 0));
}

HResult SpectrumTapEffect::Process(loom::audio::XAudioEffectFrame* frame) {
  loom::audio::XAudioFrameInfo info;
  loom::audio::XAudioEffect_GetFrameInfo(frame, &info);
  std::array<float, kSpectrumBlockFloats> block{};
  if (info.channelCount > 0) {
    const float* first = info.samples;
    // Channels lie one after another, so the second starts kXAudioFrameSamples floats in; mono
    // leaves it silent.
    const float* second = info.channelCount > 1 ? info.samples + kXAudioFrameSamples : nullptr;
    for (uint32_t j = 0; j < kXAudioFrameSamples; ++j) {
      block[2 * j] = first[j];
      block[2 * j + 1] = second != nullptr ? second[j] : 0.0f;
    }
  }
  AnalyseMusicSamples(block.data());
  return kXAudioOk;
}

}  // namespace game
