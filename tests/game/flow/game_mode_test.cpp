// The mode switch with its side effects, the session starters and the checks on what a script
// hands the session.
#include "game/flow/game_mode.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "game/fireworks/spectrum_analysis.h"
#include "game/online/song_catalogue.h"
#include "tests/game/flow/flow_fixture.h"
#include "tests/support/log_capture.h"

namespace game {
namespace {

using ::testing::ElementsAre;

using GameModeTest = testing::FlowTest;

// Each row runs one starter on a session seeded with marker values, then compares every listed
// field, so a starter that forgets a field or writes one too many fails under its own name in the
// trace.
TEST_F(GameModeTest, EveryStarterSetsItsSessionAndMode) {
  const struct {
    const char* starter;
    // A lambda without captures converts to this plain function pointer, which is how the type 5
    // row passes its argument: it calls the starter with 4 and expects 4 back in variantArg.
    void (*start)();
    // The variant that does not match the player count is expected as -1: a one-player row has
    // twoPlayerVariant -1, a two-player row has onePlayerVariant -1, and the Visualiser rows have
    // no players and -1 in both.
    int32_t playerCount, onePlayerVariant, twoPlayerVariant;
    uint8_t flagA, flagB;
    int32_t variantArg;      // -99: left as it was
    int visualiserPresence;  // -1: left as it was
    uint8_t noFailFlag;
    int32_t mode;
  } starters[] = {
      {"type 0", &StartSessionType0, 1, 0, -1, 0, 0, -99, -1, 0, kGameModeSongPlay},
      {"type 1", &StartSessionType1, 1, 1, -1, 1, 1, 0, -1, 0, kGameModeSongPlay},
      {"type 4", &StartSessionType4, 2, -1, 1, 0, 0, -99, -1, 0, kGameModeSongPlay},
      {"type 5", [] { StartSessionType5(4); }, 2, -1, 0, 1, 1, 4, -1, 0, kGameModeSongPlay},
      {"type 6", &StartVisualiserType6, 0, -1, -1, 1, 0, -99, 0, 0, kGameModeVisualiser},
      {"type 7", &StartSessionType7, 1, 2, -1, 0, 0, -99, -1, 1, kGameModeSongPlay},
      {"type 8", &StartSessionType8, 1, 3, -1, 0, 0, -99, -1, 1, kGameModeSongPlay},
      {"type 9", &StartVisualiserType9, 0, -1, -1, 1, 0, -99, 1, 0, kGameModeVisualiser},
  };
  for (const auto& s : starters) {
    SCOPED_TRACE(s.starter);
    SetUp();
    SessionSettings& session = Session();
    // The markers must differ from whatever a starter writes: the rows expect 0 or 4 in variantArg
    // and 0 or 1 in visualiserPresence, so -99 and 7 can only survive where the field was left
    // alone. Clearing noFailFlag makes the 1 of types 7 and 8 the starter's own work.
    session.gameMode = kGameModeFrontEnd;
    session.variantArg = -99;
    session.visualiserPresence = 7;
    Tuning().noFailFlag = 0;
    s.start();
    EXPECT_EQ(session.playerCount, s.playerCount);
    EXPECT_EQ(session.onePlayerVariant, s.onePlayerVariant);
    EXPECT_EQ(session.twoPlayerVariant, s.twoPlayerVariant);
    EXPECT_EQ(session.flagA, s.flagA);
    EXPECT_EQ(session.variantArg, s.variantArg);
    // The table's -1 is a note to the test, not a stored value, and turns into the marker 7 here;
    // variantArg needs no such step because its table entry is the marker itself.
    EXPECT_EQ(session.visualiserPresence, s.visualiserPresence == -1 ? 7 : s.visualiserPresence);
    EXPECT_EQ(Tuning().noFailFlag, s.noFailFlag);
    EXPECT_EQ(session.gameMode, s.mode);
    // A song start keeps flagB as set; the Visualiser start leaves it clear.
    EXPECT_EQ(session.flagB, s.flagB);
  }
}

// What each transition does besides setting the mode word.
TEST_F(GameModeTest, TransitionsHaveTheirSideEffects) {
  // The steps below form one chain: each switch starts from the mode the previous one left, so
  // moving or dropping a step changes which transition the next one tests.
  GameInstance& g = Game();
  auto sideEffects = [this] {
    return neighbours_.CallsStartingWith({"ResetLoopVoices", "MusicLoadAndPlay", "StopMusic",
                                          "VisualiserStart", "UpdateLoopVoices"});
  };

  Session().gameMode = kGameModeFrontEnd;
  // Presence starts as set so that both outcomes show: entering the Visualiser must leave it at 1,
  // and the later return to the front end must clear it to 0.
  g.presenceSet = 1;
  SetGameMode(g, kGameModeVisualiser);
  EXPECT_FALSE(loom::kernel::IsScreenSaverEnabled());
  EXPECT_EQ(loom::kernel::GetBackgroundMusicCallback(), &AnalyseMusicSamples);
  EXPECT_THAT(sideEffects(), ElementsAre("VisualiserStart", "UpdateLoopVoices 0"));
  EXPECT_EQ(g.presenceSet, 1);

  neighbours_.Clear();
  SetGameMode(g, kGameModeSongPlay);  // from the Visualiser: a fresh start
  EXPECT_TRUE(loom::kernel::IsScreenSaverEnabled());
  EXPECT_THAT(sideEffects(),
              ElementsAre("ResetLoopVoices", "MusicLoadAndPlay", "UpdateLoopVoices 0"));

  neighbours_.Clear();
  SetGameMode(g, kGameModeSongPlay);  // while a song plays: a restart, no new load
  // The second ResetLoopVoices sets the restart apart from the fresh start above, which resets
  // once and then loads.
  EXPECT_THAT(sideEffects(),
              ElementsAre("ResetLoopVoices", "ResetLoopVoices", "UpdateLoopVoices 0"));

  neighbours_.Clear();
  SetGameMode(g, kGameModeFrontEnd);
  EXPECT_TRUE(loom::kernel::IsScreenSaverEnabled());
  EXPECT_EQ(g.presenceSet, 0);
  EXPECT_THAT(sideEffects(), ElementsAre("StopMusic", "UpdateLoopVoices 0"));

  neighbours_.Clear();
  SetGameMode(g, 5);  // unknown: only the word and the loop voices
  EXPECT_EQ(Session().gameMode, 5);
  // The whole call list is compared here, not the filtered one, so an extra neighbour call of
  // whatever kind fails the test.
  EXPECT_THAT(neighbours_.calls(), ElementsAre("UpdateLoopVoices 0"));
}

TEST_F(GameModeTest, ReturnToFrontEndStopsTheSong) {
  // Starting in song play makes the return a real transition, and the exact count also catches a
  // song that is stopped twice.
  Session().gameMode = kGameModeSongPlay;
  ReturnToFrontEnd();
  EXPECT_EQ(Session().gameMode, kGameModeFrontEnd);
  EXPECT_EQ(neighbours_.Count("StopMusic"), 1u);
}

TEST_F(GameModeTest, SelectingASongChoosesItsTrackAndAnUnknownNameChangesNothing) {
  fwk::test::CategoryCapture log("game");
  MusicStream& stream = *Game().musicStream;
  // The marker folder shows that a failed lookup leaves the stream untouched; the log line is then
  // the one trace the failure is expected to leave.
  stream.folder = "Before";
  SelectSongByName("Nowhere");
  EXPECT_EQ(stream.folder, "Before");
  EXPECT_TRUE(neighbours_.CallsStartingWith({"StopMusic", "MusicSetTrack"}).empty());
  EXPECT_THAT(log.Texts(), ::testing::Contains(::testing::HasSubstr("No song named 'Nowhere'")));

  // The track opens from the song's group folder.
  SongGroup group;
  group.folder = "Songs\\";
  Song song;
  song.baseName = "Skyline";
  song.group = &group;
  // The neighbours get a pointer to a local song, which in turn points to a local group, so both
  // must outlive the SelectSongByName call.
  neighbours_.song = &song;
  SelectSongByName("Skyline");
  EXPECT_EQ(stream.folder, "Songs\\");
  // The order counts: the running music stops before the new track is set.
  EXPECT_THAT(neighbours_.CallsStartingWith({"StopMusic", "MusicSetTrack"}),
              ElementsAre("StopMusic", "MusicSetTrack Skyline"));
}

TEST_F(GameModeTest, ALevelOutsideTheTablesIsRefusedAndTheSessionKeepsItsLevel) {
  fwk::test::CategoryCapture log("game");
  SessionSettings& session = Session();
  // The accepted levels end on 2, and that is the value each refused level below must leave in
  // place.
  for (const int32_t level : {0, 1, 2}) {
    EXPECT_TRUE(session.SetLevelIndex(level));
    EXPECT_EQ(session.levelIndex, level);
  }
  for (const int32_t level : {3, -1, 1000}) {
    EXPECT_FALSE(session.SetLevelIndex(level)) << level;
    EXPECT_EQ(session.levelIndex, 2);
  }
  // One line for each of the three refused levels; a line logged for an accepted level would also
  // break this count.
  EXPECT_EQ(log.Lines().size(), 3u);
}

// A port the session cannot use is stored as none, so no lane, rumble or freeze follows it.
TEST_F(GameModeTest, AControllerPortOutsideTheFourIsNone) {
  SessionSettings& session = Session();
  const struct {
    uint32_t value;
    uint8_t stored;
    int32_t port;
  } ports[] = {{0, 0, 0}, {3, 3, 3}, {0xFF, 0xFF, -1}, {4, 0xFF, -1}, {0x103, 0xFF, -1}};
  for (const auto& p : ports) {
    SCOPED_TRACE(p.value);
    // The check has to see the full 32-bit value before it is narrowed to a byte: 0x103 has the
    // low byte 3, a valid port, yet must be stored as 0xFF. PlayerPort then reads that 0xFF back
    // as -1.
    session.SetOption(1, p.value);
    EXPECT_EQ(session.GetOption(1), p.stored);
    EXPECT_EQ(session.PlayerPort(1), p.port);
  }
  // The other option bytes take the value's low byte as they are.
  session.SetOption(2, 0x1234);
  EXPECT_EQ(session.GetOption(2), 0x34);
}

TEST_F(GameModeTest, AccessorsPickEntriesByThePlayerCount) {
  SessionSettings& s = Session();
  s.playerCount = 2;
  s.twoPlayerVariant = -1;
  // Addresses are compared, so the accessor must return a reference to the right array entry and
  // not merely an equal value. With two players the index is used as given; with one player, index
  // 1 falls back to entry 0. The pair entry follows twoPlayerVariant instead: -1 gives entry 0 and
  // 1 gives entry 1.
  EXPECT_EQ(&s.GetPlayerWord(1), &s.lastShellPoints[1]);
  EXPECT_EQ(&s.GetPlayerPairEntry(1), &s.score[0]);
  s.twoPlayerVariant = 1;
  EXPECT_EQ(&s.GetPlayerPairEntry(1), &s.score[1]);
  s.playerCount = 1;
  EXPECT_EQ(&s.GetPlayerWord(1), &s.lastShellPoints[0]);

  s.players[1].meter = 3.0f;
  // The player count is still 1 here, so onePlayerVariant decides: variant 3 yields the module's
  // maximum whatever the meter holds, and variant 0 yields the player's own 3.0.
  s.onePlayerVariant = 3;
  EXPECT_EQ(SelectPlayerRate(s.players[1]), md::Data().meterMax);
  s.onePlayerVariant = 0;
  EXPECT_EQ(SelectPlayerRate(s.players[1]), 3.0f);

  // Distinct start values show which entries a freeze resets: player 1's entries go from 6 and 8
  // to 0, while player 0 keeps 5 and 7.
  s.freezeCounter = {5, 6};
  s.bestFreezeCount = {7, 8};
  s.players[1].frozenTime = 2.0f;
  s.players[1].FreezeMeter();
  EXPECT_EQ(GetPlayerMeterFrozen(1), 1);
  EXPECT_EQ(GetPlayerMeterFrozen(0x10000), 0);  // only the low 16 bits name the player
  EXPECT_EQ(s.players[1].frozenTime, 0.0f);
  EXPECT_EQ(s.freezeCounter, (std::array<uint32_t, 2>{5, 0}));
  EXPECT_EQ(s.bestFreezeCount, (std::array<uint32_t, 2>{7, 0}));
}

}  // namespace
}  // namespace game
