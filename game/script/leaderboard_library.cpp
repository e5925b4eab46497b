// The Leaderboard library: the scripts begin the statistics session for the active player's
// user, bring it to started, upload a song's statistics into it one step a frame, ask for a
// group's song statistics and reset every online request. The session, writer and readers are
// the game object's, advanced by the frame tick; the bindings only start, step and read them, and
// skip any that does not exist.
//
// The scripts' order: BeginSession, UpdateSession each frame until it answers true (that queues
// the join and start once the session exists), IsSessionReady each frame until true (which arms
// the upload), play, then UploadStep each frame until true.
#include "game/script/leaderboard_library.h"

#include <lua.hpp>

#include "game/flow/game_instance.h"
#include "game/flow/song_results.h"
#include "game/online/notification_listener.h"
#include "game/online/player_record.h"
#include "game/online/song_stats.h"
#include "game/online/stats_reader.h"
#include "game/online/stats_session.h"
#include "game/online/stats_writer.h"
#include "game/script/binding_args.h"
#include "game/script/script_libraries.h"
#include "game/script/script_system.h"

namespace game {
namespace {

uint32_t g_statsUploadStep = kUploadIdle;

// The session the game keeps for its leaderboards: two contexts of the owner, one public slot.
constexpr uint32_t kSessionFlags = 0x1C7;
constexpr uint32_t kSessionPublicSlots = 1;
constexpr uint32_t kSessionPrivateSlots = 0;

int PushBoolean(lua_State* state, bool value) {
  lua_pushboolean(state, value ? 1 : 0);
  return 1;
}

int ResetAll(lua_State*) {
  g_statsUploadStep = kUploadIdle;
  GameInstance& game = Game();
  if (game.statsSession) game.statsSession->Delete();
  if (game.statsWriter) game.statsWriter->Reset();
  if (game.leaderboardReader) game.leaderboardReader->Reset();
  if (game.statsReader) game.statsReader->Reset();
  return 0;
}

int HasSession(lua_State* state) {
  const StatsSession* session = Game().statsSession.get();
  return PushBoolean(state, session != nullptr && session->state != kStatsSessionIdle);
}

int IsSessionReady(lua_State* state) {
  g_statsUploadStep = kUploadIdle;
  StatsSession* session = Game().statsSession.get();
  if (session == nullptr) return PushBoolean(state, false);
  switch (session->state) {
    case kStatsSessionCreated:
    case kStatsSessionStarted:
      g_statsUploadStep = kUploadWaitSession;
      return PushBoolean(state, true);
    case kStatsSessionFailed:
      session->Delete();
      return PushBoolean(state, false);
    default:
      return PushBoolean(state, false);
  }
}

// A failed session is deleted and the upload given up; any other state waits.
bool GaveUpOnFailure(StatsSession& session) {
  if (session.state != kStatsSessionFailed) return false;
  session.Delete();
  return true;
}

// One step of the upload; true once it has finished or given up.
bool UploadStep(GameInstance& game) {
  StatsSession* session = game.statsSession.get();
  if (session == nullptr || g_statsUploadStep > kUploadWaitEnd) return true;
  uint32_t& step = g_statsUploadStep;
  switch (step) {
    case kUploadIdle:
      session->Delete();
      return true;
    case kUploadWaitSession:
      if (session->state == kStatsSessionStarted) {
        step = kUploadWrite;
        return false;
      }
      return GaveUpOnFailure(*session);
    case kUploadWrite:
      step = WriteSongStats(game) != 0 ? kUploadWaitWriter : kUploadEnd;
      return false;
    case kUploadWaitWriter:
      if (game.statsWriter == nullptr || !game.statsWriter->busy()) step = kUploadEnd;
      return false;
    case kUploadEnd:
      // Ends the session's play; it goes back to created once the end has completed.
      if (session->RequestEnd()) {
        step = kUploadWaitEnd;
        return false;
      }
      session->Delete();
      return true;
    default:  // kUploadWaitEnd
      if (session->state == kStatsSessionCreated) {
        if (game.statsWriter) game.statsWriter->Reset();
        step = kUploadIdle;
        return true;
      }
      return GaveUpOnFailure(*session);
  }
}

int UploadStepBinding(lua_State* state) { return PushBoolean(state, UploadStep(Game())); }

// The one binding that takes numbers written as strings too.
int RequestSongStatsBinding(lua_State* state) {
  if (lua_isnumber(state, 1) == 0 || lua_isnumber(state, 2) == 0) return 0;
  const int32_t group = IntArg(state, 1);
  const int32_t difficulty = IntArg(state, 2);
  if (SongStatsReader* reader = Game().songStatsReader.get()) {
    RequestSongStats(*reader, static_cast<uint32_t>(group), static_cast<uint32_t>(difficulty));
  }
  return 0;
}

int IsSongStatsPending(lua_State* state) {
  const SongStatsReader* reader = Game().songStatsReader.get();
  return PushBoolean(state, reader != nullptr && reader->pending != 0);
}

int UpdateSession(lua_State* state) {
  GameInstance& game = Game();
  StatsSession* session = game.statsSession.get();
  if (session == nullptr) return PushBoolean(state, true);
  switch (session->state) {
    case kStatsSessionCreating:
      return PushBoolean(state, false);
    case kStatsSessionCreated: {
      const UserRecord& owner = game.userRecords[session->owner < kUserCount ? session->owner : 0];
      if (session->owner < kUserCount && owner.signInState == kSignedInToLive) {
        session->RequestJoin(&owner.xuid, 1);
        session->RequestStart();
      } else {
        session->Delete();
      }
      return PushBoolean(state, true);
    }
    case kStatsSessionFailed:
      session->Delete();
      return PushBoolean(state, true);
    default:
      return PushBoolean(state, true);
  }
}

int BeginSession(lua_State* state) {
  GameInstance& game = Game();
  StatsSession* session = game.statsSession.get();
  if (session == nullptr) return PushBoolean(state, false);
  session->Delete();
  const int32_t user =
      GetPlayerSaveRecord(static_cast<int32_t>(ProfileJobState().activePlayer)).userIndex;
  if (user < 0 || user >= kUserCount ||
      game.userRecords[static_cast<size_t>(user)].signInState != kSignedInToLive) {
    return PushBoolean(state, false);
  }
  const SessionUserSetting settings[] = {SessionUserSetting::Context(0x800B, 0),
                                         SessionUserSetting::Context(0x800A, 1)};
  return PushBoolean(state, session->Begin(static_cast<uint8_t>(user), kSessionFlags, settings, 2,
                                           kSessionPublicSlots, kSessionPrivateSlots));
}

constexpr Binding kLeaderboardBindings[] = {
    {"ResetAll", ResetAll},
    {"HasSession", HasSession},
    {"IsSessionReady", IsSessionReady},
    {"UploadStep", UploadStepBinding},
    {"RequestSongStats", RequestSongStatsBinding},
    {"IsSongStatsPending", IsSongStatsPending},
    {"UpdateSession", UpdateSession},
    {"BeginSession", BeginSession},
};

}  // namespace

uint32_t& StatsUploadStepValue() { return g_statsUploadStep; }

int OpenLeaderboardLibrary(lua_State* state) {
  RegisterBindings(state, "Leaderboard", kLeaderboardBindings);
  return 0;
}

}  // namespace game
