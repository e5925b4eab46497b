/*
 * Runs each engine frame through the pitch-shift processor, scaling and interleaving on the way in
 * and undoing the interleave and scaling again on the way out. The processor works on its own
 * thread, so the output belongs to earlier input, and the silent warm-up builds the stock that
 * later frames draw on. Process and Release share alive_, because the processor can be gone while
 * the object's memory remains.
 */
#include "game/audio/pitch_shift_effect.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "game/foundation/debug_trace.h"
#include "game/module_data.h"
#include "runtime/audio/audio_system.h"

namespace game {
namespace {

using loom::audio::HResult;
using loom::audio::kXAudioFrameSamples;
using loom::audio::kXAudioOk;

constexpr uint32_t kFrames = kXAudioFrameSamples;
static_assert(kFrames == PitchShiftProcessor::kFrames);

}  // namespace

PitchShiftEffect::PitchShiftEffect(uint32_t create_value)
    : PitchAndSwitchEffect(create_value, 10), applied_pitch_(md::Data().kUnappliedPitch) {}

uint32_t PitchShiftEffect::Release() {
  const int32_t left = DropReference();
  // The alive_ test keeps a further Release from destroying the processor twice.
  if (left == 0 && alive_) {
    // The instance's memory is the engine's; only what the processor holds is given back.
    std::destroy_at(&processor_);
    alive_ = false;
  }
  return static_cast<uint32_t>(std::max(left, 0));
}

HResult PitchShiftEffect::Process(loom::audio::XAudioEffectFrame* frame) {
  loom::audio::XAudioFrameInfo info;
  loom::audio::XAudioEffect_GetFrameInfo(frame, &info);
  if (!alive_ || info.channelCount == 0) return kXAudioOk;
  const float pitch = params_.value;
  const bool set_pitch = pitch != applied_pitch_;
  applied_pitch_ = pitch;
  const bool mono = info.channelCount == 1;
  float* left = info.samples;
  // Channels lie one after the other, kFrames samples apart; in mono both pointers name the same
  // samples.
  float* right = mono ? info.samples : info.samples + kFrames;
  const double input_gain = md::Data().kPitchInputGain;
  const double output_gain = md::Data().kPitchOutputGain;
  std::array<float, 2 * kFrames> interleaved;
  for (uint32_t j = 0; j < kFrames; ++j) {
    interleaved[2 * j] = static_cast<float>(left[j] * input_gain);
    interleaved[2 * j + 1] = static_cast<float>(right[j] * input_gain);
  }
  processor_.Put(interleaved.data(), set_pitch, pitch);
  // Input is put in during the warm-up too, but nothing is received, so finished output collects
  // in the processor.
  if (block_count_ < warm_up_blocks_) {
    std::fill(left, left + kFrames, 0.0f);
    std::fill(right, right + kFrames, 0.0f);
  } else {
    // Frames the processor does not deliver keep this frame's scaled input.
    processor_.Receive(interleaved.data(), loom::audio::PassMayWait());
    for (uint32_t j = 0; j < kFrames; ++j) {
      const float out_left = static_cast<float>(interleaved[2 * j] * output_gain);
      const float out_right = static_cast<float>(interleaved[2 * j + 1] * output_gain);
      if (mono) {
        // Here right is the same memory as left, so one write serves both: 0.2 and 0.4 give 0.3.
        left[j] = 0.5f * (out_left + out_right);
      } else {
        left[j] = out_left;
        right[j] = out_right;
      }
      if (!std::isfinite(left[j]) || !std::isfinite(right[j])) {
        DebugTrace("pitch shift output %f", left[j]);
      }
    }
  }
  ++block_count_;
  return kXAudioOk;
}

}  // namespace game
