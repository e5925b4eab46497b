// game/audio/music_clock.h: the game's time base. Once a frame the clock sets the game object's
// two music times: in song play from the music stream's position (in the loop region, which the
// chart, the timeline and the scripts run on, and of the whole song), elsewhere from the
// performance counter. Around it: the sound fade level, which follows the music's pause and which
// following sounds scale by; the speed-up play that raises the music's pitch step by step while
// the loop repeats, shifting the pitch back with the pitch-shift effect; the scripts' pause and
// resume; and the queries that place a time against the loop region.
#pragma once

#include <cstdint>

#include "game/foundation/matrix.h"

namespace game {

class GameInstance;

// The music-time delta of this update (never negative).
float UpdateMusicClock(GameInstance& game);
// One pitch step of speed-up play at most, with the tempo message when the whole-numbered
// tempo changes.
void UpdateMusicPitchAndEffects(GameInstance& game, float delta);
// 1 between the middle of the first pass through the loop and the middle of the last.
int32_t HasMusicReachedTime(GameInstance& game);
// `time` less the loop start; 0.0 while no song is loaded.
float MusicTimeFromLoopStart(GameInstance& game, float time);
// The eye and target tracks, laid out in seconds from the loop start.
Vector3* EvaluateMusicTimedTrack1(Vector3* out, GameInstance& game, uint8_t mode, float time);
Vector3* EvaluateMusicTimedTrack2(Vector3* out, GameInstance& game, uint8_t mode, float time);

}  // namespace game
