/*
 * Tests how a chart cue becomes an event, and how that event launches a shell, judges presses and
 * pays out the result. Make puts the event on a timeline; Update launches and prompts by time,
 * JudgePress marks a shell as hit when a press fits its window and lane, and ResolveShell runs the
 * hit or the miss trigger, whose actions move the score, meter, streaks, camera and sounds.
 * Results are read from the session and game state and from services that record the calls made to
 * them. That state carries over between calls, so a test clears the recorder or runs SetUp again
 * where it needs a fresh start.
 */
#include "game/gameplay/chart_events.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>

#include "game/gameplay/rating_value.h"
#include "tests/game/gameplay/recording_services.h"

namespace game {
namespace {

using ::testing::ElementsAre;
using testing::GameplayTest;
using ::testing::IsEmpty;

// Hit time shared by the events here. With the cue's flight time of 2.0 the launch falls at 8.0,
// and the standard window runs from 9.9 to 10.1.
constexpr float kHit = 10.0f;

class ChartEventsTest : public GameplayTest {
 protected:
  // Returns null for a kind outside 2 to 18, so a test that dereferences the result at once must
  // pass a kind in that range.
  ChartEvent* Make(int32_t kind, int32_t lane = 2, int32_t flags = 0, int32_t camera = -1,
                   int32_t player = 0) {
    ChartCue cue;
    cue.launchPoint = {1.0f, 0.0f, 2.0f};
    cue.burstPoint = {3.0f, 40.0f, 5.0f};
    cue.flightTime = 2.0f;
    cue.hitTime = kHit;
    cue.flags = flags;
    cue.kind = kind;
    cue.laneCode = lane;
    cue.secondLaneCode = 9;
    cue.player = player;
    cue.cameraDistance = camera;
    return CreateChartEvent(timeline_, cue);
  }
  // Builds a shell in flight that matches the event's lane code and mask. The remaining time
  // starts at 1.0, so a hit, which sets it to 0.0, can be told from a press that did nothing. The
  // record points back at the event, which therefore has to outlive it.
  ShellRecord Shell(const ChartEvent& event) {
    ShellRecord shell;
    shell.motionKind = 0;
    shell.lane = static_cast<uint8_t>(event.laneCode);
    shell.laneMask = static_cast<uint8_t>(event.laneMask);
    shell.hitState = kShellInFlight;
    shell.remaining = 1.0f;
    shell.chartEvent = const_cast<ChartEvent*>(&event);
    return shell;
  }
  // Reduces a trigger to the kinds of its actions in running order, so one matcher can check both
  // the content and the order.
  static std::vector<int32_t> Kinds(const ChartTrigger& trigger) {
    std::vector<int32_t> kinds;
    for (const auto& action : trigger.actions) kinds.push_back(action->Kind());
    return kinds;
  }

  // Tests hold references from Make while they make further events, so adding an event must not
  // move the earlier ones.
  PlayTimeline timeline_;
};

TEST_F(ChartEventsTest, OnlyFireworkKinds2To18MakeEvents) {
  // 1 and 19 are the nearest kinds outside the accepted range; 2 and 18 below are its two ends.
  for (int32_t kind : {-1, 0, 1, 19, 1000, -5}) EXPECT_EQ(Make(kind), nullptr) << kind;
  EXPECT_TRUE(timeline_.events.empty());
  EXPECT_NE(Make(2), nullptr);
  EXPECT_NE(Make(18), nullptr);
  ASSERT_EQ(timeline_.events.size(), 2u);
}

TEST_F(ChartEventsTest, AnEventTakesItsCueAndTheStandardTriggers) {
  ChartEventSerial() = 7;
  ChartEvent& e = *Make(5, 4, 1 | 4 | 8, 30, 1);
  EXPECT_EQ(e.serial, 7);
  EXPECT_EQ(e.launchTime, kHit - 2.0f);
  EXPECT_EQ(e.hitTime, kHit);
  // The mask is 1 shifted left by half the lane code: code 4 gives 0x4, and code 6 in the update
  // test gives 0x8.
  EXPECT_EQ(e.laneMask, 0x4u);
  EXPECT_EQ(e.bonusFlag, 1);
  EXPECT_EQ(e.playerIndex, 1);
  EXPECT_EQ(e.pressGateTime, 1.0f);
  EXPECT_EQ(e.launchSerial, -1);
  EXPECT_EQ(e.burstPoint, (Vector3{3.0f, 40.0f, 5.0f}));
  ASSERT_EQ(e.triggers.size(), 3u);
  EXPECT_EQ(e.triggers[0]->Kind(), kTriggerShellState);
  EXPECT_EQ(e.triggers[1]->Kind(), kTriggerWindow);
  EXPECT_EQ(e.triggers[2]->Kind(), kTriggerShellState);
  // The order matters to the tests as well: entry 5 of both this list and the miss list is kind 8,
  // the view distance action, and the casts below and in the next test rely on that position.
  EXPECT_THAT(Kinds(*e.triggers[0]), ElementsAre(0, 3, 4, 6, 7, 8, 7, 9));
  EXPECT_THAT(Kinds(*e.triggers[1]), ElementsAre(1));
  EXPECT_THAT(Kinds(*e.triggers[2]), ElementsAre(0, 4, 5, 6, 7, 8));
  const auto& window = static_cast<const WindowTrigger&>(*e.triggers[1]);
  EXPECT_EQ(window.start, kHit - 0.1f);
  EXPECT_EQ(window.end, kHit + 0.1f);
  const auto& firework = static_cast<const FireworkAction&>(*e.triggers[0]->actions[0]);
  EXPECT_EQ(firework.fireworkKind, 5);
  EXPECT_EQ(firework.secondLaneCode, 9);
  EXPECT_EQ(firework.bonus, 1);
  const auto& miss = static_cast<const FireworkAction&>(*e.triggers[2]->actions[0]);
  // A miss shows kind 19 instead of the cue's own kind 5. Kind 19 lies outside the range a cue may
  // ask for.
  EXPECT_EQ(miss.fireworkKind, 19);
  EXPECT_EQ(static_cast<const ViewDistanceAction&>(*e.triggers[2]->actions[5]).distance, 30.0f);
}

TEST_F(ChartEventsTest, TheTrackDistanceMarksTheHitAndIsLiteralForTheMiss) {
  ChartEvent& e = *Make(3, 0, 0, -2);
  // One cue value of -2 is stored in two ways: the hit trigger gets the marker from the module
  // data, while the miss trigger keeps -2 as a plain distance.
  EXPECT_EQ(static_cast<const ViewDistanceAction&>(*e.triggers[0]->actions[5]).distance,
            md::Data().kComputeMarker);
  EXPECT_EQ(static_cast<const ViewDistanceAction&>(*e.triggers[2]->actions[5]).distance, -2.0f);
}

TEST_F(ChartEventsTest, AlwaysOpenPlayOpensEveryWindowAndMissesOnlyBurst) {
  // The variant has to be set before Make, because the window's limits and the list of miss
  // actions are settled when the event is built.
  Session().onePlayerVariant = 3;
  ChartEvent& e = *Make(3);
  const auto& window = static_cast<const WindowTrigger&>(*e.triggers[1]);
  EXPECT_EQ(window.start, 0.0f);
  EXPECT_EQ(window.end, md::Data().kOpenWindowEnd);
  EXPECT_THAT(Kinds(*e.triggers[2]), ElementsAre(0));
  EXPECT_EQ(static_cast<const FireworkAction&>(*e.triggers[2]->actions[0]).fireworkKind, 20);
}

TEST_F(ChartEventsTest, TheBonusByteNeedsTheSongBitClearAndVariant0) {
  EXPECT_EQ(static_cast<const FireworkAction&>(*Make(3, 0, 1)->triggers[0]->actions[0]).bonus, 1);
  // The bonus is already in the firework action when Make returns, so the song bit must be set
  // before the second event is made.
  services_.songBit = true;
  EXPECT_EQ(static_cast<const FireworkAction&>(*Make(3, 0, 1)->triggers[0]->actions[0]).bonus, 0);
}

TEST_F(ChartEventsTest, UpdatePromptsAfterTheHitTimeAndLaunchesAfterTheLaunchTime) {
  const auto& md = md::Data();
  ChartEvent& e = *Make(3, 6);
  e.Update(0, kHit - 2.0f);  // equal to the launch time: not yet
  EXPECT_TRUE(services_.launches.empty());
  e.Update(0, kHit - 1.0f);
  ASSERT_EQ(services_.launches.size(), 1u);
  // The life is the flight time plus half the window, 2.1 in all. Counted from the launch time
  // 8.0, that reaches the window's end at 10.1.
  EXPECT_EQ(services_.launches[0].life, 2.0f + 0.1f);
  EXPECT_EQ(services_.launches[0].laneMask, 0x8u);
  EXPECT_EQ(e.launchSerial, 0);
  EXPECT_THAT(services_.Starting("Message"), IsEmpty());
  e.Update(0, kHit + 0.5f);
  // A second update after the hit time must add neither a launch nor a prompt: both happen once
  // until Rearm is called.
  e.Update(0, kHit + 1.0f);
  EXPECT_EQ(services_.launches.size(), 1u);
  // The recorded text holds the message, the player and the value. Lane code 6 is the fourth lane,
  // so it takes message 3 and value 0.
  EXPECT_THAT(services_.Starting("Message"),
              ElementsAre("Message " + md.kLanePromptMessages[3] + " 0 0",
                          "Message " + md.kLaneValueMessage + " 0 0"));
  // Re-armed after both times: both in the same update.
  e.Rearm();
  services_.Clear();
  e.Update(0, kHit + 2.0f);
  EXPECT_EQ(services_.launches.size(), 1u);
  EXPECT_EQ(services_.Count("Message"), 2u);
  // Another section: nothing.
  e.Rearm();
  services_.Clear();
  e.Update(1, kHit + 2.0f);
  EXPECT_TRUE(services_.calls.empty());
}

TEST_F(ChartEventsTest, EachLanePromptsItsOwnMessageAndValue) {
  const auto& md = md::Data();
  struct Case {
    int32_t lane;
    size_t message;
    int value;
  } cases[] = {{0, 0, 3}, {2, 1, 2}, {4, 2, 1}, {6, 3, 0}};
  // The message index is half the lane code and the value is 3 minus that index, so lane 2 gives
  // message 1 and value 2.
  for (const Case& c : cases) {
    services_.Clear();
    Make(3, c.lane, 0, -1, 1)->Update(0, kHit + 1.0f);
    // The same update also launches the shell, since the launch time has passed too; picking out
    // the messages keeps this check to the prompts.
    EXPECT_THAT(services_.Starting("Message"),
                ElementsAre("Message " + md.kLanePromptMessages[c.message] + " 1 0",
                            fmt::format("Message {} 1 {}", md.kLaneValueMessage, c.value)));
  }
  // An unrecognised lane prompts nothing but still counts as prompted.
  services_.Clear();
  ChartEvent& odd = *Make(3, -1);
  odd.Update(0, kHit + 1.0f);
  EXPECT_THAT(services_.Starting("Message"), IsEmpty());
  EXPECT_EQ(odd.prompted, 1);
}

TEST_F(ChartEventsTest, ABonusShellIsSpecialOnlyAboveTheAveragePoints) {
  const auto& md = md::Data();
  ChartEvent& e = *Make(3, 0, 1);
  // The comparison is strict: one point above the threshold makes the shell special, and a value
  // equal to it does not. The average is read at launch, so changing it between Rearm and Update
  // is enough.
  Session().averagePoints = md.tuningBlock_specialShellThreshold + 1.0f;
  e.Update(0, kHit - 1.0f);
  ASSERT_EQ(services_.launches.size(), 1u);
  EXPECT_EQ(services_.launches[0].special, 1);
  e.Rearm();
  Session().averagePoints = md.tuningBlock_specialShellThreshold;
  e.Update(0, kHit - 1.0f);
  EXPECT_EQ(services_.launches[1].special, 0);
  // A bonus flag other than 0 and 1 launches nothing.
  e.Rearm();
  e.bonusFlag = 7;
  e.Update(0, kHit - 1.0f);
  // The two launches from before are still in the recorder, so a size of 2 means that no third one
  // was made.
  EXPECT_EQ(services_.launches.size(), 2u);
}

TEST_F(ChartEventsTest, APressInsideTheWindowHitsTheShell) {
  struct Case {
    float time;
    bool hit;
  } cases[] = {
      {kHit - 0.1f, true},                         // the start is inside
      {kHit, true},         {kHit + 0.1f, false},  // the end is outside
      {kHit - 0.2f, false}, {std::numeric_limits<float>::quiet_NaN(), false},
  };
  // One event serves every case, while the shell and the press mask are renewed inside the loop,
  // because a hit changes both of them.
  ChartEvent& e = *Make(3, 2);
  for (const Case& c : cases) {
    ShellRecord shell = Shell(e);
    // The extra bit 0x1 is another lane's press. A hit must take away its own bit alone, turning
    // 0x3 into 0x1, and a press that fails must leave both bits in place.
    timeline_.pressMasks[0] = 0x2 | 0x1;
    e.JudgePress(0x2, shell, c.time);
    EXPECT_EQ(shell.hitState == kShellHit, c.hit) << c.time;
    EXPECT_EQ(shell.remaining, c.hit ? 0.0f : 1.0f);
    EXPECT_EQ(timeline_.pressMasks[0], c.hit ? 0x1u : 0x3u);
  }
}

TEST_F(ChartEventsTest, TheShellsLaneMaskDecidesWhichPressesCount) {
  ChartEvent& e = *Make(3, 2);
  // A press counts when it shares a bit with the shell's mask. Mask 15 takes a press from any
  // lane, even 0x1, which is not the bit of this event's lane; mask 0 shares no bit with any
  // press.
  struct Case {
    uint8_t shellMask;
    uint32_t press;
    bool hit;
  } cases[] = {{0x2, 0x2, true}, {0x2, 0x4, false}, {15, 0x1, true}, {0, 0xF, false}};
  for (const Case& c : cases) {
    ShellRecord shell = Shell(e);
    shell.laneMask = c.shellMask;
    e.JudgePress(c.press, shell, kHit);
    EXPECT_EQ(shell.hitState == kShellHit, c.hit) << int{c.shellMask} << " " << c.press;
  }
  // A shell of another lane code is not this filter's.
  ShellRecord other = Shell(e);
  // The mask copied from the event still shares a bit with the press 0xF, so it is the lane code
  // that keeps this shell in flight.
  other.lane = 4;
  e.JudgePress(0xF, other, kHit);
  EXPECT_EQ(other.hitState, kShellInFlight);
}

TEST_F(ChartEventsTest, OnePressHitsBothOverlappingShellsOfItsLane) {
  ChartEvent& a = *Make(3, 2);
  ChartEvent& b = *Make(3, 2);
  // The lane filter is the window trigger's one action. Without it the window is still there, but
  // nothing in it can mark a shell as hit.
  b.triggers[1]->actions.clear();
  // Gives the first event a longer window, up to 10.5, so the two windows differ but both contain
  // the press at 10.05.
  static_cast<WindowTrigger&>(*a.triggers[1]).end = kHit + 0.5f;
  ChartEvent& c = *Make(4, 2);
  ShellRecord sa = Shell(a), sc = Shell(c);
  timeline_.pressMasks[0] = 0x2;
  a.JudgePress(0x2, sa, kHit + 0.05f);
  // The first hit has already cleared the bit in pressMasks, yet this shell is hit as well,
  // because the press is judged from the argument and not from the stored mask.
  c.JudgePress(0x2, sc, kHit + 0.05f);
  EXPECT_EQ(sa.hitState, kShellHit);
  EXPECT_EQ(sc.hitState, kShellHit);
  EXPECT_EQ(timeline_.pressMasks[0], 0u);
  // Without a lane filter the shell cannot be hit.
  ShellRecord sb = Shell(b);
  b.JudgePress(0x2, sb, kHit);
  EXPECT_EQ(sb.hitState, kShellInFlight);
}

// Speed-up play inside the loop: a window over the loop end also takes presses one loop earlier.
TEST_F(ChartEventsTest, AWindowOverTheLoopEndTakesPressesAfterTheWrap) {
  Session().flagB = 1;
  services_.insideLoop = true;
  services_.loopStart = 2.0f;
  // The loop runs from 2.0 to 9.95, while the window runs from 9.9 to 10.1. The last part of the
  // window is therefore reached only after the clock has jumped back.
  services_.loopLength = 8.0f - 0.05f;  // the loop ends inside the window
  ChartEvent& e = *Make(3, 2);
  ShellRecord shell = Shell(e);
  // 10.0 - 7.95 = 2.05, the time the clock shows after the wrap when the hit time comes round.
  const float wrapped = kHit - services_.loopLength;
  e.JudgePress(0x2, shell, wrapped);
  EXPECT_EQ(shell.hitState, kShellHit);
  // Outside the loop the press is just early.
  services_.insideLoop = false;
  ShellRecord late = Shell(e);
  e.JudgePress(0x2, late, wrapped);
  EXPECT_EQ(late.hitState, kShellInFlight);
}

// Resolves shells against a clock history that the test writes itself. The newest time comes first
// and is not part of the interval judged: Clock(9.99, 10.01) also stores 10.03, but the accuracy
// comes from 9.99 to 10.01.
class ResolveTest : public ChartEventsTest {
 protected:
  // The clock history's last interval [from, to].
  void Clock(float from, float to) { PlayClock() = TimelineClock{to + 0.02f, to, from}; }
  // Sets the hit state directly instead of going through JudgePress, so a hit can be resolved at
  // times when no press would have been accepted. Each call uses a new shell, which lets one event
  // be resolved repeatedly.
  float Resolve(ChartEvent& e, bool hit) {
    ShellRecord shell = Shell(e);
    if (hit) shell.hitState = kShellHit;
    e.ResolveShell(shell);
    return LastAccuracy(e.playerIndex);
  }
};

TEST_F(ResolveTest, AccuracyFallsFromTheHitIntervalToTheHalfWidth) {
  ChartEvent& e = *Make(3, 2);
  // An interval that contains the hit time scores 1.0. Otherwise the score falls with the
  // distance, measured in half windows of 0.1: the interval from 10.05 to 10.07 starts 0.05 late,
  // giving 1 - 0.05 / 0.1 = 0.5.
  struct Case {
    float from, to, accuracy;
  } cases[] = {
      {kHit - 0.01f, kHit + 0.01f, 1.0f},
      {kHit + 0.05f, kHit + 0.07f, 0.5f},
      {kHit - 0.12f, kHit - 0.1f, 0.0f},
      {kHit + 0.1f, kHit + 0.12f, 0.0f},
      {kHit + 0.2f, kHit + 0.22f, 0.0f},  // far, above the low limit: 0.0
      // Far below the low limit: measured one loop (20 s) earlier.
      {kHit - 20.0f + 0.04f, kHit - 20.0f + 0.06f, 0.4f},
  };
  // Needed by the last case, where the hit time is moved one loop back to -10.0. The interval ends
  // at -9.94, which is 0.06 later, giving 1 - 0.06 / 0.1 = 0.4; here the interval's end decides,
  // not its nearer start.
  services_.loopLength = 20.0f;
  for (const Case& c : cases) {
    Clock(c.from, c.to);
    EXPECT_NEAR(Resolve(e, true), c.accuracy, 1e-4f) << c.from;
  }
  // Under this variant the distance no longer matters: an interval starting half a second late
  // still scores 1.0.
  Session().onePlayerVariant = 3;
  Clock(kHit + 0.5f, kHit + 0.6f);
  EXPECT_EQ(Resolve(e, true), 1.0f);
}

// A window the header should never have given (0, negative, not finite) judges nothing as
// accurate: no NaN or value outside [0, 1] reaches the counters, and no press counts as perfect.
TEST_F(ResolveTest, AWindowThatIsNotAPositiveNumberJudgesNothingAccurate) {
  services_.loopLength = 20.0f;
  for (const float window :
       {0.0f, -0.2f, std::numeric_limits<float>::quiet_NaN(),
        std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()}) {
    SCOPED_TRACE(window);
    // The counters belong to the session, so SetUp runs again for each window to keep one case
    // from hiding or adding to another.
    SetUp();
    // Set before Make, so the event is built with the same window size it is later judged with.
    CurrentChartTuning().windowSize = window;
    ChartEvent& e = *Make(3, 2);
    Clock(kHit + 0.2f, kHit + 0.22f);
    // NaN compares unequal to everything, so this check rejects a NaN accuracy as well as a wrong
    // number.
    EXPECT_EQ(Resolve(e, false), 0.0f);
    // This interval contains the hit time and would score 1.0 with a normal window, so the size
    // has to be rejected before that shortcut applies.
    Clock(kHit - 0.01f, kHit + 0.01f);
    EXPECT_EQ(Resolve(e, true), 0.0f);
    const SessionSettings& s = Session();
    EXPECT_EQ(s.bonusHitCount, 0) << "judged as a perfect hit";
    EXPECT_EQ(s.hitValueSum[0], 0.0f);
  }
}

TEST_F(ResolveTest, AHitRunsTheHitTriggerAndAMissTheMissTrigger) {
  const auto& md = md::Data();
  ChartEvent& e = *Make(3, 2);
  Clock(kHit - 0.01f, kHit + 0.01f);
  Resolve(e, true);
  SessionSettings& s = Session();
  EXPECT_THAT(services_.Starting("Spawn"), ElementsAre("Spawn 3 player 0 entry false accuracy 1"));
  EXPECT_EQ(s.GetPlayerWord(0), 5.0f);
  EXPECT_EQ(s.currentStreak[0], 1);
  EXPECT_EQ(s.bestStreak[0], 1);
  EXPECT_EQ(s.gradePointSum, 5);
  EXPECT_EQ(s.eventCount[0], 1);
  EXPECT_EQ(s.hitValueSum[0], 1.0f);
  EXPECT_EQ(s.bonusHitCount, 1);
  EXPECT_EQ(s.averagePoints, 5.0f);
  EXPECT_EQ(s.players[0].meter, 60.0f + md.clockTuning_meterGain);
  EXPECT_EQ(
      services_.Count("Message " + md.kPointsMessage + " 0 " + fmt::format("{}", md.kPerfectValue)),
      1u);
  // Ratings 2 + 2 at meter 60: the multiplier 4 times the full score.
  const int64_t points = static_cast<int64_t>(md.clockTuning_scoreScale);
  EXPECT_EQ(s.score[0], 4 * points);

  // Drops the hit's records, so the spawns and sounds below come from the miss alone. The session
  // is kept on purpose: the miss has to build on the hit's numbers.
  services_.Clear();
  Clock(kHit + 0.2f, kHit + 0.22f);  // a miss resolves at the end of its window
  Resolve(e, false);
  EXPECT_THAT(services_.Starting("Spawn"), ElementsAre("Spawn 19 player 0 entry false accuracy 0"));
  EXPECT_EQ(s.missCount[0], 1);
  EXPECT_EQ(s.currentStreak[0], 0);
  EXPECT_EQ(s.bestStreak[0], 1);
  EXPECT_EQ(s.eventCount[0], 2);
  // The average covers both events: 5 points and 0 points over 2 events give 2.5.
  EXPECT_EQ(s.averagePoints, 2.5f);
  EXPECT_EQ(Game().heldEventValue, 1);
  EXPECT_EQ(Game().heldEventTime, md.kMissEffectTime);
  EXPECT_EQ(s.players[0].meter, 60.0f + md.clockTuning_meterGain - md.clockTuning_penalties[0]);
  EXPECT_THAT(services_.sounds, ElementsAre(20));
}

// A duel with separate scores: a shell of one player moves that player's numbers only, for
// either player, frozen or not.
TEST_F(ResolveTest, InADuelAShellMovesOnlyItsOwnPlayersNumbers) {
  const auto& md = md::Data();
  // Runs all four pairings of player and freeze, each from a new SetUp, so an index fixed at 0 or
  // 1 would show up in one of them.
  for (const int32_t who : {0, 1}) {
    for (const bool frozen : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "player " << who << (frozen ? ", frozen" : ""));
      SetUp();
      services_.Clear();
      SessionSettings& s = Session();
      s.playerCount = 2;
      s.twoPlayerVariant = 0;
      const auto k = static_cast<size_t>(who), other = 1 - k;
      s.players[k].meterFrozen = frozen ? 1 : 0;
      const float late = md.tuningBlock_freezeMissThreshold + 1.0f;  // late in its freeze
      s.players[k].frozenTime = late;
      LastAccuracy(static_cast<int32_t>(other)) = 0.25f;
      // The other player's numbers, each with a value of its own.
      const auto numbers = [&s](size_t i) {
        // The tuple holds copies, not references, so the value taken before the shells are
        // resolved stays as it was and can be compared afterwards.
        return std::tuple{s.eventCount[i],    s.missCount[i],         s.bestStreak[i],
                          s.currentStreak[i], s.hitValueSum[i],       s.lastShellPoints[i],
                          s.score[i],         s.freezeCounter[i],     s.bestFreezeCount[i],
                          s.players[i].meter, s.players[i].frozenTime};
      };
      s.eventCount[other] = 7;
      s.missCount[other] = 3;
      s.bestStreak[other] = 4;
      s.currentStreak[other] = 2;
      s.hitValueSum[other] = 2.5f;
      s.lastShellPoints[other] = 1.0f;
      s.score[other] = 1234;
      s.freezeCounter[other] = 6;
      s.bestFreezeCount[other] = 5;
      s.players[other].frozenTime = 0.5f;
      const auto before = numbers(other);
      ChartEvent& e = *Make(3, 2, 0, -1, who);
      Clock(kHit - 0.01f, kHit + 0.01f);
      Resolve(e, true);
      EXPECT_EQ(services_.Count(
                    fmt::format("Message {} {} {}", md.kPointsMessage, who, md.kPerfectValue)),
                1u);
      EXPECT_EQ(LastAccuracy(who), 1.0f);
      EXPECT_EQ(s.lastShellPoints[k], 5.0f);
      EXPECT_EQ(s.currentStreak[k], 1);
      EXPECT_EQ(s.freezeCounter[k], frozen ? 1u : 0u);
      // A frozen player's hit asks for a reward for that player.
      EXPECT_EQ(services_.Count(fmt::format("Pick {} 0", who)), frozen ? 1u : 0u);
      EXPECT_EQ(services_.Count(fmt::format("Pick {} 0", other)), 0u);
      if (!frozen) {
        EXPECT_EQ(s.players[k].meter, 60.0f + md.clockTuning_meterGain);
      }
      Clock(kHit + 0.2f, kHit + 0.22f);
      Resolve(e, false);
      // During a freeze a hit looks for a catalogue entry instead of spawning kind 3, so this list
      // of spawns holds only outside a freeze.
      if (!frozen) {
        EXPECT_THAT(services_.Starting("Spawn"),
                    ElementsAre(fmt::format("Spawn 3 player {} entry false accuracy 1", who),
                                fmt::format("Spawn 19 player {} entry false accuracy 0", who)));
      }

      EXPECT_EQ(s.eventCount[k], 2);
      EXPECT_EQ(s.missCount[k], 1);
      EXPECT_EQ(s.bestStreak[k], 1);
      EXPECT_EQ(s.currentStreak[k], 0);
      EXPECT_EQ(s.hitValueSum[k], 1.0f);
      EXPECT_GT(s.score[k], 0);
      // The counter goes 0, 1, 0 in a freeze: the hit raises it and the miss resets it, while the
      // best count keeps the 1.
      EXPECT_EQ(s.bestFreezeCount[k], frozen ? 1u : 0u);
      EXPECT_EQ(s.freezeCounter[k], 0u);
      if (frozen) {
        EXPECT_EQ(s.players[k].meter, 60.0f);
        EXPECT_GT(s.players[k].frozenTime, late);
      } else {
        EXPECT_EQ(s.players[k].meter,
                  60.0f + md.clockTuning_meterGain - md.clockTuning_penalties[0]);
      }
      EXPECT_EQ(LastAccuracy(who), 0.0f);

      EXPECT_EQ(numbers(other), before) << "the other player's numbers moved";
      // The last accuracy is not part of the tuple, so it needs a check of its own.
      EXPECT_EQ(LastAccuracy(static_cast<int32_t>(other)), 0.25f);
    }
  }
}

// A hit's points by its accuracy's tier: five, three or one times the shell's base points.
TEST_F(ResolveTest, AHitsPointsFollowItsAccuracysTier) {
  const struct {
    float accuracy;
    float points;
  } cases[] = {{1.0f, 5.0f}, {0.8f, 5.0f}, {0.5f, 3.0f}, {0.2f, 1.0f}};
  int32_t sum = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.accuracy);
    ChartEvent& e = *Make(3, 2);
    // The press came this far after the hit time, in half windows of 0.1 s.
    const float late = (1.0f - c.accuracy) * 0.1f;
    Clock(kHit + late, kHit + late + 0.02f);
    EXPECT_NEAR(Resolve(e, true), c.accuracy, 1e-4f);
    EXPECT_EQ(Session().GetPlayerWord(0), c.points);
    // The session is not reset between cases, so the sum grows 5, 10, 13, 14, while the player's
    // word above holds the latest hit's points only.
    sum += static_cast<int32_t>(c.points);
    EXPECT_EQ(Session().gradePointSum, sum);
  }
}

TEST_F(ResolveTest, StatisticsWaitForPlayAndTheScoreForItsVariant) {
  ChartEvent& e = *Make(3, 2);
  Clock(kHit - 0.01f, kHit + 0.01f);
  Session().playState = 0;
  Resolve(e, true);
  EXPECT_EQ(Session().eventCount[0], 0);
  EXPECT_NE(Session().score[0], 0);
  Session().score = {};
  // The play state is still 0, which did not stop the score a moment ago, so the score of 0 below
  // is due to the variant.
  Session().onePlayerVariant = 2;
  Resolve(e, true);
  EXPECT_EQ(Session().score[0], 0);
}

TEST_F(ResolveTest, AFrozenMeterTurnsHitsIntoBonusFireworks) {
  // Its address serves as a non-null catalogue entry, which makes the recorder report entry true.
  // Nothing may read through the pointer, since no real table is behind it.
  int entry = 0;
  ChartEvent& e = *Make(3, 2);
  Clock(kHit - 0.01f, kHit + 0.01f);
  Session().players[0].meterFrozen = 1;
  Resolve(e, true);
  EXPECT_THAT(services_.Starting("Spawn"), IsEmpty());  // no entry found
  EXPECT_EQ(Session().players[0].meter, 60.0f);         // the meter holds
  EXPECT_EQ(Session().freezeCounter[0], 1u);
  services_.Clear();
  services_.catalogueEntry = reinterpret_cast<ParameterTable*>(&entry);
  Resolve(e, true);
  EXPECT_THAT(services_.Starting("Spawn"), ElementsAre("Spawn 18 player 0 entry true accuracy 1"));
  EXPECT_THAT(services_.sounds, ::testing::Not(::testing::Contains(21)));
}

TEST_F(ResolveTest, TheBonusSwitchAddsTheBonusFireworkBesideTheRowsOwn) {
  int entry = 0;
  services_.catalogueEntry = reinterpret_cast<ParameterTable*>(&entry);
  ChartEvent& e = *Make(5, 2, 1);
  Clock(kHit - 0.01f, kHit + 0.01f);
  Resolve(e, true);
  // The bonus flag is set and a catalogue entry is available, yet with the switch off just the
  // cue's own kind 5 appears.
  EXPECT_THAT(services_.Starting("Spawn"), ElementsAre("Spawn 5 player 0 entry false accuracy 1"));
  // The switch is module data; the fixture loads the synthetic values again for every test.
  const_cast<md::ModuleData&>(md::Data()).tuningBlock_bonusSwitch = 1;
  services_.Clear();
  Resolve(e, true);
  EXPECT_THAT(services_.Starting("Spawn"), ElementsAre("Spawn 18 player 0 entry true accuracy 1",
                                                       "Spawn 5 player 0 entry false accuracy 1"));
  // The bonus firework runs before the row's own actions, so its sound comes first, as its spawn
  // does.
  EXPECT_EQ(services_.sounds.front(), 81);
  EXPECT_EQ(Session().options[2], 1);
  EXPECT_EQ(services_.Count("Pick 0 1"), 1u);
}

TEST_F(ResolveTest, FlashAndViewDistanceMoveThePlayCamera) {
  ChartEvent& e = *Make(3, 2, 8, 25);
  Clock(kHit - 0.01f, kHit + 0.01f);
  Game().viewRecords[0].world = Matrix::Identity();
  ShellRecord shell = Shell(e);
  shell.hitState = kShellHit;
  e.ResolveShell(shell);
  // A positive cue distance reaches the zoom target unchanged, unlike the -2 of the earlier test,
  // which a hit stores as a marker.
  EXPECT_EQ(Game().zoomTarget, 25.0f);
  EXPECT_EQ(Game().viewRecords[0].shakeStrength, 1.0f);  // at the eye: full strength
  EXPECT_EQ(Game().viewRecords[0].shakeTimer, 0.0f);
}

// Meter penalties: below the low-meter line the gentler table; a zero-accuracy hit costs like a
// miss.
TEST_F(ResolveTest, TheMeterAnswersByAccuracyAndLine) {
  const auto& md = md::Data();
  PlayerState& p = Session().players[0];
  p.meter = 60.0f;
  ApplyMeterResult(1, 0, 0.0f);
  EXPECT_EQ(p.meter, 60.0f - md.clockTuning_penalties[0]);
  // One below the line where the gentler penalties start. The meter is set again before each call
  // because each call changes it in place.
  p.meter = md.kPointsScale - 1.0f;
  // The first argument 0 means a miss, so the accuracy of 1.0 earns nothing and the meter still
  // falls.
  ApplyMeterResult(0, 0, 1.0f);
  EXPECT_EQ(p.meter, md.kPointsScale - 1.0f - md.clockTuning_lowMeterPenalties[0]);
  p.meter = 60.0f;
  ApplyMeterResult(1, 0, -3.0f);  // raised to 0.0: a miss
  EXPECT_EQ(p.meter, 60.0f - md.clockTuning_penalties[0]);
}

// Calls PlaySoundCueAction directly, with no event or shell, so the player and the accuracy are
// given by hand.
class HitCuesTest : public ChartEventsTest {};

TEST_F(HitCuesTest, ChimeSetsClimbThroughTheirFourSounds) {
  const auto& md = md::Data();
  SoundCueAction chime;
  chime.mode = kCueChime;
  // A kind outside 2 to 18 adds no burst sound, which leaves the chime alone to be checked.
  chime.fireworkKind = -1;
  std::vector<int32_t> played;
  for (int k = 0; k < 5; ++k) {
    services_.Clear();
    PlaySoundCueAction(chime, 0, 1.0f);
    played.push_back(services_.sounds.at(0));
  }
  ASSERT_GE(played[0], 4);
  ASSERT_LE(played[0], 7);
  // The set's starting sound is not fixed, so the test checks the step instead: after 7 comes 4 +
  // (7 - 4 + 1) % 4 = 4, and the fifth play repeats the first.
  for (int k = 1; k < 5; ++k) EXPECT_EQ(played[k], 4 + (played[k - 1] - 4 + 1) % 4);
  // At the tier-1 threshold exactly: tier 2.
  services_.Clear();
  PlaySoundCueAction(chime, 0, md.clockTuning_tier1Threshold);
  EXPECT_GE(services_.sounds.at(0), 8);
  EXPECT_LE(services_.sounds.at(0), 11);
  services_.Clear();
  PlaySoundCueAction(chime, 0, 0.0f);
  EXPECT_GE(services_.sounds.at(0), 12);
  EXPECT_LE(services_.sounds.at(0), 15);
}

TEST_F(HitCuesTest, KindsOfOneLineShareTheirToggle) {
  SoundCueAction cue;
  cue.mode = kCueChime;
  cue.fireworkKind = 2;
  PlaySoundCueAction(cue, 0, 1.0f);
  cue.fireworkKind = 11;
  PlaySoundCueAction(cue, 0, 1.0f);
  // Each play gives a chime and then a burst, so the bursts are at indexes 1 and 3. Their sum, 67,
  // accepts 33 and 34 in either order, since the toggle's starting side is not fixed, but not the
  // same sound twice.
  ASSERT_EQ(services_.sounds.size(), 4u);
  EXPECT_EQ(services_.sounds[1] + services_.sounds[3], 33 + 34);
  EXPECT_EQ(services_.volumes[1], 0.5f * md::Data().tuningBlock_cueVolumeFactor);
  cue.fireworkKind = 19;  // no burst sound outside 2 to 18
  services_.Clear();
  PlaySoundCueAction(cue, 0, 1.0f);
  EXPECT_EQ(services_.sounds.size(), 1u);
}

TEST_F(HitCuesTest, AFrozenHitPlaysTheFrozenChimeTheChordAndTheBurst) {
  Session().players[0].meterFrozen = 1;
  SoundCueAction cue;
  cue.mode = kCueChime;
  cue.fireworkKind = 5;
  // The seeds include 0 and the largest signed and unsigned values, where a note picked with a
  // signed remainder could fall below 43.
  for (uint32_t seed : {0u, 1u, 0x7FFFFFFFu, 0xFFFFFFFFu, 12345u}) {
    services_.Clear();
    RandomSeed() = seed;
    PlaySoundCueAction(cue, 0, 0.75f);
    // Five sounds in a fixed order: one frozen chime, three chord notes and one burst.
    ASSERT_EQ(services_.sounds.size(), 5u) << seed;
    EXPECT_GE(services_.sounds[0], 16);
    EXPECT_LE(services_.sounds[0], 19);
    for (size_t k = 1; k <= 3; ++k) {
      EXPECT_GE(services_.sounds[k], 43) << seed;
      EXPECT_LE(services_.sounds[k], 49) << seed;
    }
    EXPECT_TRUE(services_.sounds[4] == 23 || services_.sounds[4] == 24);
  }
}

TEST_F(HitCuesTest, MissAndRotatingCues) {
  SoundCueAction miss;
  miss.mode = kCueMiss;
  PlaySoundCueAction(miss, 0, 0.0f);
  EXPECT_THAT(services_.sounds, ElementsAre(20));
  Session().playState = 3;
  PlaySoundCueAction(miss, 0, 0.0f);
  // The count is still 1 because the recorder was not cleared: in play state 3 the miss cue adds
  // no sound.
  EXPECT_EQ(services_.sounds.size(), 1u);
  SoundCueAction rotating;
  rotating.mode = kCueRotating;
  Game().loopVoices.level = 0.5f;
  PlaySoundCueAction(rotating, 0, 0.25f);
  EXPECT_THAT(services_.Starting("NextOfFour"), ElementsAre("NextOfFour 0.25"));
}

}  // namespace
}  // namespace game
