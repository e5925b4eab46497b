/*
 * Default bodies pass gameplay's requests on to audio, firework, script and flow code, adding the
 * global game instance where the callee takes it. Callers reach them through Services(), which
 * returns whichever object was last installed, so a substitute sees the calls made that way. The
 * music queries read the game's stream and answer 0 or false when there is none. Bonus pictures
 * take an extra step: parameter tables are turned into picture records before the firework is
 * spawned.
 */
#include "game/gameplay/gameplay_services.h"

#include <algorithm>
#include <array>

#include "game/audio/game_audio.h"
#include "game/fireworks/effect_builders.h"
#include "game/fireworks/effect_countdowns.h"
#include "game/fireworks/keyframe_tracks.h"
#include "game/fireworks/point_sprite_batch.h"
#include "game/fireworks/shells.h"
#include "game/fireworks/spawn_effect.h"
#include "game/flow/game_instance.h"
#include "game/flow/song_play.h"
#include "game/flow/song_results.h"
#include "game/foundation/disc_error.h"
#include "game/foundation/key_point_list.h"
#include "game/gameplay/chart_events.h"
#include "game/online/player_record.h"
#include "game/online/song_catalogue.h"
#include "game/script/screen_manager.h"

namespace game {

// The picture borrows the table's point storage instead of copying it, so the table must stay
// alive and in place while the picture is read. The count is clamped at both ends: 12 claimed
// points with 8 stored gives 8, and a negative count gives 0.
PictureRecord PictureFromTable(const ParameterTable& table) {
  // The points are handed on as a flat run of floats, three to a point, which works only while the
  // struct has no padding or extra members.
  static_assert(sizeof(ParameterPoint) == 3 * sizeof(float));
  PictureRecord picture;
  // Never more points than the table holds.
  picture.points.count = std::clamp(table.pointCount, 0, static_cast<int32_t>(table.points.size()));
  picture.points.points = table.points.empty() ? nullptr : &table.points.front().x;
  picture.rateFactor = table.headerValue3;
  picture.scale = table.value4;
  picture.rollSpin = table.value5;
  picture.pitchSpin = table.value6;
  picture.yawSpin = table.value7;
  return picture;
}

namespace {

GameplayServices g_defaultServices;
// Not owned and never null: it starts at the default object, and installing null selects that
// object again, so Services() dereferences it unchecked.
GameplayServices* g_services = &g_defaultServices;

// Stricter than the null test in the other music queries: a stream that exists but is not active
// also counts as no music.
const MusicStream* ActiveMusic() {
  const MusicStream* music = Game().musicStream.get();
  return music != nullptr && music->active != 0 ? music : nullptr;
}

}  // namespace

bool GameplayServices::IsCurrentSongBitSet() { return game::IsCurrentSongBitSet(Game()); }

ParameterTable* GameplayServices::PickRandomCatalogueEntry(int32_t player, uint8_t bonus) {
  return game::PickRandomCatalogueEntry(Game(), player, bonus);
}

// Without game:: the name would resolve to this method, and the call would recurse without end.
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
  // Track 0 is the only value tested, so any other number is answered from the second track.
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
  // A zero rate would make the division below meaningless. Both operands become floats first to
  // keep the fraction: 66150 samples at 44100 give 1.5 seconds, not 1.
  if (music == nullptr || music->sampleRate == 0) return 0.0f;
  return static_cast<float>(music->loopEnd) / static_cast<float>(music->sampleRate);
}

// With no stream the length is 0, and the chart loader then drops each row whose hit time is 0 or
// later.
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
  // The free function takes the time before the flag, and the mode shrinks to a bool, so 1 and 2
  // act alike.
  game::EvaluateKeyframeTrack(&out, track, time, mode != 0);
  return out;
}

void GameplayServices::LaunchShell(const Vector3& launch, const Vector3& burst, int32_t laneCode,
                                   uint32_t laneMask, ChartEvent& event, uint8_t special,
                                   float flightTime, float life) {
  game::LaunchShell(launch, burst, static_cast<uint32_t>(laneCode), laneMask, &event, special,
                    flightTime, life);
}

// The downcast to PointSprite is unchecked, so the shell passed in must really be one.
void GameplayServices::SpawnEffect(ShellRecord& shell, int32_t kind, int32_t laneCode,
                                   int32_t secondLaneCode, ParameterTable* entry, int32_t player,
                                   float size, float accuracy) {
  (void)secondLaneCode;  // passed on by the chart, read by no firework
  // The catalogue keeps a bonus picture as a pair of parameter tables; the builders read it as
  // a pair of picture records.
  std::array<PictureRecord, 2> pictures;
  // A non-null entry must point at two tables in a row, because entry[1] is read as well. The
  // pictures live in this stack frame, so the pointer passed on is good only until the call
  // returns.
  if (entry != nullptr) {
    for (size_t i = 0; i < pictures.size(); ++i) pictures[i] = PictureFromTable(entry[i]);
  }
  // Every shell of the chart's events is a sprite of the point-sprite batch.
  game::SpawnEffect(static_cast<PointSprite*>(&shell), kind, static_cast<uint32_t>(laneCode),
                    entry != nullptr ? pictures.data() : nullptr, player, size, accuracy, true,
                    true);
}

void GameplayServices::TickEffectCountdowns() { game::TickEffectCountdowns(); }

GameplayServices& Services() { return *g_services; }

// Affects later calls to Services(); a reference fetched earlier still leads to the previous
// object.
void SetGameplayServices(GameplayServices* services) {
  g_services = services != nullptr ? services : &g_defaultServices;
}

// Looked up afresh on each call, so a change of active player or saved volume reaches the next
// cue.
float ActiveSoundVolume() {
  return GetPlayerSaveRecord(static_cast<int32_t>(ProfileJobState().activePlayer)).save.soundVolume;
}

}  // namespace game
