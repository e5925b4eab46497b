#include "game/flow/song_play.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "game/audio/music_stream.h"
#include "game/audio/sound_instance.h"
#include "game/audio/sound_slots.h"
#include "game/fireworks/effect_objects.h"
#include "game/flow/flow_neighbours.h"
#include "game/flow/frame_tick.h"
#include "game/flow/game_instance.h"
#include "game/flow/session_settings.h"
#include "game/flow/song_results.h"
#include "game/flow/tuning_block.h"
#include "game/foundation/scene_list.h"
#include "game/module_data.h"
#include "game/online/player_record.h"
#include "runtime/kernel/performance_counter.h"

namespace game {
namespace {

// A lane is pressed by its D-pad input or, when that was not pressed, its face button.
struct LaneInputs {
  uint32_t bit;
  uint32_t first;
  uint32_t second;
};
constexpr std::array<LaneInputs, 4> kLanes = {{{1, 4, 1}, {2, 5, 3}, {4, 6, 2}, {8, 7, 0}}};
constexpr uint32_t kPitchToggleInput = 16;

float ActiveMusicVolume() {
  return GetPlayerSaveRecord(static_cast<int32_t>(ProfileJobState().activePlayer)).save.musicVolume;
}

void ResetBothPlayers(SessionSettings& session) {
  for (PlayerState& player : session.players) player.Reset(session.levelIndex);
}

// Lane bits of this frame's pad edges into both of each player's timeline words. A player
// without a controller port has no lanes.
void ReadLanes(GameInstance& game, const SessionSettings& session, PlayTimeline& timeline) {
  FlowNeighbours& n = Neighbours();
  const int32_t players = std::min(session.playerCount, kSessionPlayerCount);
  for (int32_t i = 0; i < players; ++i) {
    const int32_t port = session.PlayerPort(i);
    if (port < 0) continue;
    const PadState& pad = game.pads[static_cast<size_t>(port)];
    for (const LaneInputs& lane : kLanes) {
      if (n.PadWasPressed(pad, lane.first) || n.PadWasPressed(pad, lane.second)) {
        timeline.laneMasks[static_cast<size_t>(i)] |= lane.bit;
        timeline.pressMasks[static_cast<size_t>(i)] |= lane.bit;
      }
    }
  }
}

void TogglePitch(GameInstance& game, SessionSettings& session) {
  FlowNeighbours& n = Neighbours();
  const auto& md = md::Data();
  const int32_t port = session.PlayerPort(0);
  if (port < 0 || !n.PadWasPressed(game.pads[static_cast<size_t>(port)], kPitchToggleInput)) {
    return;
  }
  MusicStream& music = *game.musicStream;
  float value = 0.0f;
  if (!(session.musicPitchExponent == 0.0f)) {
    session.musicPitchExponent = 0.0f;
    n.MusicSetPitch(music, 0.0f);
    value = md.kPitchToggleEffectOff;
  } else {
    session.musicPitchExponent = md.kPitchToggleShift;
    n.MusicSetPitch(music, md.kPitchToggleShift);
    value = md.kHalfFactor;
  }
  n.MusicSetEffectParam(music, 0, 0, value);
}

void WindDown(GameInstance& game, SessionSettings& session) {
  FlowNeighbours& n = Neighbours();
  MusicStream& music = *game.musicStream;
  if (session.windDownTime > 0.0f) {
    session.windDownTime = session.windDownTime - md::Data().windDownStep;
    n.MusicSetPitch(music, n.ComputeMusicPitch(session.windDownTime));
    return;
  }
  n.MusicPause(music);
  const bool results = session.flagB != 0 || session.playerCount == 2;
  SetPlayState(game, results ? kPlayStateResults : kPlayStateFailed);
}

// Whether the lit sprites draw boosted: the first player frozen, and the second too unless
// there is none.
uint8_t AllPlayersBoosted(const SessionSettings& session) {
  const bool first = session.players[0].meterFrozen != 0;
  const bool second = session.players[1].meterFrozen != 0 || session.twoPlayerVariant == -1;
  return first && second ? 1 : 0;
}

void StepEffects(GameInstance& game, SessionSettings& session) {
  FlowNeighbours& n = Neighbours();
  game.timedSystem->useAlternateTexture = AllPlayersBoosted(session);
  const float now = game.songTime;
  n.UpdatePointSpriteObjects(*game.pointSprites, now);
  n.StepDynamicMesh(*game.dynamicMesh, now);
  n.FillDynamicMesh(*game.dynamicMesh);
  n.AdvanceParticleDrawer(*game.particleDrawer, now);
  n.UpdateFadeList(*game.fadeList, now);
  PlayTimeline& timeline = *game.playTimeline;
  if (timeline.sceneList != nullptr) {
    // The nodes judge this frame's lane presses: the frame the tick built before song play ran
    // does not hold them yet.
    SceneFrame& frame = CurrentSceneFrame();
    frame = BuildSceneFrame(game);
    n.UpdateSceneList(*timeline.sceneList, frame);
  }
  n.StepPlayTimeline(timeline, game.loopTime);
}

// The count-in clock read the count-in sound's voice in an earlier frame of this count-in.
bool g_countInSoundHeard = false;

void CountIn(GameInstance& game, const SessionSettings& session) {
  const auto& md = md::Data();
  game.loopVoices.target = 1.0f;
  SoundInstance* voice = game.countInVoice;
  if (voice == nullptr) return;
  uint32_t samples = 0;
  if (voice->voice != nullptr) {
    samples = Neighbours().CountInSamplesPlayed(*voice);
    g_countInSoundHeard = true;
  } else if (g_countInSoundHeard) {
    // The sound played out since the last frame and UpdateSounds let its voice go. On a slow
    // machine one frame can outlast what was left of the sound past the end value; the clock
    // then stands where the sound ended, or the count-in would wait for good.
    samples = Neighbours().CountInSoundSamples(*voice);
  } else {
    return;
  }
  const float t = static_cast<float>(samples) * md.kCountInSampleTime - md.kCountInOffset;
  game.loopTime = t;
  game.songTime = t;
  const float end = session.flagB != 0 ? md.kCountInEndFlagB : md.kCountInEnd;
  if (t >= end) SetPlayState(game, kPlayStatePlaying);
}

}  // namespace

void RestartCountInClock() { g_countInSoundHeard = false; }

void SetPlayState(GameInstance& game, int32_t state) {
  RestartCountInClock();
  FlowNeighbours& n = Neighbours();
  const auto& md = md::Data();
  SessionSettings& session = Session();
  MusicStream& music = *game.musicStream;
  PlayTimeline& timeline = *game.playTimeline;
  session.playState = state;
  switch (state) {
    case kPlayStateCountIn:
      timeline.active = 0;
      n.MusicRestart(music, 0.0f);
      n.MusicPause(music);
      n.MusicSetVolume(music, ActiveMusicVolume());
      break;
    case kPlayStatePlaying:
      game.playTimeAccumulator = 0.0f;
      game.songTime = 0.0f;
      game.loopTime = 0.0f;
      n.MusicResume(music);
      timeline.active = 1;
      break;
    case kPlayStateFailed:
      ResetBothPlayers(session);
      n.PostScreenMessage(md.kFailedMessage, 0.0f, 0.0f);
      break;
    case kPlayStateResults:
      game.clockStamp = loom::kernel::QueryPerformanceCounter();
      // The scripts' pause ends with the song; the music stays where it stopped.
      if (session.musicPauseReason == 1) session.musicPauseReason = 0;
      game.resultsLoop = 0;
      timeline.active = 0;
      ComputeSongResults(game);
      ResetBothPlayers(session);
      n.PostScreenMessage(md.kResultsMessage, 0.0f, 0.0f);
      break;
    case kPlayStateWindDown:
      n.PostScreenMessage(md.kWindDownMessage, 0.0f, 0.0f);
      break;
    default:
      break;
  }
}

void GameUpdate(GameInstance& game) {
  FlowNeighbours& n = Neighbours();
  const auto& md = md::Data();
  SessionSettings& session = Session();
  TuningBlock& tuning = Tuning();
  MusicStream& music = *game.musicStream;
  PlayTimeline& timeline = *game.playTimeline;

  const float dt = n.UpdateMusicClock(game);
  game.lightAddedThisFrame = 0;
  session.previousPauseState = session.musicPauseReason;

  // A pause holds lane input, the end of the song and the wind-down alike.
  if (session.musicPauseReason == 0) {
    if (session.playState == kPlayStatePlaying) {
      n.MusicSetVolume(music, ActiveMusicVolume());
      if (tuning.laneInputOff == 0) {
        ReadLanes(game, session, timeline);
        ResultsAndEndOfSong(game);
      }
      if (session.onePlayerVariant == 2) TogglePitch(game, session);
    }
    // Read afresh: a transition made above counts in this frame.
    if (session.playState == kPlayStateWindDown) WindDown(game, session);
  }

  int32_t loopFlag = n.HasMusicReachedTime(game);
  if (session.playState == kPlayStateResults && game.resultsLoop != 0) {
    // A song without a loop region has nothing to wrap at: its time runs on instead of turning
    // into a NaN that the camera would follow for the rest of the results.
    const float length = n.MusicLoopLengthSeconds(music);
    if (length > 0.0f) game.loopTime = std::fmod(game.loopTime, length);
    loopFlag = 1;
  }

  UpdatePlayCamera(game, loopFlag);

  const bool singleStep = session.musicPauseReason == kPauseHeld && tuning.stepWhilePaused != 0;
  if ((dt > 0.0f || singleStep) && session.playState != kPlayStateResults) {
    StepEffects(game, session);
    tuning.stepWhilePaused = 0;
  }

  if (session.playState == kPlayStatePlaying || session.playState == kPlayStateWindDown) {
    for (int32_t i = 0; i < kSessionPlayerCount; ++i) {
      const int32_t cue = n.UpdateMeterCues(session.players[static_cast<size_t>(i)], dt);
      if (cue != 0) {
        n.PostScreenMessage(md.kCueMessage, static_cast<float>(i), static_cast<float>(cue));
      }
    }
  }

  if (game.heldEventTime > 0.0f) {
    game.heldEventTime = game.heldEventTime - dt;
    if (!(game.heldEventTime > 0.0f)) {
      game.heldEventTime = 0.0f;
      game.heldEventValue = 0;
    }
  }

  n.UpdateMusicPitchAndEffects(game, dt);
  n.UpdateLoopVoices(game.loopVoices, dt);
  n.AdvanceShaderTime(dt);

  if (session.playState == kPlayStateCountIn) CountIn(game, session);
}

}  // namespace game
