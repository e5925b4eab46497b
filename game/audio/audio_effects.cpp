/*
 * Keeps the table of the game's audio effect types, switches them in the audio engine and makes
 * the two submix voices that run them. Order matters: RegisterAudioEffectTypes fills the table,
 * SetEnabled registers a type and stores the id the engine gives it, and only then can SetActive
 * and the chain builders make use of that type. Bad indexes end as null in Type and Param, which
 * their callers turn into 0 or no change. Parameter values are held in the table only; nothing
 * here sends them to the engine. The voices and the chain records behind them live in file-level
 * variables.
 */
#include "game/audio/audio_effects.h"

#include <cmath>

#include "game/audio/echo_effect.h"
#include "game/audio/pitch_shift_effect.h"
#include "game/audio/spectrum_tap_effect.h"
#include "game/flow/game_instance.h"
#include "game/foundation/disc_error.h"
#include "game/module_data.h"

namespace game {
namespace {

using loom::audio::XAudioEffectChainEntry;

constexpr uint32_t kSubmixChannels = 6;

// Both are null until CreateSubmixVoices has run.
std::array<loom::audio::XAudioVoice*, 2> g_submixVoices{};

// The records the submix voices are made from: the game keeps them in its writable data.
struct SubmixChain {
  std::array<XAudioEffectChainEntry, kMaxEffectTypes> entries{};
  // Points into entries of the same record, so a filled record must not be copied or moved.
  loom::audio::XAudioEffectChain descriptor;
};
// One record for each voice, so that building the second chain leaves the entries under the first
// voice's descriptor alone.
std::array<SubmixChain, 2> g_submixChains;

void FillType(AudioEffectType& type, std::u16string_view name,
              loom::audio::XAudioEffectSizeCallback size,
              loom::audio::XAudioEffectCreateCallback create) {
  type.engineId = 0;
  type.name = CopyEffectText(name);
  type.paramCount = 0;
  type.registered = 0;
  type.active = 0;
  type.sizeCallback = size;
  type.createCallback = create;
}

std::unique_ptr<AudioEffectParam> MakeParam(uint8_t id, std::u16string_view name,
                                            std::u16string_view unit, float minimum, float maximum,
                                            float defaultValue, float step) {
  auto param = std::make_unique<AudioEffectParam>();
  AudioEffectRegistry::AddParam(*param, id, name, unit, minimum, maximum, defaultValue, step);
  return param;
}

// The pitch shift's two parameters; the spectrum tap has the same.
void AddPitchParams(AudioEffectType& type) {
  const md::ModuleData& data = md::Data();
  type.params[0] = MakeParam(0, data.kPitchParamName, data.kPitchParamUnit, data.kPitchShiftMin,
                             data.kPitchShiftMax, 0.0f, 1.0f);
  type.params[1] = MakeParam(1, data.kLevelParamName, data.kLevelParamUnit, 0.0f, 1.0f, 0.0f, 1.0f);
  type.paramCount = 2;
}

// Builds the chain of every registered type but hands the voice just the one entry that belongs to
// this type. With all three types registered, the echo is entry 1 and the spectrum tap entry 2.
// The type must be registered beforehand, or the index lands on another type's entry or on an
// unfilled one.
loom::audio::XAudioVoice* MakeSubmixVoice(AudioEffectRegistry& registry, int32_t type,
                                          SubmixChain& chain) {
  // Straight routing: each channel goes to the channel of the same number at 1.0. These records
  // are static because the init structure refers to them by pointer, and both voices share them.
  static const std::array<loom::audio::XAudioChannelRoute, kSubmixChannels> routes = [] {
    std::array<loom::audio::XAudioChannelRoute, kSubmixChannels> straight{};
    for (uint8_t k = 0; k < kSubmixChannels; ++k) straight[k] = {k, k, 1.0f};
    return straight;
  }();
  static const loom::audio::XAudioChannelMap map{kSubmixChannels, routes.data()};
  static const loom::audio::XAudioVoiceOutputEntry entry{nullptr, &map};
  static const loom::audio::XAudioVoiceOutput output{1, &entry};
  registry.BuildChain(chain.entries.data());
  chain.descriptor = {1, &chain.entries[registry.GetChainIndex(type)]};
  loom::audio::XAudioSubmixVoiceInit init;
  init.at0 = 0;
  init.channelCount = kSubmixChannels;
  init.sampleRate = loom::audio::kXAudioSubmixSampleRate;
  init.settings = {1, 8, 1};
  init.effectChain = &chain.descriptor;
  init.output = &output;
  loom::audio::XAudioVoice* voice = nullptr;
  if (loom::audio::XAudioCreateSubmixVoice(&init, &voice) != loom::audio::kXAudioOk) {
    ReportDiscError(md::Data().kAudioFailedMessage);
  }
  return voice;
}

}  // namespace

std::u16string CopyEffectText(std::u16string_view text) {
  return text.size() < kEffectTextCapacity ? std::u16string(text) : std::u16string();
}

AudioEffectType* AudioEffectRegistry::Type(int32_t i) const {
  // Both bounds are needed: count is a public field and could exceed the array. A slot inside the
  // bounds that was never filled also gives null.
  return i >= 0 && i < count && i < kMaxEffectTypes ? types[static_cast<size_t>(i)].get() : nullptr;
}

const AudioEffectParam* AudioEffectRegistry::Param(int32_t i, int32_t j) const {
  const AudioEffectType* type = Type(i);
  if (type == nullptr || j < 0 || j >= type->paramCount || j >= kMaxEffectParams) return nullptr;
  return type->params[static_cast<size_t>(j)].get();
}

uint8_t AudioEffectRegistry::GetChainIndex(int32_t i) const {
  uint8_t index = 0;
  // Skips the same empty and unregistered slots as BuildChain, so the two agree as long as no
  // registration changes between the calls. With only types 0 and 2 registered, type 2 gets index
  // 1. Type i itself is not tested, so the answer has meaning only when it is registered.
  for (int32_t k = 0; k < i && k < count && k < kMaxEffectTypes; ++k) {
    if (types[static_cast<size_t>(k)] && types[static_cast<size_t>(k)]->registered != 0) ++index;
  }
  return index;
}

uint32_t AudioEffectRegistry::IsActive(int32_t i) const {
  const AudioEffectType* type = Type(i);
  return type != nullptr ? type->active : 0;
}

uint32_t AudioEffectRegistry::IsRegistered(int32_t i) const {
  const AudioEffectType* type = Type(i);
  return type != nullptr ? type->registered : 0;
}

uint32_t AudioEffectRegistry::SetActive(int32_t i, uint32_t value) {
  AudioEffectType* type = Type(i);
  if (type == nullptr || type->registered == 0) return 0;
  type->active = value;
  return value;
}

uint32_t AudioEffectRegistry::SetEnabled(int32_t i, uint32_t state) {
  AudioEffectType* type = Type(i);
  if (type == nullptr) return 0;
  if (type->registered != state) {
    if (state != 0) {
      // The engine calls back through these two functions to size and create instances. It writes
      // the new id into the entry, which is why engineId is read only after the call.
      loom::audio::XAudioEffectRegistrationEntry entry{0, type->sizeCallback, type->createCallback};
      loom::audio::XAudioEffectRegistration registration{1, &entry};
      loom::audio::XAudioRegisterEffect(&registration);
      type->engineId = entry.effectId;
    } else {
      const uint8_t id = static_cast<uint8_t>(type->engineId & 0xFF);
      const loom::audio::XAudioEffectUnregistration unregistration{1, &id};
      loom::audio::XAudioUnregisterEffect(&unregistration);
      // Keeps an unregistered type from counting as active, the same rule SetActive applies when
      // it refuses one.
      type->active = 0;
    }
  }
  type->registered = state;
  return type->registered;
}

int32_t AudioEffectRegistry::GetParamCount(int32_t i) const {
  const AudioEffectType* type = Type(i);
  return type != nullptr ? type->paramCount : 0;
}

uint8_t AudioEffectRegistry::GetParamByte(int32_t i, int32_t j) const {
  const AudioEffectParam* param = Param(i, j);
  return param != nullptr ? param->id : 0;
}

// The kind decides what delta means. A continuous value moves by step times delta: from 3 with
// step 0.5 and delta -2 it goes to 2. A whole number moves by one truncated step whatever the size
// of delta, so only the sign counts. A switch flips on any non-zero delta.
float AudioEffectRegistry::StepParam(int32_t i, int32_t j, float delta) const {
  const AudioEffectParam* param = Param(i, j);
  if (param == nullptr) return 0.0f;
  float v = param->value;
  if (param->kind == 1) {
    if (delta < 0.0f) v = v - std::trunc(param->step);
    if (delta > 0.0f) v = v + std::trunc(param->step);
  } else if (param->kind == 2) {
    if (delta != 0.0f) v = v > 0.0f ? 0.0f : 1.0f;
  } else {
    v = std::fma(param->step, delta, v);
  }
  if (v > param->maximum) v = param->maximum;
  if (param->minimum > v) v = param->minimum;
  return v;
}

void AudioEffectRegistry::SetParamValue(int32_t i, int32_t j, float value) {
  // Param hands out a const pointer for the reading methods, but the table owns the object as
  // non-const, so casting here is legal. Callers that want the bounds kept can pass in a result
  // from StepParam.
  auto* param = const_cast<AudioEffectParam*>(Param(i, j));
  if (param == nullptr) return;
  if (param->kind == 1) {
    param->value = std::trunc(value);
  } else if (param->kind == 2) {
    param->value = value > 0.0f ? 1.0f : 0.0f;
  } else {
    param->value = value;
  }
}

// The caller's array needs room for kMaxEffectTypes entries, since no size is passed. Entries past
// the returned count are left as they were.
int32_t AudioEffectRegistry::BuildChain(XAudioEffectChainEntry* entries) const {
  int32_t written = 0;
  for (int32_t i = 0; i < count && i < kMaxEffectTypes; ++i) {
    const AudioEffectType* type = types[static_cast<size_t>(i)].get();
    if (type == nullptr || type->registered == 0) continue;
    entries[written].effectId = static_cast<uint8_t>(type->engineId & 0xFF);
    entries[written].createValue = 0;
    ++written;
  }
  return written;
}

void AudioEffectRegistry::AddParam(AudioEffectParam& record, uint8_t id, std::u16string_view name,
                                   std::u16string_view unit, float minimum, float maximum,
                                   float defaultValue, float step) {
  record.id = id;
  record.name = CopyEffectText(name);
  record.unit = CopyEffectText(unit);
  record.minimum = minimum;
  record.maximum = maximum;
  record.defaultValue = defaultValue;
  record.step = step;
  record.value = defaultValue;
  // New parameters start as continuous; another kind has to be set on the record afterwards.
  record.kind = 0;
}

void RegisterAudioEffectTypes(AudioEffectRegistry& registry) {
  const md::ModuleData& data = md::Data();
  auto pitch = std::make_unique<AudioEffectType>();
  FillType(*pitch, data.kPitchShiftEffectName, &PitchShiftEffect::GetInstanceSize,
           &PitchShiftEffect::Create);
  AddPitchParams(*pitch);
  registry.types[kPitchShiftType] = std::move(pitch);

  auto echo = std::make_unique<AudioEffectType>();
  FillType(*echo, data.kEchoEffectName, &EchoEffect::GetInstanceSize, &EchoEffect::Create);
  // Slot order and effect ids differ here: slot 0 is the gain with id 1, slot 1 the delay with id
  // 0. The ids match the cases in EchoEffect::SetParameter, so code going from a slot to the
  // effect has to translate with GetParamByte.
  echo->params[0] = MakeParam(1, data.kEchoGainParamName, data.kEchoGainParamUnit, 0.0f, 1.0f,
                              data.kEchoGainDefault, 1.0f);
  echo->params[1] =
      MakeParam(0, data.kEchoDelayParamName, data.kEchoDelayParamUnit, 0.0f, data.kEchoDelayTimeMax,
                data.kEchoDelayTimeDefault, data.kEchoDelayStep);
  echo->paramCount = 2;
  registry.types[kEchoType] = std::move(echo);

  auto tap = std::make_unique<AudioEffectType>();
  FillType(*tap, data.kSpectrumTapEffectName, &SpectrumTapEffect::GetInstanceSize,
           &SpectrumTapEffect::Create);
  AddPitchParams(*tap);
  registry.types[kSpectrumTapType] = std::move(tap);
  // Type, Param and BuildChain stop at count, so on a fresh registry the new types become visible
  // only here. A further type needs this number raised as well.
  registry.count = 3;
}

std::array<loom::audio::XAudioVoice*, 2>& SubmixVoices() { return g_submixVoices; }

// The music stream must exist before this call, as its registry is reached through the pointer.
void CreateSubmixVoices() { CreateSubmixVoices(Game().musicStream->effects); }

void CreateSubmixVoices(AudioEffectRegistry& registry) {
  // Takes effect only if SetEnabled has already registered the echo; otherwise SetActive stores
  // nothing.
  registry.SetActive(kEchoType, 1);
  g_submixVoices[0] = MakeSubmixVoice(registry, kEchoType, g_submixChains[0]);
  // The index is 0 because the voice's chain holds a single effect, wherever that type sits in the
  // registry. The spectrum tap gets no such call here.
  loom::audio::XAudioVoice_SetEffectState(g_submixVoices[0], 0, true);
  registry.SetActive(kSpectrumTapType, 1);
  g_submixVoices[1] = MakeSubmixVoice(registry, kSpectrumTapType, g_submixChains[1]);
}

}  // namespace game
