// game/audio/audio_effect_base.h: what the game's three engine effects share: the create value
// and the reference count the engine protocol asks of every instance, the info record, and the
// parameter calls' handling of ids (only the low 8 bits count) and of the engine lock, which they
// hold over their whole work so that a parameter changes only between two frames. The pitch
// shift and the spectrum tap also share their parameters and their engine callbacks
// (PitchAndSwitchEffect).
#pragma once

#include <cstdint>
#include <new>

#include "runtime/audio/xaudio.h"

namespace game {

class AudioEffectBase : public loom::audio::XAudioEffect {
 public:
  uint32_t AddRef() override { return static_cast<uint32_t>(++references_); }
  loom::audio::HResult GetInfo(loom::audio::XAudioEffectInfo* info) override {
    info->kind = 1;
    info->value = info_value_;
    return loom::audio::kXAudioOk;
  }
  loom::audio::HResult GetCreateValue(uint32_t* value) override {
    *value = create_value_;
    return loom::audio::kXAudioOk;
  }
  int32_t references() const { return references_; }

 protected:
  AudioEffectBase(uint32_t create_value, uint16_t info_value)
      : create_value_(create_value), info_value_(info_value) {}
  ~AudioEffectBase() = default;
  int32_t DropReference() { return --references_; }

 private:
  uint32_t create_value_;
  int32_t references_ = 1;
  uint16_t info_value_;
};

// Takes the engine lock for its scope.
class EngineLockScope {
 public:
  EngineLockScope() { loom::audio::XAudioEngineLock(loom::audio::kXAudioLockTake); }
  ~EngineLockScope() { loom::audio::XAudioEngineLock(loom::audio::kXAudioLockRelease); }
  EngineLockScope(const EngineLockScope&) = delete;
  EngineLockScope& operator=(const EngineLockScope&) = delete;
};

// A parameter id as the effects compare it.
constexpr uint8_t EffectParameterId(uint32_t id) { return static_cast<uint8_t>(id & 0xFF); }

// A parameter read under the engine lock: `read(id, &value)` answers false for an id the effect
// does not have. The record always comes back, holding 0.0 for a refused id.
template <typename Read>
loom::audio::HResult ReadEffectParameter(uint32_t id, loom::audio::XAudioEffectParamValue* value,
                                         Read read) {
  EngineLockScope lock;
  loom::audio::XAudioEffectParamValue record{0.0f, 0};
  const bool known = read(EffectParameterId(id), &record.value);
  *value = record;
  return known ? loom::audio::kXAudioOk : loom::audio::kXAudioFail;
}

// A parameter written under the engine lock: `write(id, value)` answers false for an id the
// effect does not have or a value outside its range, and then stores nothing.
template <typename Write>
loom::audio::HResult WriteEffectParameter(uint32_t id,
                                          const loom::audio::XAudioEffectParamValue* value,
                                          Write write) {
  EngineLockScope lock;
  return write(EffectParameterId(id), value->value) ? loom::audio::kXAudioOk
                                                    : loom::audio::kXAudioFail;
}

// The two parameters the pitch shift and the spectrum tap share: 0 a value within the module's
// pitch bounds, 1 a switch stored as 0 or 1 (a value from 0.0 to 1.0 taken toward zero).
struct PitchAndSwitch {
  float value = 0.0f;
  int32_t level = 0;

  bool Read(uint8_t id, float* out) const;
  bool Write(uint8_t id, float v);
};

// The base of the pitch shift and the spectrum tap: an instance that is the object alone, built in
// the engine's memory by the type's callbacks, with the PitchAndSwitch parameters. `Effect`
// befriends this class for its constructor (from the create value).
template <typename Effect>
class PitchAndSwitchEffect : public AudioEffectBase {
 public:
  static loom::audio::HResult GetInstanceSize(const loom::audio::XAudioEffectCreateRecord*,
                                              uint32_t* size) {
    *size = static_cast<uint32_t>(sizeof(Effect));
    return loom::audio::kXAudioOk;
  }
  static loom::audio::HResult Create(const loom::audio::XAudioEffectCreateRecord* record,
                                     loom::audio::XAudioEffectAllocator* allocator,
                                     loom::audio::XAudioEffect** effect) {
    void* memory = allocator->Allocate(sizeof(Effect));
    *effect = memory != nullptr ? new (memory) Effect(record->createValue) : nullptr;
    return loom::audio::kXAudioOk;
  }

  loom::audio::HResult GetParameter(uint32_t id, uint32_t,
                                    loom::audio::XAudioEffectParamValue* value) override {
    return ReadEffectParameter(
        id, value, [this](uint8_t which, float* out) { return params_.Read(which, out); });
  }
  loom::audio::HResult SetParameter(uint32_t id, uint32_t,
                                    const loom::audio::XAudioEffectParamValue* value) override {
    return WriteEffectParameter(id, value,
                                [this](uint8_t which, float v) { return params_.Write(which, v); });
  }

 protected:
  PitchAndSwitchEffect(uint32_t create_value, uint16_t info_value)
      : AudioEffectBase(create_value, info_value) {}
  ~PitchAndSwitchEffect() = default;

  PitchAndSwitch params_;
};

}  // namespace game
