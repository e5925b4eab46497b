/*
 * Runs a feedback echo over the audio frames of an engine voice. Create takes the instance and
 * then its delay line from the engine's allocator, and the constructor derives the filter and the
 * loop gain limit from module data. SetParameter changes the delay and gain that Process reads on
 * its next frame. The write position and each channel's filter memory carry over between frames,
 * so frames have to arrive in playing order.
 */
#include "game/audio/echo_effect.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "game/module_data.h"

namespace game {
namespace {

using loom::audio::HResult;
using loom::audio::kXAudioOk;

constexpr uint32_t kLineBytes = kEchoLineCapacity * sizeof(float);
constexpr uint32_t kMaxChannels = 6;
// Round the loop the repeats lose at least this much, whatever the gain and filter.
constexpr float kLoopGainCeiling = 0.999f;

}  // namespace

HResult EchoEffect::GetInstanceSize(const loom::audio::XAudioEffectCreateRecord*, uint32_t* size) {
  *size = static_cast<uint32_t>(sizeof(EchoEffect)) + kLineBytes;
  return kXAudioOk;
}

HResult EchoEffect::Create(const loom::audio::XAudioEffectCreateRecord* record,
                           loom::audio::XAudioEffectAllocator* allocator,
                           loom::audio::XAudioEffect** effect) {
  void* memory = allocator->Allocate(sizeof(EchoEffect));
  // A failed allocation shows only in the null effect; the result code is the same as on success.
  if (memory == nullptr) {
    *effect = nullptr;
    return kXAudioOk;
  }
  EchoEffect* echo = Init(memory, record->createValue);
  echo->AllocateDelayLine(record, allocator);
  *effect = echo;
  return kXAudioOk;
}

EchoEffect* EchoEffect::Init(void* memory, uint32_t create_value) {
  // Placement new: the memory still belongs to the allocator, so the instance must not be deleted.
  return new (memory) EchoEffect(create_value);
}

EchoEffect::EchoEffect(uint32_t create_value)
    : AudioEffectBase(create_value, 1),
      echo_gain_(md::Data().kEchoGainDefault),
      delay_time_(md::Data().kEchoDelayTimeDefault),
      parameter2_(md::Data().kEchoParam2Default),
      line_length_(static_cast<uint32_t>(std::clamp<int32_t>(
          md::Data().echoLineLength, 1, static_cast<int32_t>(kEchoLineCapacity)))) {
  const md::ModuleData& data = md::Data();
  const float k = data.kEchoGainMax;
  const float w = static_cast<float>(std::atan(data.kEchoCutoffTerm));
  const float q = (w - k) / (w + k);
  filter_pole_ = -q;
  filter_gain_ = data.kEchoParam2Max * (k + q);
  // A delay longer than the line could make the read index in Process negative.
  delay_ = std::min(delay_, static_cast<int32_t>(line_length_));
  // |H| of b(1 + z^-1) / (1 - c z^-1) never exceeds 2|b| / (1 - |c|).
  const float pole = std::fabs(filter_pole_);
  const float peak = pole < 1.0f ? 2.0f * std::fabs(filter_gain_) / (1.0f - pole) : INFINITY;
  // Dividing by the filter's peak bounds gain and filter together. With b = 0.5 and c = 0.5 the
  // peak is 2 and the limit 0.4995. A pole of 1 or more gives an infinite peak and so a limit of
  // 0, which silences the repeats.
  loop_gain_limit_ = peak > 0.0f ? kLoopGainCeiling / peak : INFINITY;
}

HResult EchoEffect::AllocateDelayLine(const loom::audio::XAudioEffectCreateRecord*,
                                      loom::audio::XAudioEffectAllocator* allocator) {
  line_ = static_cast<float*>(allocator->Allocate(kLineBytes));
  if (line_ != nullptr) std::fill(line_, line_ + kEchoLineCapacity, 0.0f);
  return kXAudioOk;
}

uint32_t EchoEffect::Release() {
  const int32_t left = DropReference();
  // Only forgets the pointer and frees nothing; Process passes frames through once it is null.
  if (left == 0) line_ = nullptr;
  return static_cast<uint32_t>(std::max(left, 0));
}

HResult EchoEffect::GetParameter(uint32_t id, uint32_t,
                                 loom::audio::XAudioEffectParamValue* value) {
  return ReadEffectParameter(id, value, [this](uint8_t which, float* out) {
    switch (which) {
      case 0:
        *out = delay_time_;
        return true;
      case 1:
        *out = echo_gain_;
        return true;
      case 2:
        *out = parameter2_;
        return true;
      default:
        return false;
    }
  });
}

HResult EchoEffect::SetParameter(uint32_t id, uint32_t,
                                 const loom::audio::XAudioEffectParamValue* value) {
  return WriteEffectParameter(id, value, [this](uint8_t which, float v) {
    const md::ModuleData& data = md::Data();
    switch (which) {
      case 0:
        // Written as a negated range test so that NaN is refused too.
        if (!(v >= 0.0f && v <= data.kEchoDelayTimeMax)) return false;
        delay_time_ = v;
        // The time is stored as given while the sample count is capped, so GetParameter can report
        // a longer time than the line plays.
        delay_ = std::min(static_cast<int32_t>(std::trunc(v * data.kEchoDelayScale)),
                          static_cast<int32_t>(line_length_));
        return true;
      case 1:
        if (!(v >= 0.0f && v <= data.kEchoGainMax)) return false;
        echo_gain_ = v;
        return true;
      case 2:
        if (!(v >= 0.0f && v <= data.kEchoParam2Max)) return false;
        parameter2_ = v;
        return true;
      default:
        return false;
    }
  });
}

HResult EchoEffect::Process(loom::audio::XAudioEffectFrame* frame) {
  loom::audio::XAudioFrameInfo info;
  loom::audio::XAudioEffect_GetFrameInfo(frame, &info);
  const int32_t length = static_cast<int32_t>(line_length_);
  if (line_ == nullptr) return kXAudioOk;  // no line: the frame passes as it is
  const uint32_t channels = std::min<uint32_t>(info.channelCount, kMaxChannels);
  // The limit is applied here and not to the stored gain, so GetParameter still returns what was
  // set.
  const float gain = std::min(echo_gain_, loop_gain_limit_);
  const float b = filter_gain_;
  const float c = filter_pole_;
  for (uint32_t k = 0; k < channels; ++k) {
    // Samples lie channel after channel, one full frame block each.
    float* samples = info.samples + size_t{k} * loom::audio::kXAudioFrameSamples;
    float previous_delayed = last_delayed_[k];
    float previous_output = last_output_[k];
    // When the delay equals the line length, read and write start on the same slot. Each slot is
    // read before it is overwritten, so this yields the sample from one whole line ago.
    int32_t read = (write_position_ + length - delay_) % length;
    // Every channel starts at the same position and writes over the previous channel's samples, so
    // the last channel's mix is what stays for later frames.
    int32_t write = write_position_;
    for (uint32_t i = 0; i < loom::audio::kXAudioFrameSamples; ++i) {
      const float delayed = line_[read] * gain;
      const float sum = delayed + previous_delayed;
      const float feedback = c * previous_output;
      const float y = std::fma(b, sum, feedback);
      previous_delayed = delayed;
      previous_output = y;
      const float input = samples[i];
      const float mixed = input + y;
      if (channels < 2) {
        samples[i] = mixed;
      } else if (k >= 2) {
        samples[i] = y;
      }
      // The mix goes into the line even where the output sample was left alone; this feedback
      // makes the echo repeat.
      line_[write] = mixed;
      if (++read == length) read = 0;
      if (++write == length) write = 0;
    }
    last_delayed_[k] = previous_delayed;
    last_output_[k] = previous_output;
  }
  write_position_ = static_cast<int32_t>((int64_t{write_position_} + 256) % length);
  return kXAudioOk;
}

}  // namespace game
