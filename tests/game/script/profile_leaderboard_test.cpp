// The Profile and Leaderboard libraries, driven from Lua: the argument checks, the profile jobs
// on the game's job record, the user slots against the notification listener, and the
// statistics upload one step at a time against a session whose state the case sets.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "game/flow/game_instance.h"
#include "game/online/notification_listener.h"
#include "game/online/player_record.h"
#include "game/online/profile_save.h"
#include "game/online/stats_session.h"
#include "game/online/stats_writer.h"
#include "game/port/served_pages.h"
#include "game/script/leaderboard_library.h"
#include "runtime/cpu/ppc_context.h"
#include "runtime/kernel/kernel_state.h"
#include "tests/game/online/recording_online.h"
#include "tests/game/script/script_fixture.h"
#include "tests/support/log_capture.h"

namespace game {
namespace {

// The profile jobs as the game's job record runs them: the player they were given and, for a
// save, the best result of the snapshot they would write.
std::atomic<int32_t> g_jobPlayer{-1};
std::atomic<float> g_snapshotResult{0.0f};
void LoadJobStandIn(loom::cpu::PPCContext& ctx, uint8_t*) {
  g_jobPlayer = static_cast<int32_t>(ctx.r3);
  ctx.r3 = 1;
}
void SaveJobStandIn(loom::cpu::PPCContext& ctx, uint8_t*) {
  g_jobPlayer = static_cast<int32_t>(ctx.r3);
  g_snapshotResult = PlayerRecords()[ctx.r3 == 1 ? 1 : 0].snapshot.bestResult[0];
  ctx.r3 = 1;
}

class ProfileLibraryTest : public testing::ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    const loom::cpu::PPCFuncMapping table[] = {{kProfileLoadJobAddress, &LoadJobStandIn},
                                               {kProfileSaveJobAddress, &SaveJobStandIn},
                                               {0, nullptr}};
    ASSERT_EQ(kernel_.function_table().Register(table), loom::status::kSuccess);
    kernel_.MakeCurrent();
    for (PlayerRecord& record : PlayerRecords()) {
      record = PlayerRecord{};
      record.status = &ProfileJobState();
    }
    ProfileJobState().loadStarted = 0;
    ProfileJobState().saveStarted = 0;
    ProfileJobState().activePlayer = 0;
    Game().userRecords = {};
    g_jobPlayer = -1;
    Start({});
    Run("started = {} function OnProfileLoadStarted() started[#started + 1] = 'load' end "
        "function OnProfileSaveStarted() started[#started + 1] = 'save' end");
  }
  void TearDown() override {
    BackgroundJob& job = Game().initJob;
    if (job.thread() != nullptr) {
      loom::kernel::WaitForSingleObject(job.thread(), loom::kernel::kInfinite);
    }
    job.Poll();
    ProfileJobState().loadStarted = 0;
    ProfileJobState().saveStarted = 0;
    Notifications().Release();
  }
  void WaitForJob() {
    BackgroundJob& job = Game().initJob;
    ASSERT_NE(job.thread(), nullptr);
    loom::kernel::WaitForSingleObject(job.thread(), loom::kernel::kInfinite);
  }
  // Runs `code` ("r = ...") and gives r's Lua type and value as text.
  std::string Result(const std::string& code) {
    Run("r = nil " + code + " rs = type(r) .. ' ' .. tostring(r)");
    return GlobalText("rs");
  }
  uint32_t QueuedMessages() const { return Screens().messageCount; }

  testing::RecordingOnline online_;
  loom::kernel::KernelState kernel_;
};

// Players 2 and "x", users 4 and -1 (255 once cut to eight bits): nothing changes and the answer
// is nil, false or, for the one-number answers, that number.
TEST_F(ProfileLibraryTest, RefusedPlayersAndUsersChangeNothing) {
  PlayerRecords()[0].userIndex = 1;
  PlayerRecords()[0].save.soundVolume = 0.25f;
  Game().userRecords[0].signInState = kSignedInToLive;
  const struct {
    const char* code;
    const char* result;
  } cases[] = {
      {"r = Profile.Load(2)", "boolean false"},
      {"r = Profile.Save(2)", "boolean false"},
      {"r = Profile.Save('x')", "nil nil"},
      {"r = Profile.Reset(2)", "number 1"},
      {"r = Profile.Reset('x')", "nil nil"},
      {"r = Profile.SetPlayerUser(2, 0)", "nil nil"},
      {"r = Profile.SetPlayerUser('x', 0)", "nil nil"},
      {"r = Profile.SetPlayerUser(0, 4)", "nil nil"},
      {"r = Profile.SetPlayerUser(0, -1)", "nil nil"},
      {"r = Profile.SetPlayerUser(0, 'x')", "nil nil"},
      {"r = Profile.SetActivePlayer(2)", "nil nil"},
      {"r = Profile.SetActivePlayer('x')", "nil nil"},
      {"r = Profile.IsUserSignedIn(4)", "boolean false"},
      {"r = Profile.IsUserSignedIn(-1)", "boolean false"},
      {"r = Profile.IsUserSignedIn('x')", "nil nil"},
      {"r = Profile.IsUserOnline(4)", "boolean false"},
      {"r = Profile.IsUserOnline(-1)", "boolean false"},
      {"r = Profile.HasUserChanged(4)", "boolean false"},
      {"r = Profile.HasUserChanged(-1)", "boolean false"},
      {"r = Profile.HasUserChanged('x')", "nil nil"},
      {"r = Profile.UpdateUser(4)", "boolean false"},
      {"r = Profile.UpdateUser(-1)", "boolean false"},
      {"r = Profile.UpdateUser('x')", "nil nil"},
      {"r = Profile.SetUser(4, true)", "boolean false"},
      {"r = Profile.SetUser(-1)", "boolean false"},
      {"r = Profile.ClearUser(4)", "boolean false"},
      {"r = Profile.ClearUser(-1)", "boolean false"},
      {"r = Profile.ClearUser('x')", "nil nil"},
      {"r = Profile.RequestFriends(4)", "boolean false"},
      {"r = Profile.RequestFriends(-1)", "boolean false"},
      {"r = Profile.RequestFriends('x')", "nil nil"},
      {"r = Profile.ShowDeviceSelector('x')", "nil nil"},
      {"r = Profile.IsLoading(0)", "nil nil"},
      {"r = Profile.IsSaving(0)", "nil nil"},
      {"r = Profile.GetActivePlayer(0)", "nil nil"},
      {"r = Profile.ShowSignin(nil)", "nil nil"},
      {"r = Profile.SetNotifyByMessage(1)", "nil nil"},
      {"r = Profile.SetInputEnabled('x')", "nil nil"},
  };
  fwk::test::CategoryCapture log("script");
  for (const auto& c : cases) {
    EXPECT_EQ(Result(c.code), c.result) << c.code;
    EXPECT_EQ(PlayerRecords()[0].userIndex, 1) << c.code;
    EXPECT_EQ(PlayerRecords()[0].save.soundVolume, 0.25f) << c.code;
    EXPECT_EQ(ProfileJobState().activePlayer, 0u) << c.code;
    EXPECT_EQ(Game().userRecords[0].signInState, kSignedInToLive) << c.code;
    EXPECT_EQ(Game().initJob.state(), BackgroundJob::kIdle) << c.code;
  }
  EXPECT_EQ(QueuedMessages(), 0u) << "a refused player posts no PROFILE_LOADED";
  EXPECT_THAT(log.Texts(),
              ::testing::IsSupersetOf(
                  {"Profile.SetPlayerUser: user 4 refused for player 0: users are 0 to 3",
                   "Profile.SetPlayerUser: user 255 refused for player 0: users are 0 to 3"}));
}

// Numbers keep their low eight bits: 256 is player 0, 257 player 1, user 259 user 3.
TEST_F(ProfileLibraryTest, PlayerAndUserNumbersAreTheirLowEightBits) {
  Run("Profile.SetActivePlayer(257) a = Profile.GetActivePlayer()");
  EXPECT_EQ(Global("a"), 1.0);
  Run("Profile.SetActivePlayer(256) a = Profile.GetActivePlayer()");
  EXPECT_EQ(Global("a"), 0.0);
  Run("Profile.SetPlayerUser(257, 259)");
  EXPECT_EQ(PlayerRecords()[1].userIndex, 3);
  PlayerRecords()[1].save.soundVolume = 0.0f;
  EXPECT_EQ(Result("r = Profile.Reset(257)"), "number 1");
  EXPECT_EQ(PlayerRecords()[1].save.soundVolume, md::Data().kDefaultVolume);
  EXPECT_EQ(PlayerRecords()[1].userIndex, -1);
}

TEST_F(ProfileLibraryTest, LoadStartsTheJobForTheActivePlayerOnce) {
  ProfileJobState().activePlayer = 1;
  EXPECT_EQ(Result("r = Profile.Load()"), "boolean true");
  EXPECT_EQ(Result("r = Profile.IsLoading()"), "boolean true");
  // While it runs, neither a load nor a save starts, and neither posts.
  EXPECT_EQ(Result("r = Profile.Load(0)"), "nil nil");
  EXPECT_EQ(Result("r = Profile.Save(0)"), "nil nil");
  WaitForJob();
  EXPECT_EQ(g_jobPlayer.load(), 1);
  Run("s = table.concat(started, ',')");
  EXPECT_EQ(GlobalText("s"), "load");
  EXPECT_EQ(QueuedMessages(), 0u);
}

// A non-number argument is answered by PROFILE_LOADED at once, so the script's wait ends; so is a
// load the busy job record refuses, with false.
TEST_F(ProfileLibraryTest, ALoadThatCannotStartPostsItsMessage) {
  EXPECT_EQ(Result("r = Profile.Load('x')"), "nil nil");
  ASSERT_EQ(QueuedMessages(), 1u);
  EXPECT_EQ(Screens().messages[0].Name(), md::Data().kLoadFinishedMessage);
  EXPECT_EQ(Screens().messages[0].pad, 0.0f);

  ASSERT_TRUE(Game().initJob.Start(kProfileLoadJobAddress, 0));  // someone else's job
  WaitForJob();
  EXPECT_EQ(Result("r = Profile.Load(0)"), "boolean false");
  EXPECT_EQ(QueuedMessages(), 2u);
  EXPECT_EQ(Result("r = Profile.IsLoading()"), "boolean false");
}

// The save writes the snapshot taken when it started, not what the record holds later.
TEST_F(ProfileLibraryTest, SaveWritesTheRecordAsItWasAtTheStart) {
  PlayerRecord& record = PlayerRecords()[0];
  record.save.bestResult[0] = 0.5f;
  record.snapshot.bestResult[0] = 0.125f;
  EXPECT_EQ(Result("r = Profile.Save()"), "number 7");
  EXPECT_EQ(Result("r = Profile.IsSaving()"), "boolean true");
  EXPECT_EQ(record.snapshot.bestResult[0], 0.5f);
  WaitForJob();
  EXPECT_EQ(g_jobPlayer.load(), 0);
  EXPECT_EQ(g_snapshotResult.load(), 0.5f);
  Run("s = table.concat(started, ',')");
  EXPECT_EQ(GlobalText("s"), "save");
  // A refused save answers false and posts nothing.
  ProfileJobState().saveStarted = 0;
  EXPECT_EQ(Result("r = Profile.Save(1)"), "boolean false");
  EXPECT_EQ(QueuedMessages(), 0u);
}

// The game's user slots against the listener's: taken over, compared by sign-in, cleared, made a
// guest; a guest counts as changed once a real user signs in to its slot.
TEST_F(ProfileLibraryTest, UserSlotsFollowTheListener) {
  NotificationListener& listener = Notifications();
  online_.signIn = {2, 1, 0, 0};
  ASSERT_TRUE(listener.Init());
  UserRecordArray& users = Game().userRecords;

  EXPECT_EQ(Result("r = Profile.UpdateUser(0)"), "nil nil");
  EXPECT_EQ(users[0].xuid, 0x1001u);
  EXPECT_EQ(Result("r = Profile.IsUserOnline(0)"), "boolean true");
  EXPECT_EQ(Result("r = Profile.HasUserChanged(0)"), "boolean false");
  EXPECT_EQ(Result("r = Profile.IsUserSignedIn(1)"), "boolean false") << "not taken over yet";
  EXPECT_EQ(Result("r = Profile.HasUserChanged(1)"), "boolean true");
  Run("Profile.SetUser(1)");
  EXPECT_EQ(Result("r = Profile.IsUserSignedIn(1)"), "boolean true");
  EXPECT_EQ(Result("r = Profile.IsUserOnline(1)"), "boolean false");

  // User 0 signs out.
  online_.signIn[0] = 0;
  uint8_t changed = 0;
  listener.RefreshUsers(&changed);
  EXPECT_EQ(Result("r = Profile.HasUserChanged(0)"), "boolean true");
  Run("Profile.ClearUser(0)");
  EXPECT_EQ(users[0].signInState, 0u);
  EXPECT_EQ(Result("r = Profile.HasUserChanged(0)"), "boolean false");

  // A guest in the empty slot 2, until somebody signs in there.
  Run("Profile.SetUser(2, true)");
  EXPECT_EQ(users[2].signInState, kSignInPlaceholder);
  EXPECT_EQ(Result("r = Profile.HasUserChanged(2)"), "boolean false");
  online_.signIn[2] = 1;
  listener.RefreshUsers(&changed);
  EXPECT_EQ(Result("r = Profile.HasUserChanged(2)"), "boolean true");
  EXPECT_EQ(Result("r = Profile.RequestFriends(1)"), "boolean false") << "signed in locally only";
}

class LeaderboardLibraryTest : public testing::ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    GameInstance& game = Game();
    game.statsSession = std::make_unique<StatsSession>();
    ASSERT_TRUE(game.statsSession->Init(4, 10, 5));
    game.statsWriter = std::make_unique<StatsWriter>();
    game.userRecords = {};
    game.userRecords[0].signInState = kSignedInToLive;
    game.userRecords[0].xuid = 0x1001;
    for (PlayerRecord& record : PlayerRecords()) record = PlayerRecord{};
    PlayerRecords()[0].userIndex = 0;
    ProfileJobState().activePlayer = 0;
    StatsUploadStepValue() = kUploadIdle;
    Start({});
  }
  void TearDown() override {
    Game().statsSession.reset();
    Game().statsWriter.reset();
  }
  StatsSession& Session() { return *Game().statsSession; }
  // The session as the service would leave it: created, in `state`.
  void SetSession(uint32_t state) {
    Session().created = state == kStatsSessionIdle ? 0 : 1;
    Session().state = state;
  }
  std::string Call(const std::string& function) {
    Run("r = Leaderboard." + function + "() rs = tostring(r)");
    return GlobalText("rs");
  }

  testing::RecordingOnline online_;
};

// One row per step and session state: the next step, the answer and whether the session was
// deleted (which leaves it idle).
TEST_F(LeaderboardLibraryTest, UploadStepsBySessionState) {
  const struct {
    uint32_t step;
    uint32_t state;
    uint32_t next;
    const char* answer;
    bool deleted;
  } cases[] = {
      {kUploadIdle, kStatsSessionStarted, kUploadIdle, "true", true},
      {kUploadWaitSession, kStatsSessionCreated, kUploadWaitSession, "false", false},
      {kUploadWaitSession, kStatsSessionStarted, kUploadWrite, "false", false},
      {kUploadWaitSession, kStatsSessionFailed, kUploadWaitSession, "true", true},
      // No new best and no song: the write starts nothing and the upload ends the session.
      {kUploadWrite, kStatsSessionStarted, kUploadEnd, "false", false},
      {kUploadWaitWriter, kStatsSessionStarted, kUploadEnd, "false", false},
      {kUploadEnd, kStatsSessionStarted, kUploadWaitEnd, "false", false},
      {kUploadEnd, kStatsSessionIdle, kUploadEnd, "true", false},
      {kUploadWaitEnd, kStatsSessionStarted, kUploadWaitEnd, "false", false},
      {kUploadWaitEnd, kStatsSessionCreated, kUploadIdle, "true", false},
      {kUploadWaitEnd, kStatsSessionFailed, kUploadWaitEnd, "true", true},
      {6, kStatsSessionStarted, 6, "true", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "step " << c.step << ", state " << c.state);
    SetSession(c.state);
    StatsUploadStepValue() = c.step;
    EXPECT_EQ(Call("UploadStep"), c.answer);
    EXPECT_EQ(StatsUploadStepValue(), c.next);
    if (c.deleted) {
      EXPECT_EQ(Session().state, kStatsSessionIdle);
    } else if (c.state != kStatsSessionIdle) {
      EXPECT_NE(Session().state, kStatsSessionIdle);
    }
  }
  // The end request the upload queued went to the session's queue.
  SetSession(kStatsSessionStarted);
  Session().Delete();
  SetSession(kStatsSessionStarted);
  StatsUploadStepValue() = kUploadEnd;
  Call("UploadStep");
  ASSERT_NE(Session().queue.head, nullptr);
  EXPECT_EQ(Session().queue.tail->kind, SessionRequestKind::kEnd);

  // Without a session the upload has nothing to do.
  Game().statsSession.reset();
  StatsUploadStepValue() = kUploadWaitSession;
  EXPECT_EQ(Call("UploadStep"), "true");
  EXPECT_EQ(StatsUploadStepValue(), kUploadWaitSession);
}

// The session becoming ready arms the upload, which then writes at once; every call of
// IsSessionReady starts the upload again from idle.
TEST_F(LeaderboardLibraryTest, ReadinessArmsTheUpload) {
  const struct {
    uint32_t state;
    const char* ready;
    uint32_t step;
  } cases[] = {{kStatsSessionIdle, "false", kUploadIdle},
               {kStatsSessionCreating, "false", kUploadIdle},
               {kStatsSessionCreated, "true", kUploadWaitSession},
               {kStatsSessionStarted, "true", kUploadWaitSession},
               {kStatsSessionFailed, "false", kUploadIdle}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    SetSession(c.state);
    StatsUploadStepValue() = kUploadWaitEnd;
    EXPECT_EQ(Call("IsSessionReady"), c.ready);
    EXPECT_EQ(StatsUploadStepValue(), c.step);
  }
  EXPECT_EQ(Session().state, kStatsSessionIdle) << "a failed session is deleted";
  SetSession(kStatsSessionStarted);
  Call("IsSessionReady");
  Call("UploadStep");
  EXPECT_EQ(StatsUploadStepValue(), kUploadWrite);
}

// Begin for the active player's user when it is signed in to Live: an old session goes first.
TEST_F(LeaderboardLibraryTest, BeginSessionForTheActivePlayersOnlineUser) {
  const struct {
    int32_t user;
    uint32_t signIn;
    const char* begun;
  } cases[] = {{0, kSignedInLocally, "false"},
               {-1, kSignedInToLive, "false"},
               {4, kSignedInToLive, "false"},
               {0, kSignedInToLive, "true"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user);
    SetSession(kStatsSessionStarted);
    PlayerRecords()[0].userIndex = c.user;
    Game().userRecords[0].signInState = c.signIn;
    EXPECT_EQ(Call("BeginSession"), c.begun);
    EXPECT_EQ(Session().state,
              std::string(c.begun) == "true" ? kStatsSessionCreating : kStatsSessionIdle);
  }
  EXPECT_EQ(Session().flags, 0x1C7u);
  EXPECT_EQ(Session().publicSlots, 1u);
  EXPECT_THAT(online_.calls, ::testing::Contains("XUserSetContext 0 800B 0"));
  EXPECT_THAT(online_.calls, ::testing::Contains("XUserSetContext 0 800A 1"));
}

// Once created, the session's owner joins and it starts; a session whose owner is no longer
// online is deleted, and so is a failed one.
TEST_F(LeaderboardLibraryTest, UpdateSessionJoinsAndStartsOnce) {
  EXPECT_EQ(Call("UpdateSession"), "true") << "idle";
  SetSession(kStatsSessionCreating);
  EXPECT_EQ(Call("UpdateSession"), "false");
  SetSession(kStatsSessionCreated);
  EXPECT_EQ(Call("UpdateSession"), "true");
  ASSERT_EQ(Session().queue.count, 2u);
  EXPECT_EQ(Session().queue.head->kind, SessionRequestKind::kJoinRemote);
  EXPECT_EQ(Session().queue.head->xuid, 0x1001u);
  EXPECT_EQ(Session().queue.tail->kind, SessionRequestKind::kStart);
  Session().Delete();
  Game().userRecords[0].signInState = kSignedInLocally;
  SetSession(kStatsSessionCreated);
  EXPECT_EQ(Call("UpdateSession"), "true");
  EXPECT_EQ(Session().state, kStatsSessionIdle);
  SetSession(kStatsSessionFailed);
  EXPECT_EQ(Call("UpdateSession"), "true");
  EXPECT_EQ(Session().state, kStatsSessionIdle);
  Game().statsSession.reset();
  EXPECT_EQ(Call("UpdateSession"), "true");
  EXPECT_EQ(Call("HasSession"), "false");
  EXPECT_EQ(Call("IsSessionReady"), "false");
  EXPECT_EQ(Call("BeginSession"), "false");
}

// The song statistics take numbers written as strings too, and nothing else.
TEST_F(LeaderboardLibraryTest, RequestSongStatsConvertsItsArguments) {
  Game().songStatsReader = std::make_unique<SongStatsReader>();
  SongStatsReader& reader = *Game().songStatsReader;
  const struct {
    const char* code;
    uint32_t difficulty;
  } cases[] = {{"Leaderboard.RequestSongStats('1', 2)", 2},
               {"Leaderboard.RequestSongStats({}, 1)", 7},
               {"Leaderboard.RequestSongStats(0, 'hard')", 7},
               {"Leaderboard.RequestSongStats(0)", 7},
               {"Leaderboard.RequestSongStats(0, 1)", 1}};
  for (const auto& c : cases) {
    reader.difficulty = 7;
    Run(c.code);
    EXPECT_EQ(reader.difficulty, c.difficulty) << c.code;
  }
  EXPECT_EQ(Call("IsSongStatsPending"), "false");
  reader.pending = 1;
  EXPECT_EQ(Call("IsSongStatsPending"), "true");
  Game().songStatsReader.reset();
  EXPECT_EQ(Call("IsSongStatsPending"), "false");
}

TEST_F(LeaderboardLibraryTest, ResetAllEndsTheUploadAndTheSession) {
  SetSession(kStatsSessionStarted);
  StatsUploadStepValue() = kUploadWaitWriter;
  EXPECT_EQ(Call("HasSession"), "true");
  Call("ResetAll");
  EXPECT_EQ(StatsUploadStepValue(), kUploadIdle);
  EXPECT_EQ(Call("HasSession"), "false");
}

// Every function the six libraries register is called by name from one of the project's screen
// scripts (the data's and the pages the port serves), so each binding is reached from a screen
// the player can walk to.
TEST_F(ProfileLibraryTest, EveryRegisteredFunctionIsCalledFromAScreenScript) {
  std::string sources;
  for (const std::string_view page :
       {kHelpAndOptionsScript, kKeyboardScript, kCalibrationScript, kFirstTimePlayScript}) {
    sources += std::string(ServedPageText(page)) + "\n";
  }
  const std::filesystem::path root =
      std::filesystem::path(FWK_SOURCE_DIR) / "tools" / "make_gamedata" / "scripts";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.path().extension() != ".lua") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    sources += std::string(std::istreambuf_iterator<char>(in), {}) + "\n";
  }
  ASSERT_FALSE(sources.empty()) << root;
  std::vector<std::string> registered;
  for (const char* library : {"Buttons", "Game", "Screen", "Misc", "Profile", "Leaderboard"}) {
    lua_getglobal(L(), library);
    ASSERT_TRUE(lua_istable(L(), -1)) << library << " is not opened";
    lua_pushnil(L());
    while (lua_next(L(), -2) != 0) {
      if (lua_type(L(), -2) == LUA_TSTRING && lua_type(L(), -1) == LUA_TFUNCTION) {
        registered.push_back(std::string(library) + "." + lua_tostring(L(), -2));
      }
      lua_pop(L(), 1);
    }
    lua_pop(L(), 1);
  }
  EXPECT_GE(registered.size(), 21u + 8u);
  for (const std::string& function : registered) {
    EXPECT_THAT(sources, ::testing::HasSubstr(function + "(")) << function << " is never called";
  }
}

}  // namespace
}  // namespace game
