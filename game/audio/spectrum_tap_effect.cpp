#include "game/audio/spectrum_tap_effect.h"

#include <algorithm>
#include <array>
#include <new>

#include "game/fireworks/spectrum_analysis.h"
#include "game/flow/game_instance.h"
#include "game/module_data.h"

namespace game {
namespace {

using loom::audio::HResult;
using loom::audio::kXAudioFrameSamples;
using loom::audio::kXAudioOk;

}  // namespace

HResult SpectrumTapEffect::GetInstanceSize(const loom::audio::XAudioEffectCreateRecord*,
                                           uint32_t* size) {
  *size = static_cast<uint32_t>(sizeof(SpectrumTapEffect));
  return kXAudioOk;
}

HResult SpectrumTapEffect::Create(const loom::audio::XAudioEffectCreateRecord* record,
                                  loom::audio::XAudioEffectAllocator* allocator,
                                  loom::audio::XAudioEffect** effect) {
  void* memory = allocator->Allocate(sizeof(SpectrumTapEffect));
  *effect = memory != nullptr ? new (memory) SpectrumTapEffect(record->createValue) : nullptr;
  return kXAudioOk;
}

uint32_t SpectrumTapEffect::Release() {
  return static_cast<uint32_t>(std::max(DropReference(), 0));
}

HResult SpectrumTapEffect::GetParameter(uint32_t id, uint32_t,
                                        loom::audio::XAudioEffectParamValue* value) {
  return ReadEffectParameter(
      id, value, [this](uint8_t which, float* out) { return params_.Read(which, out); });
}

HResult SpectrumTapEffect::SetParameter(uint32_t id, uint32_t,
                                        const loom::audio::XAudioEffectParamValue* value) {
  return WriteEffectParameter(id, value,
                              [this](uint8_t which, float v) { return params_.Write(which, v); });
}

HResult SpectrumTapEffect::Process(loom::audio::XAudioEffectFrame* frame) {
  loom::audio::XAudioFrameInfo info;
  loom::audio::XAudioEffect_GetFrameInfo(frame, &info);
  std::array<float, kSpectrumBlockFloats> block{};
  if (info.channelCount > 0) {
    const float* first = info.samples;
    const float* second = info.channelCount > 1 ? info.samples + kXAudioFrameSamples : nullptr;
    for (uint32_t j = 0; j < kXAudioFrameSamples; ++j) {
      block[2 * j] = first[j];
      block[2 * j + 1] = second != nullptr ? second[j] : 0.0f;
    }
  }
  AnalyseMusicSamples(block.data());
  Game().spectrumReady.store(1, std::memory_order_relaxed);
  return kXAudioOk;
}

}  // namespace game
