#include "game/gameplay/gameplay_services.h"

#include "game/audio/game_audio.h"
#include "game/fireworks/chart_shells.h"
#include "game/fireworks/keyframe_tracks.h"
#include "game/flow/game_instance.h"
#include "game/flow/song_play.h"
#include "game/flow/song_results.h"
#include "game/foundation/disc_error.h"
#include "game/foundation/key_point_list.h"
#include "game/online/player_record.h"
#include "game/script/screen_manager.h"

namespace game {
namespace {

GameplayServices g_defaultServices;
GameplayServices* g_services = &g_defaultServices;

const MusicStream* ActiveMusic() {
  const MusicStream* music = Game().musicStream.get();
  return music != nullptr && music->active != 0 ? music : nullptr;
}

}  // namespace

bool GameplayServices::IsCurrentSongBitSet() { return game::IsCurrentSongBitSet(Game()); }

ParameterTable* GameplayServices::PickRandomCatalogueEntry(int32_t player, uint8_t bonus) {
  return game::PickRandomCatalogueEntry(Game(), player, bonus);
}

void GameplayServices::ReportDiscError(std::string_view message) { game::ReportDiscError(message); }

void GameplayServices::PostMessage(std::string_view name, float pad, float data) {
  Screens().PostMessage(name, pad, data);
}

void GameplayServices::PlaySound(int32_t index, bool voiceOption, uint8_t followsGame,
                                 int32_t route, float volume) {
  game::PlaySound(Game(), index, voiceOption, followsGame, route, volume);
}

SoundInstance* GameplayServices::PlaySoundEx(int32_t index, bool voiceOption, uint8_t followsGame,
                                             int32_t route, float volume) {
  return game::PlaySoundEx(Game(), index, voiceOption, followsGame, route, volume);
}

void GameplayServices::PlayLoop(SoundInstance& instance) { instance.Play(true, 0, false, 1, 0); }

void GameplayServices::ReleaseVoice(SoundInstance& instance) { instance.ReleaseVoice(); }

void GameplayServices::SetInstanceVolume(SoundInstance& instance, float volume) {
  game::SetInstanceVolume(instance, volume);
}

void GameplayServices::PlayNextOfFourSounds(LoopVoiceSet& record, float volume) {
  game::PlayNextOfFourSounds(record, volume);
}

int32_t GameplayServices::HasMusicReachedTime() { return game::HasMusicReachedTime(Game()); }

float GameplayServices::MusicTimeFromLoopStart(float time) {
  return game::MusicTimeFromLoopStart(Game(), time);
}

Vector3 GameplayServices::EvaluateMusicTimedTrack(int track, uint8_t mode, float time) {
  Vector3 out;
  if (track == 0) {
    EvaluateMusicTimedTrack1(&out, Game(), mode, time);
  } else {
    EvaluateMusicTimedTrack2(&out, Game(), mode, time);
  }
  return out;
}

float GameplayServices::MusicLoopStartSeconds() {
  const MusicStream* music = Game().musicStream.get();
  return music != nullptr ? music->GetLoopStartSeconds() : 0.0f;
}

float GameplayServices::MusicLoopLengthSeconds() {
  const MusicStream* music = Game().musicStream.get();
  return music != nullptr ? music->GetLoopLengthSeconds() : 0.0f;
}

float GameplayServices::MusicLoopEndSeconds() {
  const MusicStream* music = ActiveMusic();
  if (music == nullptr || music->sampleRate == 0) return 0.0f;
  return static_cast<float>(music->loopEnd) / static_cast<float>(music->sampleRate);
}

float GameplayServices::MusicLengthSeconds() {
  const MusicStream* music = Game().musicStream.get();
  return music != nullptr ? music->GetLengthSeconds() : 0.0f;
}

bool GameplayServices::MusicIsInsideLoop() {
  const MusicStream* music = Game().musicStream.get();
  return music != nullptr && music->IsInsideLoop();
}

bool GameplayServices::LoadVector3ListPair(KeyframeTrack& track, std::string_view path,
                                           float duration, bool sideLists) {
  return game::LoadVector3ListPair(track, path, duration, sideLists);
}

Vector3 GameplayServices::EvaluateKeyframeTrack(const KeyframeTrack& track, uint8_t mode,
                                                float time) {
  Vector3 out;
  game::EvaluateKeyframeTrack(&out, track, mode, 0, time);
  return out;
}

void GameplayServices::LaunchShell(const Vector3& launch, const Vector3& burst, int32_t laneCode,
                                   uint32_t laneMask, ChartEvent& event, uint8_t special,
                                   float flightTime, float life) {
  game::LaunchShell(launch, burst, laneCode, laneMask, event, special, flightTime, life);
}

void GameplayServices::SpawnEffect(ShellRecord& shell, int32_t kind, int32_t laneCode,
                                   int32_t secondLaneCode, ParameterTable* entry, int32_t player,
                                   float size, float accuracy) {
  game::SpawnEffect(shell, kind, laneCode, secondLaneCode, entry, player, size, accuracy, 1, 1);
}

void GameplayServices::TickEffectCountdowns() { game::TickEffectCountdowns(); }

GameplayServices& Services() { return *g_services; }

void SetGameplayServices(GameplayServices* services) {
  g_services = services != nullptr ? services : &g_defaultServices;
}

float ActiveSoundVolume() {
  return GetPlayerSaveRecord(static_cast<int32_t>(ProfileJobState().activePlayer)).save.soundVolume;
}

}  // namespace game
