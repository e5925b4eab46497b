// The results of a song, the end-of-song handler, the reward picker, the saved results and the
// statistics views, with the synthetic module's constants: a grade average ceiling of 5.0, a
// rounding of 0.5, bonus thresholds 0.25 and 0.75, a percentage scale of 100 and a full meter
// of 120.
#include "game/flow/song_results.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "game/gameplay/chart_tuning.h"
#include "tests/game/flow/song_play_fixture.h"
#include "tests/support/log_capture.h"

namespace game {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

class SongResultsTest : public testing::SongPlayTest {
 protected:
  void SetUp() override {
    SongPlayTest::SetUp();
    SessionSettings& s = Session();
    s.playState = kPlayStatePlaying;
    s.eventCount = {10, 0};
    s.missCount = {3, 0};
    s.gradePointSum = 0;
    s.bonusHitCount = 0;
    s.options[2] = 0;
    s.options[3] = 0;
    s.score = {0, 0};
    s.loopPass = 1;
    s.achievementMask = 0xDEAD;
  }
  ~SongResultsTest() override { CurrentChartTuning() = ChartTuning{}; }
  PlayerRecord& Active() { return PlayerRecords()[0]; }
  uint8_t BestGrade(int32_t level) const {
    return PlayerRecords()[0].save.bestGrade[static_cast<size_t>(kSongId * 3 + level)];
  }
};

// The grade: the average points rounded down after adding 0.5, the average kept within 0.0 and
// 5.0; an exact 5 earns the bonus grades by the share of bonus hits. Without judged events the
// average is 0.0 and no bonus is given.
TEST_F(SongResultsTest, TheGradeFollowsTheAveragePointsAndTheBonusShare) {
  const struct {
    int32_t points;
    int32_t events;
    int32_t bonus;
    float average;
    int32_t grade;
  } cases[] = {
      {0, 10, 0, 0.0f, 0},  {14, 10, 0, 1.4f, 1},  {15, 10, 0, 1.5f, 2}, {34, 10, 0, 3.4f, 3},
      {35, 10, 0, 3.5f, 4}, {44, 10, 10, 4.4f, 4}, {45, 10, 0, 4.5f, 5}, {90, 10, 0, 5.0f, 5},
      {-5, 10, 0, 0.0f, 0}, {50, 10, 2, 5.0f, 5},  {50, 10, 3, 5.0f, 6}, {50, 10, 5, 5.0f, 6},
      {50, 10, 6, 5.0f, 7}, {50, 10, 8, 5.0f, 8},  {7, 0, 3, 0.0f, 0},   {0, 0, 0, 0.0f, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.points << " points over " << c.events << ", bonus " << c.bonus);
    SetUp();
    Session().gradePointSum = c.points;
    Session().eventCount[0] = c.events;
    Session().bonusHitCount = c.bonus;
    ComputeSongResults(Game());
    EXPECT_EQ(Session().gradeAverage, c.average);
    EXPECT_EQ(Session().grade, c.grade);
  }
}

TEST_F(SongResultsTest, HitPercentagesAndAveragesFallBackToZero) {
  SessionSettings& s = Session();
  s.playerCount = 2;
  s.twoPlayerVariant = 0;
  s.onePlayerVariant = -1;
  s.eventCount = {10, 4};
  s.missCount = {2, 4};
  s.hitValueSum = {4.0f, 9.0f};
  ComputeSongResults(Game());
  EXPECT_FLOAT_EQ(s.hitPercent[0], 80.0f);
  EXPECT_EQ(s.hitValueAverage[0], 0.5f);
  EXPECT_EQ(s.hitPercent[1], 0.0f);
  EXPECT_EQ(s.hitValueAverage[1], 0.0f);

  s.eventCount = {10, 0};
  s.missCount = {2, 0};
  ComputeSongResults(Game());
  EXPECT_EQ(s.hitPercent[1], 0.0f);
  EXPECT_EQ(s.hitValueAverage[1], 0.0f);
}

// A frozen meter ends its freeze before the results are taken, for each player there is.
TEST_F(SongResultsTest, AFrozenMeterEndsBeforeTheResults) {
  Session().players[0].meterFrozen = 1;
  Session().players[1].meterFrozen = 1;
  ComputeSongResults(Game());
  EXPECT_THAT(neighbours_.CallsStartingWith({"EndFreeze"}), ElementsAre("EndFreeze 0"));
}

// In a duel each player's results come from that player's counters and freeze only: here only
// the second player has judged shells and a frozen meter, then only the first.
TEST_F(SongResultsTest, InADuelEachPlayersResultsAreTheirOwn) {
  for (const size_t who : {0u, 1u}) {
    SCOPED_TRACE(::testing::Message() << "player " << who);
    SetUp();
    neighbours_.Clear();
    SessionSettings& s = Session();
    s.playerCount = 2;
    s.twoPlayerVariant = 0;
    s.onePlayerVariant = -1;
    const size_t other = 1 - who;
    s.eventCount = {};
    s.missCount = {};
    s.hitValueSum = {};
    s.hitPercent = {-1.0f, -1.0f};
    s.eventCount[who] = 8;
    s.missCount[who] = 2;
    s.hitValueSum[who] = 3.0f;
    s.players[who].meterFrozen = 1;
    ComputeSongResults(Game());
    EXPECT_THAT(neighbours_.CallsStartingWith({"EndFreeze"}),
                ElementsAre(fmt::format("EndFreeze {}", who)));
    EXPECT_FLOAT_EQ(s.hitPercent[who], 75.0f);
    EXPECT_EQ(s.hitValueAverage[who], 0.5f);
    EXPECT_EQ(s.hitPercent[other], 0.0f);
    EXPECT_EQ(s.hitValueAverage[other], 0.0f);
  }
}

// The reward picker asks the frozen meter of the player it picks for.
TEST_F(SongResultsTest, InADuelTheRewardFollowsThePickingPlayersFreeze) {
  GameInstance& g = Game();
  SessionSettings& s = Session();
  s.playerCount = 2;
  s.twoPlayerVariant = 0;
  SongParameterSet* pooled = AddParameterSet(200, nullptr, -1, 1);
  for (const int32_t who : {0, 1}) {
    s.players[static_cast<size_t>(who)].meterFrozen = 1;
    s.players[static_cast<size_t>(1 - who)].meterFrozen = 0;
    EXPECT_EQ(PickRandomCatalogueEntry(g, who, 0), &pooled->tables[0]) << who;
    EXPECT_EQ(PickRandomCatalogueEntry(g, 1 - who, 0), nullptr) << who;
  }
}

// The battle's winner: the higher score among the living, the only one alive, or a draw.
TEST_F(SongResultsTest, TheWinnerIsFoundAmongThePlayersStillAlive) {
  const struct {
    float meter0;
    float meter1;
    int64_t score0;
    int64_t score1;
    int32_t variant2P;
    int32_t winner;
  } cases[] = {
      {10, 10, 100, 50, 0, 0}, {10, 10, 50, 100, 1, 1}, {10, 10, 70, 70, 0, -1},
      {0, 10, 900, 50, 0, 1},  {10, 0, 5, 50, 0, 0},    {0, 0, 100, 50, 0, -1},
      {10, 10, 100, 50, 2, 6},  // no battle: the winner stays as it was
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.meter0 << "/" << c.meter1 << " meters, scores "
                                      << c.score0 << "/" << c.score1);
    SetUp();
    SessionSettings& s = Session();
    s.playerCount = 2;
    s.onePlayerVariant = -1;
    s.twoPlayerVariant = c.variant2P;
    s.players[0].meter = c.meter0;
    s.players[1].meter = c.meter1;
    s.score = {c.score0, c.score1};
    s.winner = 6;
    ComputeSongResults(Game());
    EXPECT_EQ(s.winner, c.winner);
    const std::array<uint32_t, 2> tally = {c.winner == 0 ? 1u : 0u, c.winner == 1 ? 1u : 0u};
    EXPECT_EQ(Game().winTally, tally);
    // No saving for a two-player session.
    EXPECT_EQ(s.achievementMask, 0u);
    EXPECT_EQ(BestGrade(0), 0xFF);
  }
}

// In the survival variant the meters count as full, so both are alive.
TEST_F(SongResultsTest, InSurvivalBothPlayersCountAsAlive) {
  SessionSettings& s = Session();
  s.playerCount = 2;
  s.twoPlayerVariant = 0;
  s.onePlayerVariant = 3;
  s.players[0].meter = 0.0f;
  s.players[1].meter = 0.0f;
  s.score = {1, 2};
  ComputeSongResults(Game());
  EXPECT_EQ(s.winner, 1);
}

// The achievement bits of one song in the one-player variant 0.
TEST_F(SongResultsTest, TheAchievementMaskHasABitPerAccomplishment) {
  const struct {
    const char* name;
    int32_t level;
    int32_t points;
    int32_t misses;
    uint8_t freezeUsed;
    uint8_t cleared;
    uint32_t mask;
  } cases[] = {
      {"nothing", 0, 0, 3, 0, 0, 0x0},
      {"freeze used", 0, 0, 3, 1, 0, 0x1},
      {"no miss", 0, 0, 0, 0, 0, 0x40},
      {"grade 5 at level 0", 0, 45, 3, 0, 0, 0x2},
      {"grade 5 at level 1", 1, 45, 3, 0, 0, 0x4},
      {"grade 5 at level 2", 2, 45, 3, 0, 0, 0x8},
      {"grade 4", 2, 40, 3, 0, 0, 0x0},
      {"cleared", 1, 0, 3, 0, 1, 0x80},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    SessionSettings& s = Session();
    s.levelIndex = c.level;
    s.gradePointSum = c.points;
    s.missCount[0] = c.misses;
    s.options[3] = c.freezeUsed;
    s.options[2] = c.cleared;
    ComputeSongResults(Game());
    EXPECT_EQ(s.achievementMask, c.mask);
    EXPECT_EQ(BestGrade(c.level), s.grade);
    EXPECT_EQ(IsProgressBitSet(Active(), c.level * 35 + kSongId), c.cleared != 0);
  }
}

// The counted bits: ten songs graded 5 at level 1 (this one the tenth) give the level-1 bit,
// the ten-good-grades bit and the ten-graded bit; nine do not.
TEST_F(SongResultsTest, TenGoodGradesEarnTheCountedAchievements) {
  for (const int32_t others : {8, 9}) {
    SCOPED_TRACE(others);
    SetUp();
    for (int32_t id = 0; id < others; ++id) {
      Active().save.bestGrade[static_cast<size_t>(id * 3 + 1)] = 5;
    }
    Session().levelIndex = 1;
    Session().gradePointSum = 45;
    ComputeSongResults(Game());
    const uint32_t counted = others == 9 ? 0x800u | 0x10u | 0x100u : 0u;
    EXPECT_EQ(Session().achievementMask, 0x4u | counted);
  }
  // A grade of 3 counts as good but not as top; -1 is not graded.
  SetUp();
  for (int32_t slot = 0; slot < 9; ++slot) Active().save.bestGrade[static_cast<size_t>(slot)] = 3;
  Session().gradePointSum = 25;  // grade 3
  ComputeSongResults(Game());
  EXPECT_EQ(Session().achievementMask, 0x10u | 0x100u);
}

// A best grade of 0 is a grade: nine songs graded 0 and this one graded 0 make ten graded songs,
// none of them good.
TEST_F(SongResultsTest, GradesOfZeroCountAsGraded) {
  for (int32_t slot = 0; slot < 9; ++slot) Active().save.bestGrade[static_cast<size_t>(slot)] = 0;
  Session().gradePointSum = 0;
  ComputeSongResults(Game());
  ASSERT_EQ(Session().grade, 0);
  EXPECT_EQ(BestGrade(0), 0u);
  EXPECT_EQ(Session().achievementMask, 0x100u);
}

// Every song of group 0 cleared at all three levels: the group bit and progress bit 105.
TEST_F(SongResultsTest, ClearingTheFirstGroupAtEveryLevelMarksTheGroup) {
  SetProgress(Active(), 0 * 35 + kSongId);
  SetProgress(Active(), 1 * 35 + kSongId);
  Session().levelIndex = 2;
  Session().options[2] = 1;  // this clear is the last one
  ComputeSongResults(Game());
  EXPECT_EQ(Session().achievementMask, 0x80u | 0x200u);
  EXPECT_TRUE(IsProgressBitSet(Active(), 105));
  EXPECT_EQ(CountProgressBits(Active()), 3);
}

// The looping variant: the loop achievements and the longest play time.
TEST_F(SongResultsTest, TheLoopingVariantKeepsItsLoopsAndPlayTime) {
  const struct {
    int32_t level;
    int32_t loops;
    uint32_t mask;
  } cases[] = {{1, 4, 0x20}, {1, 3, 0}, {2, 6, 0x400}, {2, 5, 0}, {0, 9, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "level " << c.level << ", " << c.loops << " loops");
    SetUp();
    Session().onePlayerVariant = 1;
    Session().levelIndex = c.level;
    Session().loopPass = c.loops;
    Session().playTime = 30.0f;
    Active().save.bestResult[static_cast<size_t>(kSongId * 3 + c.level)] = 20.0f;
    ComputeSongResults(Game());
    EXPECT_EQ(Session().achievementMask, c.mask);
    EXPECT_EQ(Active().save.bestResult[static_cast<size_t>(kSongId * 3 + c.level)], 30.0f);
    EXPECT_EQ(BestGrade(c.level), 0xFF);
  }
  Session().playTime = 10.0f;
  ComputeSongResults(Game());
  EXPECT_EQ(Active().save.bestResult[static_cast<size_t>(kSongId * 3)], 30.0f);
}

// Other variants, and a song the catalogue does not hold, save nothing.
TEST_F(SongResultsTest, OtherVariantsAndUnknownSongsSaveNothing) {
  for (const int32_t variant : {-1, 2, 3}) {
    SetUp();
    Session().onePlayerVariant = variant;
    Session().gradePointSum = 45;
    Session().options[2] = 1;
    ComputeSongResults(Game());
    EXPECT_EQ(Session().grade, 5);
    EXPECT_EQ(Session().achievementMask, 0u);
    EXPECT_EQ(BestGrade(0), 0xFF);
    EXPECT_EQ(CountProgressBits(Active()), 0);
  }
  SetUp();
  neighbours_.song = nullptr;
  Session().grade = 3;
  ComputeSongResults(Game());
  EXPECT_EQ(Session().grade, 3);
  EXPECT_EQ(Session().achievementMask, 0xDEADu);
}

// A song whose id or level lies outside the record's tables writes into none of them.
TEST_F(SongResultsTest, ASongOutsideTheRecordsTablesWritesNothing) {
  const PlayerRecord before = Active();
  for (const auto& [id, level] : {std::pair{35, 0}, std::pair{-1, 0}, std::pair{3, 3}}) {
    SCOPED_TRACE(::testing::Message() << "song " << id << ", level " << level);
    SetUp();
    song_->id = id;
    Session().levelIndex = level;
    Session().gradePointSum = 45;
    Session().options[2] = 1;
    Session().score[0] = 500;
    group_->id = 0;
    ComputeSongResults(Game());
    EXPECT_EQ(Active().save.bestGrade, before.save.bestGrade);
    EXPECT_EQ(Active().save.progressBits, before.save.progressBits);
    EXPECT_EQ(Active().bestScores, before.bestScores);
    EXPECT_FALSE(IsCurrentSongBitSet(Game()));
  }
  song_->id = kSongId;
}

TEST_F(SongResultsTest, CurrentSongLookups) {
  EXPECT_EQ(FindCurrentSongEntry(Game()), song_);
  EXPECT_EQ(GetCurrentSongGroup(Game()), group_);
  EXPECT_THAT(neighbours_.calls(), Contains("FindSongByName Skyline"));
  Session().levelIndex = 1;
  EXPECT_FALSE(IsCurrentSongBitSet(Game()));
  SetProgress(Active(), 35 + kSongId);
  EXPECT_TRUE(IsCurrentSongBitSet(Game()));
  song_->parameterSets[1] = nullptr;  // no chart at that level
  EXPECT_FALSE(IsCurrentSongBitSet(Game()));
  song_->parameterSets[1] = sets_[1];
  neighbours_.song = nullptr;
  EXPECT_EQ(GetCurrentSongGroup(Game()), nullptr);
  EXPECT_FALSE(IsCurrentSongBitSet(Game()));
}

TEST_F(SongResultsTest, ProgressBitsAreCountedWithoutTheGroupMark) {
  Active().save.progressBits = {0x1u, 0x80000000u, 0x3u, 0x1FFu | 0x200u};
  EXPECT_EQ(CountProgressBits(Active()), 1 + 1 + 2 + 9);
}

// The end-of-song handler's cases, one per frame.
TEST_F(SongResultsTest, TheMusicsLoopFiresTheCuesAgain) {
  Game().musicStream->looped = 1;
  neighbours_.musicLoopTime = 3.5f;
  ResultsAndEndOfSong(Game());
  EXPECT_EQ(Session().loopPass, 2);
  EXPECT_THAT(neighbours_.CallsStartingWith({"RearmEvents", "PostScreenMessage"}),
              ElementsAre("RearmEvents 3.5", "PostScreenMessage MUSIC_LOOPED 0 0"));
  Game().musicStream->looped = 0;
}

// The finished music shows the results; a looping session keeps its tempo at the pitch of the
// play (120 at pitch exponent 1 plays 240), its passes and its play time.
TEST_F(SongResultsTest, TheFinishedMusicShowsTheResults) {
  for (const uint8_t flagB : {0, 1}) {
    SCOPED_TRACE(int{flagB});
    SetUp();
    CurrentChartTuning().tempo = 120.0f;
    SessionSettings& s = Session();
    s.flagB = flagB;
    s.musicPitchExponent = 1.0f;
    s.loopPass = 3;
    s.scaledHeaderValue = s.finalLoopCount = 0;
    s.playTime = 0.0f;
    Game().playTimeAccumulator = 42.0f;
    s.musicPauseReason = 1;
    neighbours_.musicFinished = true;
    ResultsAndEndOfSong(Game());
    EXPECT_EQ(s.playState, kPlayStateResults);
    EXPECT_EQ(s.musicPauseReason, 0);
    EXPECT_THAT(neighbours_.CallsStartingWith({"PostScreenMessage"}),
                ElementsAre("PostScreenMessage RESULTS 0 0"));
    EXPECT_EQ(s.scaledHeaderValue, flagB != 0 ? 240 : 0);
    EXPECT_EQ(s.finalLoopCount, flagB != 0 ? 3 : 0);
    EXPECT_EQ(s.playTime, flagB != 0 ? 42.0f : 0.0f);
  }
}

// An empty meter starts the wind-down, unless no meter may end the song.
TEST_F(SongResultsTest, AnEmptyMeterStartsTheWindDown) {
  const struct {
    const char* name;
    int32_t players;
    int32_t variant;
    float meter0;
    float meter1;
    uint8_t noFail;
    uint8_t altView;
    bool windDown;
  } cases[] = {
      {"one player out", 1, 0, 0.0f, 50.0f, 0, 0, true},
      {"one player alive", 1, 0, 0.5f, 0.0f, 0, 0, false},
      {"second of two out", 2, -1, 50.0f, 0.0f, 0, 0, true},
      {"survival", 1, 3, 0.0f, 0.0f, 0, 0, false},
      {"no fail", 1, 0, 0.0f, 0.0f, 1, 0, false},
      {"other view", 1, 0, 0.0f, 0.0f, 0, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    SessionSettings& s = Session();
    s.playerCount = c.players;
    s.onePlayerVariant = c.variant;
    s.players[0].meter = c.meter0;
    s.players[1].meter = c.meter1;
    Tuning().noFailFlag = c.noFail;
    Tuning().altViewFlag = c.altView;
    ResultsAndEndOfSong(Game());
    EXPECT_EQ(s.playState, c.windDown ? kPlayStateWindDown : kPlayStatePlaying);
    EXPECT_EQ(neighbours_.CallsStartingWith({"PostScreenMessage"}).size(), c.windDown ? 1u : 0u);
  }
  // A looping session keeps one pass less than it counted.
  SetUp();
  Session().flagB = 1;
  Session().loopPass = 4;
  Session().players[0].meter = 0.0f;
  ResultsAndEndOfSong(Game());
  EXPECT_THAT(neighbours_.calls(), Contains("PostScreenMessage WIND_DOWN 0 0"));
  EXPECT_EQ(Session().finalLoopCount, 3);
}

// The triggers freeze a meter of at least 1.0; input 19 is read only without a press of 18.
TEST_F(SongResultsTest, TheTriggersFreezeTheMeter) {
  const struct {
    const char* name;
    int32_t variant;
    std::vector<uint32_t> inputs;
    float meter;
    uint8_t frozenBefore;
    bool groupMark;
    uint8_t frozenAfter;
    uint8_t freezeUsed;
  } cases[] = {
      {"left trigger", 0, {18}, 60.0f, 0, false, 1, 1},
      {"right trigger", 0, {19}, 60.0f, 0, false, 1, 1},
      {"meter too low", 0, {18}, 0.5f, 0, false, 0, 0},
      {"no press", 0, {}, 60.0f, 0, false, 0, 0},
      {"already frozen", 0, {18}, 60.0f, 1, false, 1, 0},
      {"survival, locked", 3, {18}, 60.0f, 0, false, 0, 0},
      {"survival, unlocked", 3, {18}, 60.0f, 0, true, 1, 0},
      {"survival, ends early", 3, {19}, 60.0f, 1, true, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    SessionSettings& s = Session();
    s.onePlayerVariant = c.variant;
    s.options[0] = 3;
    s.players[0].meter = c.meter;
    s.players[0].meterFrozen = c.frozenBefore;
    if (c.groupMark) SetProgress(Active(), 105);
    for (const uint32_t input : c.inputs) neighbours_.pressedInputs.insert({3, input});
    const bool left = !c.inputs.empty() && c.inputs[0] == 18;
    if (left) neighbours_.pressedInputs.insert({3, 19});  // held too, and never read
    ResultsAndEndOfSong(Game());
    EXPECT_EQ(s.players[0].meterFrozen, c.frozenAfter);
    EXPECT_EQ(s.options[3], c.freezeUsed);
    if (left) {
      EXPECT_THAT(neighbours_.calls(), Not(Contains("PadWasPressed 3 19")));
    }
  }
}

// Two players freeze each with their own pad; a player without a port never freezes.
TEST_F(SongResultsTest, EachOfTwoPlayersFreezesWithItsOwnPad) {
  SessionSettings& s = Session();
  s.playerCount = 2;
  s.onePlayerVariant = -1;
  s.options[0] = kNoPad;
  s.options[1] = 2;
  neighbours_.pressedInputs = {{0, 18}, {2, 19}};
  ResultsAndEndOfSong(Game());
  EXPECT_EQ(s.players[0].meterFrozen, 0);
  EXPECT_EQ(s.players[1].meterFrozen, 1);
  EXPECT_EQ(s.options[3], 0);
  EXPECT_THAT(neighbours_.calls(), Not(Contains("PadWasPressed 0 18")));
}

// The reward picker with nothing to pick from, with one enabled set, and from the one cleared
// song.
TEST_F(SongResultsTest, TheRewardPickerChoosesOnlyWhatExists) {
  GameInstance& g = Game();
  // Nothing cleared and not frozen: no reward.
  EXPECT_EQ(PickRandomCatalogueEntry(g, 0, 0), nullptr);
  // Frozen, but no enabled set: no reward (and no division by a count of 0).
  Session().players[0].meterFrozen = 1;
  EXPECT_EQ(PickRandomCatalogueEntry(g, 0, 0), nullptr);
  // One enabled set.
  SongParameterSet* pooled = AddParameterSet(200, nullptr, -1, 1);
  EXPECT_EQ(PickRandomCatalogueEntry(g, 0, 0), &pooled->tables[0]);
  // A payload whose first word is 0 is no reward.
  pooled->tables[0].pointCount = 0;
  EXPECT_EQ(PickRandomCatalogueEntry(g, 0, 0), nullptr);

  // In the Visualiser any progress chooses; the one cleared song (level 1) is the pick.
  Session().players[0].meterFrozen = 0;
  Session().gameMode = 2;
  SetProgress(Active(), 35 + kSongId);
  EXPECT_EQ(PickRandomCatalogueEntry(g, 0, 0), &sets_[1]->tables[0]);
  // Only the group mark: progress, but nothing cleared to pick.
  Active().save.progressBits = {0, 0, 0, 0x200u};
  EXPECT_EQ(PickRandomCatalogueEntry(g, 0, 0), nullptr);
  Session().gameMode = 1;
}

TEST_F(SongResultsTest, TheCurrentSongsRewardIsGivenAtOnce) {
  Session().levelIndex = 2;
  sets_[2]->tables[0].pointCount = 0;  // given without a look at its first word
  EXPECT_EQ(PickRandomCatalogueEntry(Game(), 0, 1), &sets_[2]->tables[0]);
}

class SaveResultsTest : public SongResultsTest {
 protected:
  void SetUp() override {
    SongResultsTest::SetUp();
    Active().songStatsSyncFlags[0][0] = {1, 1, 1};
    Active().songStatsSyncFlags[1][0] = {1, 1, 1};
  }
  uint64_t& Slot(int32_t half, int32_t level) {
    return Active()
        .bestScores[static_cast<size_t>(half * 35 + kSongId)][static_cast<size_t>(level)];
  }
};

// A score above the stored best replaces it and marks a new best; an equal or lower one only
// clears the mark.
TEST_F(SaveResultsTest, ABetterScoreBecomesTheBest) {
  const struct {
    uint64_t stored;
    int64_t score;
    uint8_t newBest;
    uint64_t slot;
    int64_t previous;
  } cases[] = {{100, 150, 1, 150, 100}, {100, 100, 0, 100, 7}, {100, 50, 0, 100, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.stored << " against " << c.score);
    SetUp();
    Slot(0, 1) = c.stored;
    Active().newBest = 5;
    Session().levelIndex = 1;
    Session().score[0] = c.score;
    Session().previousBestScore = 7;
    SaveSongResults(Game());
    EXPECT_EQ(Active().newBest, c.newBest);
    EXPECT_EQ(Slot(0, 1), c.slot);
    EXPECT_EQ(Session().previousBestScore, c.previous);
  }
}

// The results save a new best and the results screen saves the same result again: the mark
// stays for the statistics write. The next song's result is compared afresh.
TEST_F(SaveResultsTest, SavingTheSameResultAgainKeepsItsNewBest) {
  Slot(0, 0) = 100;
  Session().score[0] = 150;
  SaveSongResults(Game());
  SaveSongResults(Game());
  EXPECT_EQ(Active().newBest, 1);
  EXPECT_EQ(Slot(0, 0), 150u);
  EXPECT_EQ(Session().previousBestScore, 100);

  ComputeSongResults(Game());  // the same score played again: no new best
  EXPECT_EQ(Active().newBest, 0);
  EXPECT_EQ(Slot(0, 0), 150u);
}

TEST_F(SaveResultsTest, TheLoopingVariantKeepsItsBestInTheSecondHalf) {
  Session().onePlayerVariant = 1;
  Session().score[0] = 70;
  SaveSongResults(Game());
  EXPECT_EQ(Slot(1, 0), 70u);
  EXPECT_EQ(Slot(0, 0), 0u);
}

// No best score while a no-save flag is set, the group's results are not kept, or the session
// is not one that saves.
TEST_F(SaveResultsTest, NoBestScoreWhenTheResultsAreNotKept) {
  const struct {
    const char* name;
    uint8_t TuningBlock::*flag;
  } flags[] = {{"timed notify", &TuningBlock::launcherTimedNotify},
               {"no fail", &TuningBlock::noFailFlag},
               {"other view", &TuningBlock::altViewFlag},
               {"no save", &TuningBlock::noSaveFlag2}};
  for (const auto& f : flags) {
    SCOPED_TRACE(f.name);
    SetUp();
    Tuning().*f.flag = 1;
    Session().score[0] = 70;
    Active().newBest = 5;
    SaveSongResults(Game());
    EXPECT_EQ(Slot(0, 0), 0u);
    EXPECT_EQ(Active().newBest, 5);
  }
  SetUp();
  Active().songStatsSyncFlags[0][0][0] = 0;
  Session().score[0] = 70;
  SaveSongResults(Game());
  EXPECT_EQ(Slot(0, 0), 0u);

  SetUp();
  Session().onePlayerVariant = 2;
  Session().score[0] = 70;
  SaveSongResults(Game());
  EXPECT_EQ(Slot(0, 0), 0u);

  // The flags go by the group's place in the catalogue, as the song statistics set them, not by
  // its id: a song-pack group's id is not its place.
  SetUp();
  group_->id = 4;
  Active().songStatsSyncFlags[0][0][0] = 0;
  Active().songStatsSyncFlags[0][4][0] = 1;
  Session().score[0] = 70;
  SaveSongResults(Game());
  EXPECT_EQ(Active().bestScores, PlayerRecord{}.bestScores);
  group_->id = 0;
  SetUp();
  group_->id = 4;
  Session().score[0] = 70;
  SaveSongResults(Game());
  EXPECT_EQ(Slot(0, 0), 70u);
  group_->id = 0;
}

class SongStatsTest : public SaveResultsTest {
 protected:
  void SetUp() override {
    SaveResultsTest::SetUp();
    GameInstance& g = Game();
    g.statsSession = std::make_unique<StatsSession>();
    g.statsWriter = std::make_unique<StatsWriter>();
    g.statsSession->state = kStatsSessionStarted;
    g.statsSession->owner = 1;
    g.userRecords[1].xuid = 0xE000ABCDull;
    g.userRecords[1].signInState = kSignedInToLive;
    g.lastSongViewId = 0;
    neighbours_.statId = 321;
    neighbours_.statsStartResult = true;
    SessionSettings& s = Session();
    s.levelIndex = 2;
    s.score = {1500, 0};
    s.hitValueAverage = {0.75f, 0.0f};
    s.hitPercent = {87.5f, 0.0f};
    s.grade = 6;
    s.finalLoopCount = 2;
    s.scaledHeaderValue = 240;
    s.playTime = 61.5f;
    Slot(0, 2) = 1500;
    Active().newBest = 1;
  }
  void TearDown() override {
    Game().statsSession.reset();
    Game().statsWriter.reset();
    SaveResultsTest::TearDown();
  }
  static std::string Describe(const StatsValue& v) {
    switch (v.type) {
      case StatsValue::kInt32:
        return fmt::format("{:x} i32 {}", v.columnId, v.value.int32);
      case StatsValue::kInt64:
        return fmt::format("{:x} i64 {}", v.columnId, v.value.int64);
      case StatsValue::kDouble:
        return fmt::format("{:x} f64 {}", v.columnId, v.value.real);
      default:
        return fmt::format("{:x} type {}", v.columnId, v.type);
    }
  }
  std::vector<std::string> Values(size_t view) const {
    std::vector<std::string> out;
    for (const StatsValue& v : neighbours_.statsViews.at(view).values) out.push_back(Describe(v));
    return out;
  }
};

// With a new best: the group view (the group's sum of best scores, no other values), the song
// view, then the overall view, written for the session owner.
TEST_F(SongStatsTest, ANewBestWritesThreeViews) {
  EXPECT_EQ(WriteSongStats(Game()), 1);
  EXPECT_THAT(neighbours_.CallsStartingWith({"GetStatByDifficulty", "StatsWriter"}),
              ElementsAre("GetStatByDifficulty Skyline 2 0 1 0", "StatsWriterReset",
                          "StatsWriterAddView 103 7", "StatsWriterAddView 321 7",
                          "StatsWriterAddView 249 1", "StatsWriterStart e000abcd"));
  EXPECT_THAT(Values(0), ElementsAre("20000001 i64 1500", "30000006 f64 -1", "30000007 f64 -1",
                                     "10000008 i32 -1", "10000004 i32 -1", "30000003 f64 -1",
                                     "30000005 f64 -1"));
  EXPECT_THAT(Values(1), ElementsAre("20000001 i64 1500", "30000006 f64 0.75", "30000007 f64 87.5",
                                     "10000008 i32 6", "10000004 i32 2", "30000003 f64 240",
                                     "30000005 f64 61.5"));
  EXPECT_THAT(Values(2), ElementsAre("20000001 i64 1500"));
  EXPECT_EQ(Active().newBest, 0);
  EXPECT_EQ(Game().lastSongViewId, 321u);

  // The same result again: the new best is used up, only the overall view goes.
  neighbours_.Clear();
  EXPECT_EQ(WriteSongStats(Game()), 1);
  EXPECT_THAT(neighbours_.CallsStartingWith({"StatsWriterAddView"}),
              ElementsAre("StatsWriterAddView 249 1"));
}

TEST_F(SongStatsTest, TheLoopingVariantWritesItsOwnViews) {
  Session().onePlayerVariant = 1;
  Active().bestScores[static_cast<size_t>(35 + kSongId)][2] = 1500;
  EXPECT_EQ(WriteSongStats(Game()), 1);
  EXPECT_THAT(neighbours_.CallsStartingWith({"StatsWriterAddView"}),
              ElementsAre("StatsWriterAddView 113 7", "StatsWriterAddView 321 7",
                          "StatsWriterAddView 250 1"));
}

// Each missing precondition writes nothing and gives 0; those found after the writer's reset
// still drop what it held.
TEST_F(SongStatsTest, AMissingPreconditionWritesNothing) {
  const struct {
    const char* name;
    std::function<void(GameInstance&)> change;
    bool reset;
  } cases[] = {
      {"no session", [](GameInstance& g) { g.statsSession.reset(); }, false},
      {"no writer", [](GameInstance& g) { g.statsWriter.reset(); }, false},
      {"zero score", [](GameInstance&) { Session().score[0] = 0; }, false},
      {"two players", [](GameInstance&) { Session().onePlayerVariant = -1; }, false},
      {"no view", [this](GameInstance&) { neighbours_.statId = 0; }, false},
      {"session not started", [](GameInstance& g) { g.statsSession->state = 2; }, true},
      {"unknown song", [this](GameInstance&) { neighbours_.song = nullptr; }, true},
      {"signed in locally", [](GameInstance& g) { g.userRecords[1].signInState = 1; }, true},
      {"owner past the four users", [](GameInstance& g) { g.statsSession->owner = 4; }, true},
      {"owner 255", [](GameInstance& g) { g.statsSession->owner = 255; }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    c.change(Game());
    EXPECT_EQ(WriteSongStats(Game()), 0);
    EXPECT_THAT(neighbours_.CallsStartingWith({"StatsWriterAddView", "StatsWriterStart"}),
                IsEmpty());
    EXPECT_EQ(neighbours_.Count("StatsWriterReset"), c.reset ? 1u : 0u);
    EXPECT_EQ(Active().newBest, 1);
  }
}

// A write that does not start gives 0; the views were queued all the same.
TEST_F(SongStatsTest, AWriteThatDoesNotStartGivesZero) {
  neighbours_.statsStartResult = false;
  EXPECT_EQ(WriteSongStats(Game()), 0);
  EXPECT_EQ(neighbours_.statsViews.size(), 3u);
}

// Each computed result leaves one log line with what a finished run is checked by.
// A song with nothing to hit (no event judged, none missed) keeps nothing, whatever rule would
// pass on an empty song: each case first shows its rule awarding after a song with events, then
// the same setting after an empty song leaves the mask at 0 and the record as it was, and the
// results screen's second save changes nothing either.
TEST_F(SaveResultsTest, ASongWithNothingToHitKeepsNothing) {
  const struct {
    const char* name;
    int32_t variant;
    int32_t level;
    void (*setting)(PlayerRecord& record);
    uint32_t awarded;  // the mask after a song with events and no miss
  } rules[] = {
      {"no miss", 0, 0, [](PlayerRecord&) {}, 0x40},
      {"freeze used", 0, 0, [](PlayerRecord&) { Session().options[3] = 1; }, 0x41},
      {"cleared and its progress bit", 0, 1, [](PlayerRecord&) { Session().options[2] = 1; }, 0xC0},
      {"top grade", 0, 2, [](PlayerRecord&) { Session().gradePointSum = 45; }, 0x48},
      {"ten good and graded", 0, 0,
       [](PlayerRecord& record) {
         for (size_t slot = 3; slot < 33; slot += 3) record.save.bestGrade[slot] = 3;
       },
       0x150},
      {"ten top grades at level 1", 0, 1,
       [](PlayerRecord& record) {
         for (size_t id = 0; id < 10; ++id) record.save.bestGrade[id * 3 + 1] = 5;
       },
       0x950},
      {"group cleared", 0, 2,
       [](PlayerRecord& record) {
         SetProgress(record, 0 * 35 + kSongId);
         SetProgress(record, 1 * 35 + kSongId);
         SetProgress(record, 2 * 35 + kSongId);
       },
       0x240},
      {"loops at level 1", 1, 1, [](PlayerRecord&) { Session().loopPass = 4; }, 0x20},
      {"loops at level 2", 1, 2, [](PlayerRecord&) { Session().loopPass = 6; }, 0x400},
      {"best play time", 1, 0, [](PlayerRecord&) { Session().playTime = 30.0f; }, 0x0},
      {"best score", 0, 0, [](PlayerRecord&) { Session().score[0] = 150; }, 0x40},
  };
  for (const auto& rule : rules) {
    SCOPED_TRACE(rule.name);
    for (const bool empty : {false, true}) {
      SCOPED_TRACE(empty ? "nothing to hit" : "events");
      SetUp();
      Session().onePlayerVariant = rule.variant;
      Session().levelIndex = rule.level;
      Session().eventCount = {empty ? 0 : 10, 0};
      Session().missCount = {0, 0};
      Active().newBest = 5;
      rule.setting(Active());
      const PlayerRecord before = Active();
      ComputeSongResults(Game());
      SaveSongResults(Game());  // the results screen's
      if (!empty) {
        EXPECT_EQ(Session().achievementMask, rule.awarded);
        continue;
      }
      EXPECT_EQ(Session().achievementMask, 0u);
      EXPECT_EQ(Active().save.progressBits, before.save.progressBits);
      EXPECT_EQ(Active().save.bestGrade, before.save.bestGrade);
      EXPECT_EQ(Active().save.bestResult, before.save.bestResult);
      EXPECT_EQ(Active().bestScores, before.bestScores);
      EXPECT_EQ(Active().newBest, 5);
      EXPECT_EQ(Session().grade, 0);
      EXPECT_EQ(Session().hitPercent[0], 0.0f);
    }
  }
}

TEST_F(SaveResultsTest, TheResultsAreLoggedOnce) {
  fwk::test::CategoryCapture log("game");
  Session().gradePointSum = 45;
  Session().score[0] = 1500;
  Session().options[2] = 1;
  ComputeSongResults(Game());
  EXPECT_THAT(log.Texts(),
              ElementsAre(::testing::AllOf(
                  ::testing::HasSubstr("Song results: 'Skyline' level 0: grade 5"),
                  ::testing::HasSubstr("player 0: hits 70%, score 1500, meter "),
                  ::testing::HasSubstr("progress bit set, best score 1500 (new best)"))));
  EXPECT_THAT(log.Texts()[0], Not(::testing::HasSubstr("player 1")));
}

// The whole way: the results of a one-player song save its best score, which the statistics
// then write as a new best.
TEST_F(SongStatsTest, TheResultsFeedTheStatistics) {
  Slot(0, 2) = 900;
  Active().newBest = 0;
  Session().gradePointSum = 45;
  ComputeSongResults(Game());
  EXPECT_EQ(Slot(0, 2), 1500u);
  EXPECT_EQ(Session().previousBestScore, 900);
  EXPECT_EQ(WriteSongStats(Game()), 1);
  EXPECT_EQ(neighbours_.statsViews.size(), 3u);
}

}  // namespace
}  // namespace game
