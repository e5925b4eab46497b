/*
 * Starts, restarts and stops a song, keeping the music stream, chart, effects and session record
 * in step. StartSong first zeroes the clocks and effects, then on a full start loads the music and
 * the chart, and leaves the stream paused at 0 with the session in count-in. A restart takes the
 * same path but reuses the music and chart already loaded. StopSong silences the music, empties
 * the timeline and resets both players. The chart is looked up by the stream's trackName, so that
 * has to be set before a full start.
 */
#include "game/flow/song_flow.h"

#include <string>

#include "game/audio/music_stream.h"
#include "game/fireworks/effect_objects.h"
#include "game/fireworks/effect_ring.h"
#include "game/fireworks/point_sprite_batch.h"
#include "game/flow/flow_neighbours.h"
#include "game/flow/game_instance.h"
#include "game/flow/game_mode.h"
#include "game/flow/session_settings.h"
#include "game/flow/song_play.h"
#include "game/flow/tuning_block.h"
#include "game/foundation/scene_list.h"
#include "game/gameplay/launch_points.h"
#include "game/gameplay/play_timeline.h"
#include "game/online/player_record.h"
#include "game/online/song_catalogue.h"
#include "game/render/render_objects.h"
#include "runtime/kernel/xam_system.h"
#include "runtime/logging/logging.h"

namespace game {
namespace {

// The sign-in state of a console user as the game object's user records hold it; a user index
// outside the four records is nobody.
bool SignedInToLive(const GameInstance& game, int64_t user) {
  // The range test comes first because a negative user cast to size_t would index far past the
  // records.
  return user >= 0 && user < kUserCount &&
         game.userRecords[static_cast<size_t>(user)].signInState == kSignedInToLive;
}

// Callers filter out a userIndex of -1 beforehand, since the cast would turn it into 0xFFFFFFFF.
void SetPresence(int32_t user, uint32_t value) {
  loom::kernel::XUserSetContext(static_cast<uint32_t>(user), kPresenceContext, value);
}

// A player count other than 1 or 2 sets no presence at all.
void SetSongPresence(const GameInstance& game, const SessionSettings& session) {
  auto& records = PlayerRecords();
  if (session.playerCount == 1) {
    const int32_t variant = session.onePlayerVariant;
    // Variants 0 to 3 become the values 1 to 4, and anything else, such as -1 for none, becomes 0.
    const uint32_t value = variant >= 0 && variant <= 3 ? static_cast<uint32_t>(variant) + 1 : 0;
    // The active player gets the session's presence, the other player's user the neutral one.
    const int64_t active = ProfileJobState().activePlayer;
    const int64_t other = 1 - active;
    // An active player other than 0 or 1 falls back to record 0, which keeps the index inside the
    // array; the sign-in test below still uses the original number.
    const size_t p = active == 0 || active == 1 ? static_cast<size_t>(active) : 0;
    const size_t q = other == 0 || other == 1 ? static_cast<size_t>(other) : 0;
    if (SignedInToLive(game, active) && records[p].userIndex != -1) {
      SetPresence(records[p].userIndex, value);
    }
    if (SignedInToLive(game, other) && records[q].userIndex != -1) {
      SetPresence(records[q].userIndex, 0);
    }
  } else if (session.playerCount == 2) {
    const uint32_t value = session.twoPlayerVariant == 1   ? 6
                           : session.twoPlayerVariant == 0 ? 7
                                                           : 0;
    for (const PlayerRecord& record : records) {
      if (record.userIndex != -1 && SignedInToLive(game, record.userIndex)) {
        SetPresence(record.userIndex, value);
      }
    }
  }
}

// What a refused song leaves: no events and no camera or launch-site tracks, so the previous
// song's chart is not played under this song's music.
void ClearSongChart(GameInstance& game) {
  if (game.playTimeline) ResetPlayTimeline(*game.playTimeline);
  // The bound is inclusive, so the launch-site track is emptied too. With tracks 0 and 1 empty,
  // UpdatePlayCamera has no direction to look in and holds its last finite view.
  for (int track = 0; track <= kLaunchSiteTrack; ++track) {
    game.tracks[static_cast<size_t>(track)] = KeyframeTrack{};
  }
}

// The current song's chart and side files. A song the catalogue does not hold, or whose id lies
// outside the game's tables, loads no chart.
void LoadSongChart(GameInstance& game, const SessionSettings& session) {
  FlowNeighbours& n = Neighbours();
  MusicStream& stream = *game.musicStream;
  const Song* song = n.FindSongByName(Catalogue(), stream.trackName);
  if (song == nullptr) {
    LOOM_LOG_ERROR("game", "The song '{}' is not in the catalogue; no chart is loaded",
                   stream.trackName);
    ClearSongChart(game);
    return;
  }
  // The range is half open: an id equal to kSongIdCount is already refused.
  if (song->id < 0 || song->id >= kSongIdCount) {
    LOOM_LOG_ERROR("game", "The song '{}' has the id {}, outside 0 to {}; no chart is loaded",
                   song->baseName, song->id, kSongIdCount - 1);
    ClearSongChart(game);
    return;
  }
  const std::string directory = stream.folder;
  std::string contentPath;
  n.MakeContentPath(contentPath, directory, stream.fileName);
  // The paths depend on level and player count, so a change of either reaches the chart through a
  // full start; a restart keeps the chart loaded before. They must be built before LoadChart reads
  // the chart path.
  n.BuildFilePaths(*song, contentPath, game.songPaths, session.levelIndex, session.playerCount);
  n.LoadChart(*game.playTimeline, game.songPaths.chart());
}

}  // namespace

// With restart set, the presence, music load and chart load are skipped and the loop voices are
// reset instead. The game mode is left to the caller.
void StartSong(GameInstance& game, bool restart) {
  FlowNeighbours& n = Neighbours();
  SessionSettings& session = Session();
  MusicStream& stream = *game.musicStream;
  n.StopAllSounds(1);
  game.songTime = 0.0f;
  game.loopTime = 0.0f;
  game.zoomTarget = 0.0f;
  game.zoom = 0.0f;
  game.soundFadeLevel = 1.0f;
  n.ResetPlayerScoring(session);
  session.bestScoreCompared = 0;
  if (restart) n.ResetLoopVoices(game.loopVoices);
  Tuning().noSaveFlag2 = 0;
  // loopTime was zeroed above, so the batch starts from 0; StopSong makes the same copy with
  // whatever time the song had reached.
  game.pointSprites->lastTime = game.loopTime;
  game.pointSprites->count = 0;
  game.pointSprites->vertexCount = 0;
  n.ResetDynamicMesh(*game.dynamicMesh, 0.0f);
  game.timedSystem->resetTime = 0.0f;
  game.timedSystem->resetPending = 1;
  n.ResetFadeList(*game.fadeList, 0.0f);
  const float reset[2] = {0.0f, n.SelectLevelValue()};
  n.RingBufferPush(game.effectRing, kEffectCmdReset, reset, sizeof(reset));

  SongGroup* group = n.GetCurrentSongGroup(game);
  // Has to come before the music and chart loads, which may read from the mounted content. The
  // contentOpen test keeps a restart from mounting an open group a second time.
  if (group != nullptr && group->isContent != 0 && group->contentOpen == 0) n.MountContent(*group);

  if (!restart) {
    SetSongPresence(game, session);
    if (session.flagB != 0) {
      // A variantArg of 0 gives a loop count of -1, and 4 gives 3. It is set ahead of
      // MusicLoadAndPlay so the stream has it when playback begins.
      stream.loopCount = session.variantArg == 0 ? -1 : session.variantArg - 1;
    }
    n.MusicLoadAndPlay(stream);
  }
  session.playState = 0;
  RestartCountInClock();
  game.playTimeline->active = 0;
  // At its start and paused until the count-in ends.
  n.MusicRestart(stream, 0.0f);
  n.MusicPause(stream);
  // The volume comes from the active player's save record and is applied on each start, restarts
  // included.
  n.MusicSetVolume(
      stream,
      GetPlayerSaveRecord(static_cast<int32_t>(ProfileJobState().activePlayer)).save.musicVolume);

  // With laneInputOff set, the chart, the timed cues and the pitch and effect settings are all
  // left as they are.
  if (Tuning().laneInputOff == 0) {
    if (!restart) LoadSongChart(game, session);
    // Runs after the load, so the cues being rewound to 0 are those of the chart now in the
    // timeline.
    n.ResetTimedCues(*game.playTimeline, 0.0f);
    if (session.flagB != 0) {
      n.MusicSetEffectEnabled(stream, true);
      n.MusicSetPitch(stream, session.musicPitchExponent);
      // The effect parameter takes the pitch exponent with its sign reversed: an exponent of 0.25
      // passes -0.25. Both must change together.
      n.MusicSetEffectParam(stream, 0, 0, -session.musicPitchExponent);
      n.MusicSetEffectParam(stream, 0, 1, 1.0f);
    } else {
      // The same stream object serves successive songs, so the pitch is put back explicitly; an
      // exponent of 0 means the normal rate.
      n.MusicSetPitch(stream, 0.0f);
    }
    game.lightAddedThisFrame = 0;
  }
  game.playTimeAccumulator = 0.0f;
}

void StopSong(GameInstance& game) {
  FlowNeighbours& n = Neighbours();
  SessionSettings& session = Session();
  MusicStream& stream = *game.musicStream;
  n.StopAllSounds(1);
  // Reads flagB, so it must stay ahead of the line further down that clears it.
  if (session.flagB != 0) n.MusicSetEffectEnabled(stream, false);
  n.StopMusic(stream);
  PlayTimeline& timeline = *game.playTimeline;
  timeline.active = 0;
  if (timeline.sceneList != nullptr) timeline.sceneList->DeleteAll();
  n.DeleteCallbacks(timeline);
  game.pointSprites->count = 0;
  game.pointSprites->vertexCount = 0;
  game.pointSprites->lastTime = game.loopTime;
  // Returns the meters to the start value of the current level, ends a freeze in progress and
  // releases the voices each player holds.
  for (PlayerState& player : session.players) player.Reset(session.levelIndex);
  n.MusicSetTrack(stream, "");
  for (std::string& path : game.songPaths.paths) path.clear();
  session.flagB = 0;
  // noFailFlag is cleared after one-player variants 2 and 3; after other kinds of session it keeps
  // its value.
  if (session.playerCount == 1 &&
      (session.onePlayerVariant == 2 || session.onePlayerVariant == 3)) {
    Tuning().noFailFlag = 0;
  }
}

// Expects music and chart to be loaded already, since the restart path loads neither. The mode is
// written directly because StartSong has already done the starting that SetGameMode would trigger.
void RestartSong() {
  StartSong(Game(), true);
  Session().gameMode = kGameModeSongPlay;
}

}  // namespace game
