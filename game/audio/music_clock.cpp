/*
 * Moves the game's song and loop times forward and drives what depends on them: the fade level,
 * the pitch ramp, the loop progress test and the keyframe tracks. UpdateMusicClock takes time
 * either from the performance counter or from the music stream, depending on game mode and play
 * state. The session's musicPauseReason, set by PauseMusic and cleared by ResumeMusic, decides
 * whether time runs and which way the fade goes.
 */
#include "game/audio/music_clock.h"

#include <cmath>

#include "game/audio/music_stream.h"
#include "game/fireworks/keyframe_tracks.h"
#include "game/flow/game_instance.h"
#include "game/flow/session_settings.h"
#include "game/gameplay/chart_tuning.h"
#include "game/module_data.h"
#include "game/script/ui_system.h"
#include "runtime/kernel/performance_counter.h"

namespace game {
namespace {

constexpr int32_t kPauseHoldsEverything = 2;
constexpr int32_t kScriptPause = 1;
constexpr int32_t kPlayStateCounterClock = 3;

// Pass a difference of two stamps, not a raw counter: a float keeps about 24 bits, too few for a
// large count.
float CounterSeconds(uint64_t counts) {
  return static_cast<float>(counts) / static_cast<float>(loom::kernel::QueryPerformanceFrequency());
}

// A whole tempo; one no integer holds counts as none.
int32_t WholeTempo(float value) {
  // The negated test also catches NaN, and it keeps the cast below within int32_t, outside which
  // the conversion is undefined.
  if (!(std::fabs(value) < 2.0e9f)) return 0;
  return static_cast<int32_t>(value);
}

// Moves one fixed step per call, not by measured time. At a frame rate of 60 and a fade time of
// 0.5 the step is 1/30, so a full fade takes about thirty calls.
void FadeStep(GameInstance& game) {
  const md::ModuleData& data = md::Data();
  const float frame = 1.0f / data.clockTuning_frameRate;
  const float step = frame / data.kSoundFadeTime;
  float& level = game.soundFadeLevel;
  if (Session().musicPauseReason == 0) {
    if (level < 1.0f) level = level + step;
    if (level > 1.0f) level = 1.0f;
  } else {
    if (level > 0.0f) level = level - step;
    if (level < 0.0f) level = 0.0f;
  }
}

}  // namespace

float UpdateMusicClock(GameInstance& game) {
  SessionSettings& session = Session();
  float delta = 0.0f;
  const bool counter_clock = session.gameMode == 1 || session.gameMode == 2 ||
                             (session.gameMode == 0 && session.playState == kPlayStateCounterClock);
  if (counter_clock) {
    if (session.musicPauseReason == 0) {
      const uint64_t now = loom::kernel::QueryPerformanceCounter();
      delta = CounterSeconds(now - game.clockStamp);
      game.loopTime += delta;
      game.songTime += delta;
    }
    // Stamped during a pause as well, so the paused time is not added in one jump on resuming.
    game.clockStamp = loom::kernel::QueryPerformanceCounter();
    FadeStep(game);
    return delta;
  }
  if (session.gameMode != 0) {
    FadeStep(game);
    return 0.0f;
  }
  if (session.musicPauseReason == kPauseHoldsEverything) {
    // Returns before FadeStep, so this pause also freezes the fade level.
    game.clockStamp = loom::kernel::QueryPerformanceCounter();
    return 0.0f;
  }
  const float old = game.songTime;
  if (game.musicStream) {
    MusicStream& stream = *game.musicStream;
    // Must come before the two reads below, which take their times from the stream. In play state
    // 0 the position is still updated but the game's times stay put.
    stream.UpdatePosition();
    if (session.playState != 0) {
      game.loopTime = stream.GetLoopTime();
      game.songTime = stream.GetTime();
    }
  }
  delta = game.songTime - old;
  // When the stream jumps back, as from 60 to 40 seconds, songTime follows it but the caller sees
  // no negative step.
  if (delta < 0.0f) delta = 0.0f;
  if (session.musicPauseReason == 0) {
    const uint64_t now = loom::kernel::QueryPerformanceCounter();
    game.playTimeAccumulator += CounterSeconds(now - game.clockStamp);
  }
  game.clockStamp = loom::kernel::QueryPerformanceCounter();
  FadeStep(game);
  return delta;
}

void UpdateMusicPitchAndEffects(GameInstance& game, float delta) {
  SessionSettings& session = Session();
  if (session.flagB == 0 || !(game.loopTime >= session.pitchRampStart)) return;
  session.pitchStepTimer += delta;
  if (session.pitchStepTimer < session.pitchStepInterval) return;
  const md::ModuleData& data = md::Data();
  const float tempo = CurrentChartTuning().tempo;
  const auto old_rate = static_cast<float>(std::pow(data.kPitchBase, session.musicPitchExponent));
  // The message goes out only when the whole tempo changes. With tempo 120 and base 2, moving the
  // exponent from 0.01 to 0.02 takes 120.8 to 121.7, so 120 becomes 121 and it is posted.
  const int32_t old_whole = WholeTempo(std::floor(tempo * old_rate));
  session.musicPitchExponent += session.pitchStep;
  const auto new_rate = static_cast<float>(std::pow(data.kPitchBase, session.musicPitchExponent));
  const int32_t new_whole = WholeTempo(tempo * new_rate);
  if (new_whole != old_whole) Screens().PostMessage(data.kTempoMessage, 0.0f, 0.0f);
  if (session.musicPitchExponent > session.pitchExponentMax) {
    session.musicPitchExponent = session.pitchExponentMax;
  } else if (game.musicStream) {
    game.musicStream->SetPitch(session.musicPitchExponent);
    // The pitch shift gets the negated exponent, opposite to the pitch just set on the stream.
    game.musicStream->SetEffectParam(kPitchShiftType, 0, -session.musicPitchExponent);
  }
  // Keeps the remainder, so steps hold their average spacing: 1.25 against an interval of 1 leaves
  // 0.25. One call takes at most one step.
  session.pitchStepTimer -= session.pitchStepInterval;
}

// Answers 1 once the song is halfway through its loop region: with a start of 10 and a length of
// 20, from second 20 on. When variantArg sets a pass limit and loopPass has reached it, the answer
// drops back to 0 after loopTime passes that same midpoint.
int32_t HasMusicReachedTime(GameInstance& game) {
  const SessionSettings& session = Session();
  if (session.flagB == 0 || !game.musicStream) return 0;
  const MusicStream& stream = *game.musicStream;
  const float half = 0.5f * stream.GetLoopLengthSeconds();
  const float start = stream.GetLoopStartSeconds();
  if (game.songTime < start + half) return 0;
  if (session.variantArg == 0 || session.loopPass < session.variantArg) return 1;
  return game.loopTime - stream.GetLoopStartSeconds() > half ? 0 : 1;
}

float MusicTimeFromLoopStart(GameInstance& game, float time) {
  // Without an active stream the tracks are evaluated at time 0. Before the loop start the result
  // is negative.
  if (!game.musicStream || game.musicStream->active == 0) return 0.0f;
  return time - game.musicStream->GetLoopStartSeconds();
}

Vector3* EvaluateMusicTimedTrack1(Vector3* out, GameInstance& game, uint8_t mode, float time) {
  EvaluateKeyframeTrack(out, game.tracks[0], MusicTimeFromLoopStart(game, time), mode != 0);
  return out;
}

Vector3* EvaluateMusicTimedTrack2(Vector3* out, GameInstance& game, uint8_t mode, float time) {
  EvaluateKeyframeTrack(out, game.tracks[1], MusicTimeFromLoopStart(game, time), mode != 0);
  return out;
}

void GameInstance::PauseMusic(int32_t reason) {
  if (musicStream) musicStream->Pause();
  Session().musicPauseReason = reason;
}

void GameInstance::ResumeMusic(int32_t force) {
  SessionSettings& session = Session();
  // Without force only a script pause is lifted; other reasons stay in place.
  if (force == 0 && session.musicPauseReason != kScriptPause) return;
  // The stream restarts only in play state 1, but the pause reason is cleared in any state.
  if (session.playState == 1 && musicStream) musicStream->Resume();
  session.musicPauseReason = 0;
}

}  // namespace game
