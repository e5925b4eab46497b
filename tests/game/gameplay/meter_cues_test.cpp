/*
 * Drives a player's meter by hand through UpdateMeterCues, EndFreeze, FreezeMeter and the scoring
 * resets, then checks the return value, the session fields and the calls left in the recording
 * services. The cues depend on two values: meterShown, the meter as of the last update, and meter,
 * the new one, and an update closes the gap between them. Sounds played once land in the
 * recorder's list of sounds, while the two loops appear as text calls and as instances held in
 * voiceA and voiceB. The session is shared state that the fixture's SetUp makes anew, but the
 * recorder keeps its calls until Clear, so cases that loop inside one test clear it themselves.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/gameplay/rating_value.h"
#include "game/gameplay/rhythm.h"
#include "tests/game/gameplay/recording_services.h"

namespace game {
namespace {

using ::testing::ElementsAre;
using testing::GameplayTest;
using ::testing::IsEmpty;

class MeterCuesTest : public GameplayTest {
 protected:
  PlayerState& Player() { return Session().players[0]; }
  // The meter moves from `from` to `to` in one update.
  int32_t Move(float from, float to) {
    // Both ends are written directly, so the previous meter and any earlier Move have no say in
    // the crossing. The zero time step keeps timed state, such as frozenTime, where it was.
    Player().meterShown = from;
    Player().meter = to;
    return Player().UpdateMeterCues(0.0f);
  }
};

// The clamp is seen in the meter itself after an update: -5 becomes exactly 0, and 3 above
// meterMax becomes exactly meterMax.
TEST_F(MeterCuesTest, TheMeterIsKeptWithinItsRange) {
  const float full = md::Data().meterMax;
  Move(50.0f, -5.0f);
  EXPECT_EQ(Player().meter, 0.0f);
  Move(full, full + 3.0f);
  EXPECT_EQ(Player().meter, full);
}

// Thresholds T1 < T2 < T3; a meter on a threshold is not below it.
TEST_F(MeterCuesTest, CrossingARatingThresholdCuesOnceAndSaysWhichWay) {
  // Index 0 is T1, so t[1] + 1 to t[0] - 1 falls through both T2 and T1 and must still give the
  // single sound 76. The result is 1 for a fall, -1 for a rise and 0 when no threshold lies
  // between the two values.
  const auto& t = md::Data().kRatingThresholds;
  struct Case {
    float from, to;
    int32_t result;
    std::vector<int32_t> sounds;
  } cases[] = {
      {t[1] + 1.0f, t[0] - 1.0f, 1, {76}},  // two thresholds down: one cue
      {t[0] - 1.0f, t[0], -1, {80}},        // onto T1 counts as above it
      {t[2] - 1.0f, t[2] + 1.0f, -1, {80}}, {t[0] + 1.0f, t[1] - 1.0f, 0, {}}, {t[0], t[0], 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.from << " to " << c.to);
    services_.Clear();
    EXPECT_EQ(Move(c.from, c.to), c.result);
    EXPECT_EQ(services_.sounds, c.sounds);
    // The shown meter has to catch up in the same update, or the next one would find the same
    // crossing and cue it again.
    EXPECT_EQ(Player().meterShown, c.to);
  }
}

TEST_F(MeterCuesTest, AFullMeterCuesOnceAndItsLoopFadesUntilTheMeterDrops) {
  const auto& md = md::Data();
  const float full = md.meterMax;
  // Filling the meter plays its cue yet returns 0, since the result reports rating thresholds only
  // and none lies in this last step.
  EXPECT_EQ(Move(full - 1.0f, full), 0);
  EXPECT_THAT(services_.sounds, ElementsAre(77));
  // The 0.5 is the sound volume the fixture puts in the player's save record; it scales the loop's
  // level here and at every fade step below.
  EXPECT_THAT(services_.Starting("SoundEx"),
              ElementsAre(fmt::format("SoundEx 78 {}", 0.5f * md.fullLoopStartLevel)));
  ASSERT_NE(Player().voiceA, nullptr);
  EXPECT_EQ(Player().fullLoopLevel, md.fullLoopStartLevel);

  services_.Clear();
  // The update that starts the loop leaves it at the start level; the fade begins with the next
  // one. It multiplies the level once per call, as the zero time step shows, so it doesn't depend
  // on elapsed time.
  Player().UpdateMeterCues(0.0f);
  EXPECT_TRUE(services_.sounds.empty());
  const float faded = md.fullLoopStartLevel * md.fullLoopFade;
  EXPECT_EQ(Player().fullLoopLevel, faded);
  EXPECT_EQ(Player().voiceA->volume, 0.5f * faded);

  // Paused music holds the level.
  Session().musicPauseReason = 1;
  Player().UpdateMeterCues(0.0f);
  EXPECT_EQ(Player().fullLoopLevel, faded);
  Session().musicPauseReason = 0;

  // A quarter point below full is enough to end the loop. Only the voice is released: voiceA still
  // points to its instance, which is what lets the loop resume through PlayLoop rather than a
  // second PlaySoundEx.
  Move(full, full - 0.25f);
  EXPECT_THAT(services_.Starting("ReleaseVoice"), ElementsAre("ReleaseVoice"));
  EXPECT_EQ(Player().voiceA->voice, nullptr);

  // Back at the top the kept instance plays again.
  services_.Clear();
  Move(full - 0.25f, full);
  EXPECT_THAT(services_.Starting("PlayLoop"), ElementsAre("PlayLoop"));
  EXPECT_THAT(services_.Starting("SoundEx"), IsEmpty());
}

TEST_F(MeterCuesTest, TheLowMeterLoopStartsRestartsAndStops) {
  Session().lowMeterThreshold = 20.0f;
  Session().windDownTime = 0.75f;
  // 25 to 15 passes the session's threshold of 20 on the way down, which starts the loop; the way
  // back up releases its voice and keeps the instance, as with the full-meter loop.
  Move(25.0f, 15.0f);
  EXPECT_THAT(services_.Starting("SoundEx"), ElementsAre("SoundEx 79 0.5"));
  ASSERT_NE(Player().voiceB, nullptr);
  // The pitch is checked after a further update with the meter still low, and equals the session's
  // windDownTime of 0.75.
  Player().UpdateMeterCues(0.0f);
  EXPECT_EQ(Player().voiceB->pitch, 0.75f);
  Move(15.0f, 25.0f);
  EXPECT_EQ(Player().voiceB->voice, nullptr);
  services_.Clear();
  Move(25.0f, 15.0f);
  EXPECT_THAT(services_.Starting("PlayLoop"), ElementsAre("PlayLoop"));
  EXPECT_THAT(services_.Starting("SoundEx"), IsEmpty());
}

TEST_F(MeterCuesTest, TheVariantsThatPlayNoMeterCues) {
  const auto& md = md::Data();
  // In variant 3 the update overrides what Move wrote: the meter ends at meterMax instead of 10,
  // with no result and no sound.
  Session().onePlayerVariant = 3;
  EXPECT_EQ(Move(60.0f, 10.0f), 0);
  EXPECT_EQ(Player().meter, md.meterMax);
  EXPECT_TRUE(services_.sounds.empty());

  // Variant 2 still ends a freeze on time.
  Session().onePlayerVariant = 2;
  Player().meterFrozen = 1;
  // Half a second short of the end, a zero step leaves the time alone, and the 0.5 step then
  // reaches freezeDuration exactly, which already ends the freeze. The recorder isn't cleared in
  // between, so the lone 84 also shows that both earlier moves were silent.
  Player().frozenTime = md.freezeDuration - 0.5f;
  EXPECT_EQ(Move(60.0f, 10.0f), 0);
  EXPECT_EQ(Player().frozenTime, md.freezeDuration - 0.5f);
  Player().UpdateMeterCues(0.5f);
  EXPECT_EQ(Player().meterFrozen, 0);
  EXPECT_THAT(services_.sounds, ElementsAre(84));
}

// EndFreeze pays the larger of the current count and the best count. With counter 3 and best 1 the
// score is 100 + 3 * bonus; with counter 2 and best 5 it is 100 + 5 * bonus. When both are 0
// nothing is paid and no message is posted, but sound 84 plays all the same.
TEST_F(MeterCuesTest, AFreezeEndsWithItsBonusForTheBestRun) {
  const auto& md = md::Data();
  const auto bonus = static_cast<int64_t>(md.clockTuning_freezeBonus);
  struct Case {
    uint32_t counter, best;
    int64_t score;
    bool message;
  } cases[] = {
      {0, 0, 100, false},
      {3, 1, 100 + 3 * bonus, true},
      {2, 5, 100 + 5 * bonus, true},
  };
  for (const Case& c : cases) {
    services_.Clear();
    Session().score = {100, 0};
    Session().freezeCounter[0] = c.counter;
    Session().bestFreezeCount[0] = c.best;
    Player().meterFrozen = 1;
    Player().EndFreeze();
    EXPECT_EQ(Player().meter, md.tuningBlock_postFreezeMeter);
    EXPECT_EQ(Player().meterFrozen, 0);
    EXPECT_EQ(Session().score[0], c.score);
    EXPECT_EQ(services_.Count("Message " + md.kFreezeEndMessage + " 0 0"), c.message ? 1u : 0u);
    EXPECT_THAT(services_.sounds, ElementsAre(84));
  }
}

// A duel with separate scores, each player with runs of their own: a freeze's start, its end and
// the meter's moves touch the frozen player's counters, score and meter, never the other's.
TEST_F(MeterCuesTest, InADuelAFreezeAndTheMeterMoveOnlyTheirOwnPlayer) {
  const auto& md = md::Data();
  const auto bonus = static_cast<int64_t>(md.clockTuning_freezeBonus);
  for (const int32_t who : {0, 1}) {
    SCOPED_TRACE(::testing::Message() << "player " << who);
    // SetUp is run by hand so the second player starts from a fresh session too. It doesn't empty
    // the recorder, hence the Clear after it.
    SetUp();
    services_.Clear();
    SessionSettings& s = Session();
    s.playerCount = 2;
    s.twoPlayerVariant = 0;
    const auto k = static_cast<size_t>(who), other = 1 - k;
    s.score = {100, 200};
    s.freezeCounter = {2, 5};
    s.bestFreezeCount = {1, 4};
    // Copies, because EndFreeze and FreezeMeter change the session's arrays in place and the
    // checks need the values from before.
    const std::array<int64_t, 2> scores = s.score;
    const std::array<uint32_t, 2> counters = s.freezeCounter, bests = s.bestFreezeCount;

    PlayerState& player = s.players[k];
    player.meterFrozen = 1;
    player.EndFreeze();
    EXPECT_EQ(player.meter, md.tuningBlock_postFreezeMeter);
    EXPECT_EQ(s.players[other].meter, 60.0f);
    EXPECT_EQ(s.players[other].meterFrozen, 0);
    // Each player's counter is one above their best, so the best must rise to it: player 0 gets
    // 100 + 2 * bonus, player 1 gets 200 + 5 * bonus.
    EXPECT_EQ(s.bestFreezeCount[k], counters[k]);
    EXPECT_EQ(s.score[k], scores[k] + static_cast<int64_t>(counters[k]) * bonus);
    EXPECT_EQ(s.bestFreezeCount[other], bests[other]);
    EXPECT_EQ(s.score[other], scores[other]);
    EXPECT_EQ(services_.Count(fmt::format("Message {} {} 0", md.kFreezeEndMessage, who)), 1u);

    player.meter = md.meterMax;
    // Starting a freeze zeroes both the running count and the best count of its player, so a later
    // bonus can't draw on runs from the freeze before.
    player.FreezeMeter();
    EXPECT_EQ(player.meterFrozen, 1);
    EXPECT_EQ(s.players[other].meterFrozen, 0);
    EXPECT_EQ(s.freezeCounter[k], 0u);
    EXPECT_EQ(s.bestFreezeCount[k], 0u);
    EXPECT_EQ(s.freezeCounter[other], counters[other]);
    EXPECT_EQ(s.bestFreezeCount[other], bests[other]);

    // The meter calls take the player in the low half of their word.
    player.meter = s.players[other].meter = 50.0f;
    // For player 1 the word is 0x70001: the 7 in the high half must be ignored, or the index would
    // miss the player.
    PlayerState::DecreaseMeter(0x70000u | static_cast<uint32_t>(who), 10.0f);
    EXPECT_EQ(player.meter, 40.0f);
    PlayerState::IncreaseMeter(static_cast<uint32_t>(who), 5.0f);
    EXPECT_EQ(player.meter, 45.0f);
    EXPECT_EQ(s.players[other].meter, 50.0f);
  }
}

// Ten points below the int64_t maximum, a bonus for 0xFFFFFFFF hits must stop at the maximum
// instead of wrapping negative. The bonus is paid although meterFrozen isn't set, so EndFreeze
// leaves it to its callers to know that a freeze is running.
TEST_F(MeterCuesTest, TheFreezeBonusSaturatesTheScore) {
  Session().score = {std::numeric_limits<int64_t>::max() - 10, 0};
  Session().bestFreezeCount[0] = 0xFFFFFFFFu;
  Player().EndFreeze();
  EXPECT_EQ(Session().score[0], std::numeric_limits<int64_t>::max());
}

// The fields get values that differ from their expected ones, so a field the reset skips shows up.
// Not all end at zero: loopPass restarts at 1, winner at -1, windDownTime at 1, and
// musicPitchExponent takes over pitchExponentStart. Of the options, entry 1 survives while entries
// 2 and 3 are cleared. Player 1 is checked because the session has two players.
TEST_F(MeterCuesTest, ResetPlayerScoringStartsASong) {
  SessionSettings& s = Session();
  s.playerCount = 2;
  s.twoPlayerVariant = 0;
  s.score = {5, 6};
  s.lastShellPoints = {3.0f, 4.0f};
  s.gradePointSum = 9;
  s.eventCount = {1, 2};
  s.missCount = {3, 4};
  s.bestStreak = {5, 6};
  s.currentStreak = {7, 8};
  s.hitValueSum = {1.0f, 2.0f};
  s.averagePoints = 2.5f;
  s.bonusHitCount = 3;
  s.previousBestScore = 77;
  s.options = {0, 1, 1, 1};
  s.musicPauseReason = 2;
  s.loopPass = 4;
  s.achievementMask = 0xFF;
  s.flagB = 1;
  s.pitchExponentStart = 0.25f;
  s.pitchStepTimer = 3.0f;
  s.players[1].meterFrozen = 1;
  ResetPlayerScoring(s);
  EXPECT_EQ(s.score, (std::array<int64_t, 2>{0, 0}));
  EXPECT_EQ(s.lastShellPoints, (std::array<float, 2>{0.0f, 0.0f}));
  EXPECT_EQ(s.gradePointSum, 0);
  EXPECT_EQ(s.eventCount, (std::array<int32_t, 2>{0, 0}));
  EXPECT_EQ(s.missCount, (std::array<int32_t, 2>{0, 0}));
  EXPECT_EQ(s.bestStreak, (std::array<int32_t, 2>{0, 0}));
  EXPECT_EQ(s.currentStreak, (std::array<int32_t, 2>{0, 0}));
  EXPECT_EQ(s.hitValueSum, (std::array<float, 2>{0.0f, 0.0f}));
  EXPECT_EQ(s.averagePoints, 0.0f);
  EXPECT_EQ(s.bonusHitCount, 0);
  EXPECT_EQ(s.previousBestScore, 0);
  EXPECT_EQ(s.options, (std::array<uint8_t, 4>{0, 1, 0, 0}));
  EXPECT_EQ(s.winner, -1);
  EXPECT_EQ(s.musicPauseReason, 0);
  EXPECT_EQ(s.at176, 0.5f);
  EXPECT_EQ(s.angleDivisor, 15);
  EXPECT_EQ(s.loopPass, 1);
  EXPECT_EQ(s.achievementMask, 0u);
  EXPECT_EQ(s.flagA, 1);
  EXPECT_EQ(s.pitchStepTimer, 0.0f);
  EXPECT_EQ(s.musicPitchExponent, 0.25f);
  EXPECT_EQ(s.windDownTime, 1.0f);
  EXPECT_EQ(s.players[1].meterFrozen, 0);
  EXPECT_EQ(s.players[1].meter, md::Data().tuningBlock_startMeterTable[0]);
}

TEST_F(MeterCuesTest, ScoresResetAsThePlayersShareThem) {
  SessionSettings& s = Session();
  s.score = {5, 6};
  s.playerCount = 2;
  s.twoPlayerVariant = 2;  // shared: player 1's entry is not in use
  s.ResetScores();
  EXPECT_EQ(s.score, (std::array<int64_t, 2>{0, 6}));
}

TEST_F(MeterCuesTest, RatingsFollowTheMeterOrTheFreeze) {
  const auto& md = md::Data();
  const auto& t = md.kRatingThresholds;
  // A player outside the session suffices, as the rating is read from the player passed in.
  PlayerState player;
  struct Case {
    float meter;
    float rating;
  } cases[] = {
      {0.0f, 1.0f},           {std::nextafter(t[0], 0.0f), 1.0f},
      {t[0], md.kRatings[0]}, {t[1], md.kRatings[1]},
      {t[2], md.kRatings[2]}, {std::numeric_limits<float>::quiet_NaN(), md.kRatings[2]},
  };
  // nextafter gives the largest float below T1, which still rates 1, while T1 itself earns the
  // first table rating. NaN compares false with everything, so it counts as below no threshold and
  // gets the last rating.
  for (const Case& c : cases) {
    player.meter = c.meter;
    EXPECT_EQ(GetRatingValue(player), c.rating) << c.meter;
  }
  // The meter still holds the NaN of the last case; a frozen meter's rating ignores it.
  player.meterFrozen = 1;
  EXPECT_EQ(GetRatingValue(player), md.kFrozenRating);
}

}  // namespace
}  // namespace game
