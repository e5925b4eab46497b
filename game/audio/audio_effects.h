// game/audio/audio_effects.h: the game's own audio effects as the engine sees them. The registry
// (inside the music stream) holds the three effect types, pitch shift, echo and spectrum tap,
// each with its engine callbacks, its registration, an active switch and two named, ranged
// parameters. The music voice's chain carries the pitch shift; the two 48 kHz submix voices carry
// the echo (index 0, which sounds sent on route 1 reach) and the spectrum tap (index 1, route 2).
//
// A type index or parameter slot outside the registry answers 0 (and changes nothing), so no
// caller can reach past the ten places; the game's own calls stay inside.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/audio/xaudio.h"

namespace game {

inline constexpr int32_t kMaxEffectTypes = 10;
inline constexpr int32_t kMaxEffectParams = 10;
inline constexpr size_t kEffectTextCapacity = 40;  // UTF-16 units, terminator included

enum EffectTypeIndex : int32_t { kPitchShiftType = 0, kEchoType = 1, kSpectrumTapType = 2 };

struct AudioEffectParam {
  uint8_t id = 0;
  std::u16string name;
  std::u16string unit;
  float value = 0.0f;
  float minimum = 0.0f;
  float maximum = 0.0f;
  float defaultValue = 0.0f;
  float step = 0.0f;
  int32_t kind = 0;  // 0 continuous, 1 whole number, 2 switch
};

struct AudioEffectType {
  uint32_t engineId = 0;  // the engine's id once registered; kept after unregistering
  std::u16string name;
  std::array<std::unique_ptr<AudioEffectParam>, kMaxEffectParams> params;
  int32_t paramCount = 0;
  uint32_t registered = 0;
  uint32_t active = 0;
  loom::audio::XAudioEffectSizeCallback sizeCallback = nullptr;
  loom::audio::XAudioEffectCreateCallback createCallback = nullptr;
};

class AudioEffectRegistry {
 public:
  std::array<std::unique_ptr<AudioEffectType>, kMaxEffectTypes> types;
  int32_t count = 0;

  int32_t GetCount() const { return count; }
  // Where type i sits in every chain BuildChain makes: the registered types before it.
  uint8_t GetChainIndex(int32_t i) const;
  uint32_t IsActive(int32_t i) const;
  uint32_t IsRegistered(int32_t i) const;
  // Only a registered type takes the switch; returns what was stored, or 0.
  uint32_t SetActive(int32_t i, uint32_t value);
  // Registers (state non-zero) or unregisters the type with the engine when its state differs;
  // returns the registered word afterwards.
  uint32_t SetEnabled(int32_t i, uint32_t state);
  int32_t GetParamCount(int32_t i) const;
  uint8_t GetParamByte(int32_t i, int32_t j) const;
  // The value moved by `delta` steps and kept within the bounds; stores nothing.
  float StepParam(int32_t i, int32_t j, float delta) const;
  // Stores the value as the parameter's kind takes it, without a bounds check.
  void SetParamValue(int32_t i, int32_t j, float value);
  // One chain entry per registered type, in index order; returns how many.
  int32_t BuildChain(loom::audio::XAudioEffectChainEntry* entries) const;

  static void AddParam(AudioEffectParam& record, uint8_t id, std::u16string_view name,
                       std::u16string_view unit, float minimum, float maximum, float defaultValue,
                       float step);

 private:
  const AudioEffectParam* Param(int32_t i, int32_t j) const;
  AudioEffectType* Type(int32_t i) const;
};

// The three types with their parameters, none registered yet.
void RegisterAudioEffectTypes(AudioEffectRegistry& registry);

// g_submixVoices: 0 the echo voice, 1 the spectrum-tap voice.
std::array<loom::audio::XAudioVoice*, 2>& SubmixVoices();

// The two submix voices, with the echo switched on; a voice that cannot be made is fatal.
// The registry is the music stream's, found through the game object.
void CreateSubmixVoices();
void CreateSubmixVoices(AudioEffectRegistry& registry);

// Copies `text` as the game's bounded copy does: a text that does not fit (39 units and the
// terminator) is refused and leaves the destination empty.
std::u16string CopyEffectText(std::u16string_view text);

}  // namespace game
