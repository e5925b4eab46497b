/*
 * Starts, follows and retires sound effects kept on one linked list. PlaySound and PlaySoundEx
 * make an instance, Play gives it a voice, and UpdateSounds later polls that voice, sends volume
 * and pitch, and deletes one-shot instances whose voice is gone. Instances played with autoRelease
 * 0 stay on the list and can be played again through the same pointer. A volume set on an instance
 * reaches a voice that is already sounding through UpdateSounds. CycleFraction and the song lookup
 * at the end use none of this state.
 */
#include "game/audio/sound_instance.h"

#include <cmath>

#include "game/audio/audio_effects.h"
#include "game/audio/sound_data.h"
#include "game/flow/game_instance.h"
#include "game/flow/session_settings.h"
#include "game/foundation/debug_trace.h"
#include "game/foundation/disc_error.h"
#include "game/gameplay/chart_tuning.h"
#include "game/module_data.h"
#include "game/online/player_record.h"
#include "game/online/song_catalogue.h"
#include "runtime/logging/logging.h"

namespace game {
namespace {

namespace xa = loom::audio;

constexpr int32_t kReservedSound = 65;
constexpr int32_t kStateSoundLow = 83;
constexpr int32_t kStateSoundHigh = 82;
constexpr int32_t kStateGradeSplit = 5;
constexpr uint8_t kEndlessLoopByte = 255;

SoundInstance* g_soundInstances = nullptr;
float g_soundEffectVolume = 0.0f;
std::array<float, 3> g_echoSent{};

// The output every routed voice is made with, rewritten before each one.
struct RoutedOutput {
  std::array<xa::XAudioChannelRoute, 6> routes{};
  xa::XAudioChannelMap map{};
  xa::XAudioVoiceOutputEntry entry{};
  xa::XAudioVoiceOutput list{};
};
RoutedOutput g_routedOutput;

// The returned list points to the entry, the entry to the map and the map to the routes. They live
// in g_routedOutput so the pointers outlast this call, but the next call rewrites them, so a voice
// must be created before another output is prepared.
const xa::XAudioVoiceOutput* PrepareRoutedOutput(int32_t route) {
  const auto& table = md::Data().kSoundRoutes;
  for (size_t k = 0; k < g_routedOutput.routes.size(); ++k) {
    g_routedOutput.routes[k] = {table[k].inputChannel, table[k].outputChannel, table[k].volume};
  }
  g_routedOutput.map = {static_cast<uint8_t>(g_routedOutput.routes.size()),
                        g_routedOutput.routes.data()};
  g_routedOutput.entry = {SubmixVoices()[route == 1 ? 0 : 1], &g_routedOutput.map};
  g_routedOutput.list = {1, &g_routedOutput.entry};
  return &g_routedOutput.list;
}

float EngineVolume(const SoundInstance& instance) { return g_soundEffectVolume * instance.volume; }

// The instance's frequency ratio as an exponent of the pitch base.
float EnginePitch(const SoundInstance& instance) {
  // A ratio of 1.0 gives 0; with a base of 2, a ratio of 2.0 would give 1 and 0.5 would give -1.
  // The ratio must be above zero for the logarithm to be finite.
  const float ratio = std::log(instance.pitch);
  const float base = static_cast<float>(std::log(md::Data().kPitchBase));
  return ratio / base;
}

float ActiveSoundVolume() {
  return GetPlayerSaveRecord(static_cast<int32_t>(ProfileJobState().activePlayer)).save.soundVolume;
}

bool ValidSoundIndex(int32_t index) {
  if (index >= 0 && index < kSoundCount) return true;
  LOOM_LOG_WARN("game", "Sound {} is not in the sound table (0 to {}); nothing plays", index,
                kSoundCount - 1);
  return false;
}

SoundInstance* MakeSoundInstance(GameInstance& game, int32_t index, float volume) {
  SoundInstance* instance = SoundInstance::Create();
  instance->sound = game.sounds[static_cast<size_t>(index)];
  SetInstanceVolume(*instance, volume);
  return instance;
}

void SendEchoParameter(uint32_t id, float value) {
  const xa::XAudioEffectParamValue record{value, 0};
  xa::XAudioVoice_SetEffectParam(SubmixVoices()[0], 0, id, 1, &record);
}

void UpdateEchoParameters() {
  if (SubmixVoices()[0] == nullptr) return;
  const md::ModuleData& data = md::Data();
  const float beat = data.kEchoDelayBeats / CurrentChartTuning().tempo;
  const float delay = data.kEchoDelayFactor * beat;
  // The delay shrinks as the tempo rises. A value at or past the limit is not sent and g_echoSent
  // keeps the old one, so the echo goes on with its last accepted delay.
  if (delay < data.kEchoDelayLimit && delay != g_echoSent[0]) {
    SendEchoParameter(0, delay);
    g_echoSent[0] = delay;
  }
  const float feedback = data.tuningBlock_echoFeedback;
  if (feedback < 1.0f && feedback != g_echoSent[1]) {
    SendEchoParameter(1, feedback);
    g_echoSent[1] = feedback;
  }
  const float parameter2 = data.tuningBlock_echoParam2;
  // Compared and remembered unscaled but sent times 0.01, so 0.5 goes out as 0.005. Storing the
  // sent number instead would make the compare fail and send it again on each update.
  if (parameter2 < 1.0f && parameter2 != g_echoSent[2]) {
    SendEchoParameter(2, 0.01f * parameter2);
    g_echoSent[2] = parameter2;
  }
}

}  // namespace

SoundInstance*& SoundInstances() { return g_soundInstances; }
float& SoundEffectVolume() { return g_soundEffectVolume; }

void SetSoundStartValues() {
  const md::ModuleData& data = md::Data();
  g_soundEffectVolume = data.soundEffectVolume;
  // Preloads the values taken as already sent, so a parameter goes to the echo once it differs
  // from these. Until this runs the master volume is 0.0 and the effects are silent.
  g_echoSent = {data.echoSentDelay, data.echoSentFeedback, data.echoSentParam2};
}

void SetInstanceVolume(SoundInstance& instance, float v) {
  // A volume of 0.0 is a volume: the banks start their voices silent and raise them.
  if (v >= 0.0f || v < md::Data().kLowerVolumeBound) {
    instance.volume = v;
  } else {
    DebugTrace("sound volume %f refused", v);
  }
}

SoundInstance* SoundInstance::Create() {
  auto* instance = new SoundInstance;
  instance->next = g_soundInstances;
  g_soundInstances = instance;
  return instance;
}

int32_t SoundInstance::Play(bool loop, uint8_t autoReleaseFlag, bool voiceOption,
                            uint8_t followsGameFlag, int32_t route) {
  // Stored ahead of the early return, so a call on a sounding instance still changes whether it
  // follows the game; autoRelease and the voice are left as they were.
  followsGame = followsGameFlag;
  if (sound == nullptr || voice != nullptr) return 0;
  autoRelease = autoReleaseFlag;
  const bool routed = route == 1 || route == 2;
  const md::ModuleData& data = md::Data();
  if (sound->kind == 0) {
    xa::XAudioSourceVoiceInit init;
    init.format = xa::kXAudioFormatPcm;
    init.channelCount = static_cast<uint8_t>(sound->format.channels);
    init.streams[0].sampleRate = sound->format.samplesPerSecond;
    init.at59 = 1;
    if (routed) {
      init.at57 = 1;
      init.at58 = 8;
      init.output = PrepareRoutedOutput(route);
    }
    if (xa::XAudioCreateSourceVoice(&init, &voice) != xa::kXAudioOk) {
      ReportDiscError(data.kVoiceFailedMessage);
    }
    // With `loop` the count is -1 and the loop takes in the whole data; otherwise both are 0. The
    // record points at the SoundData's own bytes, so the sound has to outlive the voice.
    pcmBuffer = {
        sound->data.get(), sound->dataSize, loop ? -1 : 0, 0, loop ? sound->dataSize : 0u, 0};
    xa::XAudioSourceVoice_SubmitBuffer(voice, &pcmBuffer, 1);
    xa::XAudioVoice_SetVolume(voice, EngineVolume(*this));
    xa::XAudioSourceVoice_SetPitch(voice, EnginePitch(*this));
    xa::XAudioSourceVoice_Start(voice, 0);
    return 1;
  }
  // A copy, because the routing below changes it and the SoundData may be shared by other
  // instances of the same sound.
  voiceInit = sound->voiceInit;
  voiceInit.voiceOption = voiceOption ? 1 : 0;
  if (routed) {
    voiceInit.at57 = 1;
    voiceInit.at58 = 8;
    voiceInit.effectChain = nullptr;
    voiceInit.output = PrepareRoutedOutput(route);
  }
  if (xa::XAudioCreateSourceVoice(&voiceInit, &voice) != xa::kXAudioOk) {
    DebugTrace("XMA voice for %s failed", sound->name);
    // Unlike a PCM voice, a refused XMA voice is not reported as a disc error; clearing the
    // pointer lets a later Play try again.
    voice = nullptr;
    return 0;
  }
  // The file's loop count byte; 255 is the XMA files' mark for a loop without end.
  const uint8_t loops = sound->xmaLoopCount();
  xmaBuffer = {sound->data.get(),
               sound->dataSize,
               loops == kEndlessLoopByte ? -1 : int32_t{loops},
               sound->xmaLoopBegin(),
               sound->xmaLoopEnd(),
               0,
               0,
               0};
  if (xa::XAudioSourceVoice_SubmitXmaBuffer(voice, &xmaBuffer, 1) < 0) {
    ReportDiscError(data.kSubmitFailedMessage);
  }
  xa::XAudioVoice_SetVolume(voice, EngineVolume(*this));
  xa::XAudioSourceVoice_SetPitch(voice, EnginePitch(*this));
  xa::XAudioSourceVoice_Start(voice, 0);
  return 0;
}

void SoundInstance::Update() {
  const float fade = Game().soundFadeLevel;
  const bool game_paused = fade == 0.0f;
  if (voice == nullptr) return;
  float factor = 1.0f;
  if (followsGame != 0) {
    if (game_paused && paused == 0) {
      xa::XAudioSourceVoice_Stop(voice, 0);
      paused = 1;
    } else if (!game_paused && paused != 0) {
      xa::XAudioSourceVoice_Start(voice, 0);
      paused = 0;
    }
    factor = fade;
  }
  // Leaves before the state check: a voice stopped for the pause might report neither running nor
  // pending and would then be released as ended.
  if (paused != 0) return;
  xa::XAudioVoiceState state;
  xa::XAudioVoice_GetState(voice, &state);
  if ((state.flags & (xa::kXAudioVoiceRunning | xa::kXAudioVoicePending)) == 0) {
    xa::XAudioVoice_Release(voice);
    voice = nullptr;
    return;
  }
  // With an effect volume of 0.8, an instance volume of 0.5 and a fade of 0.5 the voice gets 0.2;
  // an instance that does not follow the game gets 0.4.
  xa::XAudioVoice_SetVolume(voice, EngineVolume(*this) * factor);
  xa::XAudioSourceVoice_SetPitch(voice, EnginePitch(*this));
}

void SoundInstance::ReleaseVoice() {
  if (voice == nullptr) return;
  xa::XAudioSourceVoice_StopAndFlush(voice);
  xa::XAudioVoice_Release(voice);
  voice = nullptr;
}

void StopAllSounds(uint8_t onlyFollowing) {
  for (SoundInstance* instance = g_soundInstances; instance != nullptr; instance = instance->next) {
    if (onlyFollowing == 0 || instance->followsGame != 0) instance->ReleaseVoice();
  }
}

void UpdateSounds() {
  SoundInstance* previous = nullptr;
  for (SoundInstance* instance = g_soundInstances; instance != nullptr;) {
    instance->Update();
    // Read before the delete. `previous` moves on just for kept instances, so several deletions in
    // a row still unlink from the right place.
    SoundInstance* next = instance->next;
    if (instance->voice == nullptr && instance->autoRelease != 0) {
      (previous != nullptr ? previous->next : g_soundInstances) = next;
      delete instance;
    } else {
      previous = instance;
    }
    instance = next;
  }
  UpdateEchoParameters();
}

void PlaySound(GameInstance& game, int32_t index, bool voiceOption, uint8_t followsGame,
               int32_t route, float volume) {
  if (!ValidSoundIndex(index)) return;
  MakeSoundInstance(game, index, volume)->Play(false, 1, voiceOption, followsGame, route);
}

SoundInstance* PlaySoundEx(GameInstance& game, int32_t index, bool voiceOption, uint8_t followsGame,
                           int32_t route, float volume) {
  if (!ValidSoundIndex(index)) return nullptr;
  SoundInstance* instance = MakeSoundInstance(game, index, volume);
  instance->Play(true, 0, voiceOption, followsGame, route);
  return instance;
}

void PlayReservedVoiceSound(GameInstance& game) {
  if (game.countInVoice == nullptr) game.countInVoice = SoundInstance::Create();
  SoundInstance& instance = *game.countInVoice;
  instance.sound = game.sounds[kReservedSound];
  SetInstanceVolume(instance, ActiveSoundVolume());
  instance.Play(false, 0, true, 1, 1);
}

void PlayReservedVoiceSoundByState(GameInstance& game) {
  if (game.stateVoice == nullptr) game.stateVoice = SoundInstance::Create();
  SoundInstance& instance = *game.stateVoice;
  // Grade 4 takes sound 83 and grade 5 takes 82. If an earlier voice still sounds it plays on,
  // whatever is chosen here.
  instance.sound =
      game.sounds[Session().grade < kStateGradeSplit ? kStateSoundLow : kStateSoundHigh];
  SetInstanceVolume(instance, ActiveSoundVolume() * md::Data().tuningBlock_soundFactor);
  instance.Play(false, 0, true, 0, 1);
}

float CycleFraction(float t, float t0, float rate) {
  const float d = t - t0;
  const float c = md::Data().kCycleFractionScale * rate;
  const float cycles = c * d;
  // Outside what an integer holds the game's conversion gives no useful count; take none.
  const bool countable = std::isfinite(cycles) && std::fabs(cycles) < 9.0e18f;
  // The limit lies just under 2^63, about 9.22e18, so the int64 conversion is defined; the cut to
  // 32 bits then wraps.
  const auto whole = countable ? static_cast<uint32_t>(static_cast<int64_t>(cycles)) : uint32_t{0};
  const float back = static_cast<float>(whole) / c;
  // With c = 2 and d = 1.75 there are 3.5 cycles; the 3 whole ones take 1.5 off d, and 2 * 0.25
  // leaves 0.5.
  return c * (d - back);
}

// Returns the low 16 bits of a view id, so 0x12345 comes back as 0x2345. The answer is 0 for a
// player count other than 1, an unknown song, a level or variant out of range, or a missing group.
uint16_t Song::GetStatByDifficulty(std::string_view name, int32_t level, int32_t variant,
                                   int32_t players, uint8_t fromRecord) {
  if (players != 1) return 0;
  const Song* song = Catalogue().FindByName(name);
  if (song == nullptr) {
    DebugTrace("");
    return 0;
  }
  if (level < 0 || level >= kDifficultySlots || variant < 0 || variant > 1) {
    DebugTrace("");
    return 0;
  }
  // The song's own view ids, or those of its group.
  const ViewIds* ids = &song->viewIds;
  if (fromRecord != 0) {
    if (song->group == nullptr) return 0;
    ids = &song->group->viewIds;
  }
  DebugTrace("");
  return static_cast<uint16_t>((*ids)[static_cast<size_t>(variant)][static_cast<size_t>(level)] &
                               0xFFFF);
}

}  // namespace game
