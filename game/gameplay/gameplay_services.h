// game/gameplay/gameplay_services.h: every service of another subsystem that rhythm gameplay
// calls, behind one interface. The default forwards to the owners; tests install a recording
// substitute while they run.
#pragma once

#include <cstdint>
#include <string_view>

#include "game/foundation/matrix.h"

namespace game {

class ChartEvent;
class ShellRecord;
struct KeyframeTrack;
struct LoopVoiceSet;
struct ParameterTable;
struct PictureRecord;
struct SoundInstance;

class GameplayServices {
 public:
  virtual ~GameplayServices() = default;

  // Game flow: the current song's progress bit in the active player's profile, and a catalogue
  // entry for the bonus firework (null when none qualifies).
  virtual bool IsCurrentSongBitSet();
  virtual ParameterTable* PickRandomCatalogueEntry(int32_t player, uint8_t bonus);
  // Fatal: the disc-error screen.
  virtual void ReportDiscError(std::string_view message);

  // Script layer: a message for the screen script; dropped when the queue is full.
  virtual void PostMessage(std::string_view name, float pad, float data);

  // Audio.
  virtual void PlaySound(int32_t index, bool voiceOption, uint8_t followsGame, int32_t route,
                         float volume);
  virtual SoundInstance* PlaySoundEx(int32_t index, bool voiceOption, uint8_t followsGame,
                                     int32_t route, float volume);
  // SoundInstance::Play as a loop that the caller keeps (nothing while it has a voice).
  virtual void PlayLoop(SoundInstance& instance);
  virtual void ReleaseVoice(SoundInstance& instance);
  virtual void SetInstanceVolume(SoundInstance& instance, float volume);
  virtual void PlayNextOfFourSounds(LoopVoiceSet& record, float volume);
  virtual int32_t HasMusicReachedTime();
  virtual float MusicTimeFromLoopStart(float time);
  // Track 0 the eye, 1 the target, at a music time.
  virtual Vector3 EvaluateMusicTimedTrack(int track, uint8_t mode, float time);
  // The music stream's loop and length, in seconds; 0.0 without an active stream. The loop end
  // is the stream's loop end sample over its rate.
  virtual float MusicLoopStartSeconds();
  virtual float MusicLoopLengthSeconds();
  virtual float MusicLoopEndSeconds();
  virtual float MusicLengthSeconds();
  virtual bool MusicIsInsideLoop();

  // Foundation: a track reloaded from its key-point files (a missing file is a damaged disc).
  virtual bool LoadVector3ListPair(KeyframeTrack& track, std::string_view path, float duration,
                                   bool sideLists);

  // Fireworks: a track at a time; a shell launched for a chart event; a burst; the renderer's
  // effect countdowns.
  virtual Vector3 EvaluateKeyframeTrack(const KeyframeTrack& track, uint8_t mode, float time);
  virtual void LaunchShell(const Vector3& launch, const Vector3& burst, int32_t laneCode,
                           uint32_t laneMask, ChartEvent& event, uint8_t special, float flightTime,
                           float life);
  virtual void SpawnEffect(ShellRecord& shell, int32_t kind, int32_t laneCode,
                           int32_t secondLaneCode, ParameterTable* entry, int32_t player,
                           float size, float accuracy);
  virtual void TickEffectCountdowns();
};

// The installed services, or the default ones.
GameplayServices& Services();
// Null puts the default back. The caller keeps `services` alive while it is installed.
void SetGameplayServices(GameplayServices* services);

// The active player's sound volume, which every gameplay cue starts from.
float ActiveSoundVolume();

// A catalogue parameter table read as a bonus picture: the points (never more than the table
// holds), header value 3 the rate factor, values 4 to 7 the scale and the roll, pitch and yaw
// spins. The chart's events and the Visualiser's special read their pictures through it.
PictureRecord PictureFromTable(const ParameterTable& table);

}  // namespace game
