// The start, restart and stop of a song.
#include "game/flow/song_flow.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/fireworks/point_sprite_batch.h"
#include "game/flow/game_mode.h"
#include "game/foundation/scene_list.h"
#include "game/gameplay/chart_events.h"
#include "game/gameplay/play_timeline.h"
#include "game/online/song_catalogue.h"
#include "tests/game/flow/flow_fixture.h"
#include "tests/support/log_capture.h"

namespace game {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Drives StartSong, RestartSong and StopSong against the flow fixture, whose neighbours_ object
// records outside calls as text in the order they are made. Each case puts the game, session and
// tuning state into a known condition, runs one or more of the three, then checks both the
// recorded calls and the state left behind. Set-up must come first, since it gives the music
// stream and the catalogue lookup the same song, "Skyline". Cases that walk a table mostly run
// set-up again for each row, so that one row's calls and state do not reach the next.
class SongFlowTest : public testing::FlowTest {
 protected:
  void SetUp() override {
    FlowTest::SetUp();
    song_.baseName = "Skyline";
    song_.id = 12;
    neighbours_.song = &song_;
    Game().musicStream->trackName = "Skyline";
    // Folder and file name are joined with a backslash, and the chart's name is that path plus
    // ".chart": Songs\skyline.xma.chart.
    Game().musicStream->folder = "Songs";
    Game().musicStream->fileName = "skyline.xma";
    // This value comes back as the second float of the particle reset command; being other than
    // 0.0, it can be told from the first.
    neighbours_.levelValue = 0.25f;
  }
  // Keeps the recorded order, so callers can check sequence as well as presence. StopMusic needs
  // its own entry because the "Music" prefix does not match it.
  std::vector<std::string> MusicCalls() const {
    return neighbours_.CallsStartingWith({"Music", "StopMusic", "LoadChart", "ResetTimedCues"});
  }
  Song song_;
};

// A fresh start loads the music and the chart and leaves the music at its start, paused for
// the count-in, at the active player's music volume.
TEST_F(SongFlowTest, AFreshStartLoadsTheSongAndPausesItForTheCountIn) {
  GameInstance& g = Game();
  // The clocks, counters and flags set from here start at values other than the ones expected
  // afterwards, so a reset that is left out fails its check below.
  g.songTime = 5.0f;
  g.zoom = 2.0f;
  g.playTimeAccumulator = 4.0f;
  g.timedSystem->resetPending = 0;
  g.playTimeline->active = 1;
  g.pointSprites->count = 9;
  g.lightAddedThisFrame = 1;
  Session().playState = 3;
  Session().levelIndex = 1;
  Tuning().noSaveFlag2 = 1;
  // Player 1 rather than 0 is active, and only that record holds 0.5, so the expected volume
  // proves that the active player's record was read.
  ProfileJobState().activePlayer = 1;
  PlayerRecords()[1].save.musicVolume = 0.5f;

  StartSong(g, false);
  // The exact list fixes the order and rules out extra calls: the music is loaded, returned to 0
  // and paused before the chart loads, and no MusicResume may appear, as the count-in has yet to
  // run.
  EXPECT_THAT(MusicCalls(), ElementsAre("MusicLoadAndPlay", "MusicRestart 0", "MusicPause",
                                        "MusicSetVolume 0.5", "LoadChart Songs\\skyline.xma.chart",
                                        "ResetTimedCues 0", "MusicSetPitch 0"));
  EXPECT_THAT(neighbours_.CallsStartingWith({"BuildFilePaths"}),
              ElementsAre("BuildFilePaths Songs\\skyline.xma 1 1"));
  // Sounds must be stopped before any other recorded step of the start.
  EXPECT_EQ(neighbours_.calls().front(), "StopAllSounds 1");
  EXPECT_EQ(Session().playState, 0);
  EXPECT_EQ(g.playTimeline->active, 0);
  EXPECT_EQ(g.songTime, 0.0f);
  EXPECT_EQ(g.zoom, 0.0f);
  EXPECT_EQ(g.soundFadeLevel, 1.0f);
  EXPECT_EQ(g.playTimeAccumulator, 0.0f);
  EXPECT_EQ(g.timedSystem->resetPending, 1);
  EXPECT_EQ(g.pointSprites->count, 0u);
  EXPECT_EQ(g.lightAddedThisFrame, 0);
  EXPECT_EQ(Tuning().noSaveFlag2, 0);

  // The particle reset goes through the ring with the level's value.
  ASSERT_EQ(neighbours_.ringPushes.size(), 1u);
  const std::vector<uint8_t>& reset = neighbours_.ringPushes[0];
  // One command byte followed by two four-byte floats: 1 + 8 = 9.
  ASSERT_EQ(reset.size(), 9u);
  EXPECT_EQ(reset[0], kEffectCmdReset);
  float values[2];
  // The floats begin at offset 1, which is not aligned for a float, so they are copied out rather
  // than read through a cast pointer.
  std::memcpy(values, reset.data() + 1, sizeof(values));
  EXPECT_EQ(values[0], 0.0f);
  EXPECT_EQ(values[1], 0.25f);
}

// A restart keeps the loaded music and chart and sets no presence.
TEST_F(SongFlowTest, ARestartReturnsTheMusicToItsStartWithoutReloading) {
  // Signed in to Live with a valid user, this player would get a presence from a fresh start;
  // without that, the check for no presence below would prove nothing.
  Game().userRecords[0].signInState = kSignedInToLive;
  PlayerRecords()[0].userIndex = 0;
  Session().playerCount = 1;
  Session().onePlayerVariant = 0;
  Session().gameMode = kGameModeSongPlay;
  RestartSong();
  EXPECT_THAT(MusicCalls(), ElementsAre("MusicRestart 0", "MusicPause", "MusicSetVolume 1",
                                        "ResetTimedCues 0", "MusicSetPitch 0"));
  EXPECT_EQ(neighbours_.Count("ResetLoopVoices"), 1u);
  EXPECT_EQ(Session().gameMode, kGameModeSongPlay);
  EXPECT_FALSE(loom::kernel::GetUserContext(0, kPresenceContext).has_value());
}

// The looping sessions: a limit from the variant's argument, the music effect on and the pitch
// shifted; every other session plays at pitch 0.0.
TEST_F(SongFlowTest, TheLoopingSessionsSetTheirLoopLimitEffectAndPitch) {
  // In the looping rows the limit is the argument less one: 4 gives 3, and 0 gives -1. The last
  // row also has argument 4, but with flagB at 0 the stream's count stays as it was.
  const struct {
    uint8_t flagB;
    int32_t variantArg;
    int32_t loopCount;
    std::vector<std::string> effect;
  } cases[] = {
      {1,
       0,
       -1,
       {"MusicSetEffectEnabled 1", "MusicSetPitch -3", "MusicSetEffectParam 0 0 3",
        "MusicSetEffectParam 0 1 1"}},
      {1,
       4,
       3,
       {"MusicSetEffectEnabled 1", "MusicSetPitch -3", "MusicSetEffectParam 0 0 3",
        "MusicSetEffectParam 0 1 1"}},
      {0, 4, 77, {"MusicSetPitch 0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "flagB " << int{c.flagB} << ", argument " << c.variantArg);
    SetUp();
    Session().flagB = c.flagB;
    Session().variantArg = c.variantArg;
    // The exponent is the same in every row, so the last row's pitch of 0 shows that it is ignored
    // when flagB is 0.
    Session().musicPitchExponent = -3.0f;
    // A marker value that no looping row expects, which makes an untouched count visible.
    Game().musicStream->loopCount = 77;
    StartSong(Game(), false);
    EXPECT_EQ(Game().musicStream->loopCount, c.loopCount);
    // No row lists a MusicUpdate call, so including that prefix also checks that the start makes
    // none.
    EXPECT_EQ(neighbours_.CallsStartingWith({"MusicSetEffect", "MusicSetPitch", "MusicUpdate"}),
              c.effect);
  }
}

TEST_F(SongFlowTest, WithLaneInputOffNoChartLoadsAndThePitchStays) {
  Tuning().laneInputOff = 1;
  StartSong(Game(), false);
  // The timed cues are not reset here either, while the music is still loaded, rewound, paused and
  // given its volume.
  EXPECT_THAT(MusicCalls(),
              ElementsAre("MusicLoadAndPlay", "MusicRestart 0", "MusicPause", "MusicSetVolume 1"));
}

// A song the catalogue does not hold, or whose id lies outside the game's tables, loads no
// chart and says so; the rest of the start goes on.
TEST_F(SongFlowTest, ASongOutsideTheCatalogueLoadsNoChart) {
  // One id above the accepted range and one below zero, so both bounds are exercised.
  for (const int32_t id : {35, -1}) {
    SCOPED_TRACE(id);
    SetUp();
    // Made after set-up and destroyed at the end of each pass, so the count below covers this id's
    // start alone.
    fwk::test::CategoryCapture log("game", spdlog::level::err);
    song_.id = id;
    StartSong(Game(), false);
    EXPECT_THAT(neighbours_.CallsStartingWith({"LoadChart", "BuildFilePaths"}), IsEmpty());
    EXPECT_EQ(neighbours_.Count("ResetTimedCues 0"), 1u);
    EXPECT_EQ(log.Lines().size(), 1u);
  }
  // The previous song's chart and tracks are not left armed under a refused song.
  for (const int32_t id : {35, -1}) {
    SCOPED_TRACE(id);
    SetUp();
    // An event and a key in each track are planted first; otherwise the checks for emptiness would
    // pass even if the start cleared nothing.
    Game().playTimeline->events.push_back(
        std::make_unique<ChartEvent>(Game().playTimeline.get(), 0));
    for (auto& track : Game().tracks) track.keys = {Vector3{1.0f, 2.0f, 3.0f}};
    song_.id = id;
    StartSong(Game(), false);
    EXPECT_THAT(Game().playTimeline->events, IsEmpty());
    for (int t = 0; t < 3; ++t)
      EXPECT_THAT(Game().tracks[static_cast<size_t>(t)].keys, IsEmpty()) << t;
  }
  // Set-up puts the valid id 12 back, so the refusal below comes from the failed lookup and not
  // from the id.
  SetUp();
  neighbours_.song = nullptr;
  fwk::test::CategoryCapture log("game", spdlog::level::err);
  StartSong(Game(), false);
  EXPECT_THAT(neighbours_.CallsStartingWith({"LoadChart"}), IsEmpty());
  EXPECT_THAT(log.Texts(), ElementsAre(::testing::HasSubstr("'Skyline' is not in the catalogue")));
}

TEST_F(SongFlowTest, AnUnopenedContentGroupIsMountedFirst) {
  SongGroup group;
  group.isContent = 1;
  neighbours_.currentGroup = &group;
  StartSong(Game(), false);
  EXPECT_EQ(neighbours_.Count("MountContent"), 1u);
  // The test marks the group open itself, then clears the log so that the second count covers only
  // the second start.
  group.contentOpen = 1;
  neighbours_.Clear();
  StartSong(Game(), true);
  EXPECT_EQ(neighbours_.Count("MountContent"), 0u);
}

// The presence each session sets for the users signed in to Live.
TEST_F(SongFlowTest, AFreshStartSetsThePresenceOfTheSignedInPlayers) {
  // With one player, the active player's user gets the variant plus one (2 gives 3, 0 gives 1) and
  // the other player's user gets 0. With two players, variant 1 gives 6 and variant 0 gives 7 to
  // each user whose record reads 2. An active index of 7, or user indices of -1 and 9, set
  // nothing.
  const struct {
    const char* what;
    int32_t playerCount, onePlayerVariant, twoPlayerVariant;
    uint32_t activePlayer;
    std::array<uint32_t, 4> signIn;                   // of the game's four user records
    std::array<int32_t, 2> userIndex;                 // of the two player records
    std::array<std::optional<uint32_t>, 4> presence;  // by console user
  } cases[] = {
      {"one player, variant 2",
       1,
       2,
       -1,
       0,
       {2, 2, 0, 0},
       {1, 3},
       {std::nullopt, 3, std::nullopt, 0}},
      {"one player, variant 0, second active",
       1,
       0,
       -1,
       1,
       {2, 2, 0, 0},
       {2, 0},
       {1, std::nullopt, 0, std::nullopt}},
      {"one player, other not on Live",
       1,
       3,
       -1,
       0,
       {2, 1, 0, 0},
       {0, 1},
       {4, std::nullopt, std::nullopt, std::nullopt}},
      {"one player, active index out of range", 1, 1, -1, 7, {2, 2, 2, 2}, {0, 1}, {}},
      {"two players, variant 1",
       2,
       -1,
       1,
       0,
       {0, 2, 2, 0},
       {1, 2},
       {std::nullopt, 6, 6, std::nullopt}},
      {"two players, variant 0",
       2,
       -1,
       0,
       0,
       {0, 2, 1, 0},
       {1, 2},
       {std::nullopt, 7, std::nullopt, std::nullopt}},
      {"two players, a player without a user", 2, -1, 0, 0, {2, 2, 2, 2}, {-1, 9}, {}},
      {"the Visualiser", 0, -1, -1, 0, {2, 2, 2, 2}, {0, 1}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Rows expecting no value for a user depend on this dropping the contexts that earlier rows
    // set.
    SetUp();
    Session().playerCount = c.playerCount;
    Session().onePlayerVariant = c.onePlayerVariant;
    Session().twoPlayerVariant = c.twoPlayerVariant;
    ProfileJobState().activePlayer = c.activePlayer;
    for (size_t u = 0; u < 4; ++u) Game().userRecords[u].signInState = c.signIn[u];
    PlayerRecords()[0].userIndex = c.userIndex[0];
    PlayerRecords()[1].userIndex = c.userIndex[1];
    StartSong(Game(), false);
    for (uint32_t u = 0; u < 4; ++u) {
      EXPECT_EQ(loom::kernel::GetUserContext(u, kPresenceContext), c.presence[u]) << "user " << u;
    }
  }
}

TEST_F(SongFlowTest, StopLeavesNoSongBehind) {
  GameInstance& g = Game();
  SceneList scenes;
  scenes.PushBack(new SceneNode(Vector3{}, Vector3{}, nullptr, 1.0f));
  g.playTimeline->sceneList = &scenes;
  g.playTimeline->active = 1;
  // Clearing the point sprites stamps the batch with this loop time, checked below as lastTime.
  g.loopTime = 2.5f;
  g.pointSprites->count = 4;
  g.songPaths.paths = {"a", "b", "c", "d"};
  Session().flagB = 1;
  Session().levelIndex = 1;
  Session().players[0].meter = 1.0f;
  // Each player gets a different stale field, so the meter reset is seen to reach both.
  Session().players[1].meterFrozen = 1;

  StopSong(g);
  // The music effect goes off before the music stops, and the track is set only after the
  // callbacks are deleted.
  EXPECT_THAT(
      neighbours_.CallsStartingWith({"StopAllSounds", "Music", "StopMusic", "DeleteCallbacks"}),
      ElementsAre("StopAllSounds 1", "MusicSetEffectEnabled 0", "StopMusic", "DeleteCallbacks",
                  "MusicSetTrack "));
  EXPECT_EQ(scenes.size(), 0u);
  EXPECT_EQ(g.playTimeline->active, 0);
  EXPECT_EQ(g.pointSprites->count, 0u);
  EXPECT_EQ(g.pointSprites->lastTime, 2.5f);
  for (const std::string& path : g.songPaths.paths) EXPECT_TRUE(path.empty());
  EXPECT_EQ(Session().flagB, 0);
  const float levelOne = md::Data().tuningBlock_startMeterTable[1];
  EXPECT_EQ(Session().players[0].meter, levelOne);
  EXPECT_EQ(Session().players[1].meterFrozen, 0);
  // The list is local to this case while the game object outlives it, so the pointer must be
  // dropped before the list is destroyed.
  g.playTimeline->sceneList = nullptr;
}

// Only the no-fail sessions' stop clears the no-fail flag.
TEST_F(SongFlowTest, StopClearsNoFailOnlyAfterTheNoFailSessions) {
  // Variant 2 appears with one player and with two: only the one-player row clears the flag, so
  // the player count matters as well as the variant.
  const struct {
    int32_t playerCount, onePlayerVariant;
    uint8_t noFailAfter;
  } cases[] = {{1, 2, 0}, {1, 3, 0}, {1, 1, 1}, {2, 2, 1}, {0, -1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.playerCount << " players, variant " << c.onePlayerVariant);
    // Set again in each pass, because the loop runs no set-up and an earlier row may have cleared
    // it.
    Tuning().noFailFlag = 1;
    Session().playerCount = c.playerCount;
    Session().onePlayerVariant = c.onePlayerVariant;
    StopSong(Game());
    EXPECT_EQ(Tuning().noFailFlag, c.noFailAfter);
  }
}

// At start-up nothing plays: the stop works on empty objects.
TEST_F(SongFlowTest, AStopBeforeAnySongChangesNothingVisible) {
  // No start comes first, so the stop meets only what set-up built. The folder is still "Songs"
  // afterwards, which shows that the stop leaves it alone.
  StopSong(Game());
  EXPECT_TRUE(Game().musicStream->folder == "Songs");
  EXPECT_EQ(Session().flagB, 0);
}

}  // namespace
}  // namespace game
