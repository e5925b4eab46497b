/*
 * Steps a play timeline through chosen music times and checks its clock history, event launches,
 * press costs and delayed cue, then how resetting, restarting and re-arming prepare it for playing
 * again. A step corrects the time through the timing offset hook, moves the clock on, and updates
 * the events of the section the services report. The clock, the shell counter and the event serial
 * are globals outside the timeline, so Reset and Restart have to be checked on those as well.
 * Results are read from the recorder's calls, the session's meters and the launched flag of each
 * event.
 */
#include "game/gameplay/play_timeline.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/foundation/scene_list.h"
#include "tests/game/gameplay/recording_services.h"

namespace game {
namespace {

using ::testing::ElementsAre;
using testing::GameplayTest;

class PlayTimelineTest : public GameplayTest {
 protected:
  // An event launching at `launch` (its window 1 s later), in a section.
  ChartEvent& AddEvent(float launch, uint8_t section = 0) {
    auto event =
        std::make_unique<ChartEvent>(&timeline_, static_cast<int32_t>(timeline_.events.size()));
    event->launchTime = launch;
    event->hitTime = launch + 1.0f;
    event->bonusFlag = 0;
    // Lanes go 0, 2, 4, 6 and round again in the order of adding, unless a test overrides them.
    event->laneCode = static_cast<int32_t>(timeline_.events.size() % 4) * 2;
    event->section = section;
    event->playerIndex = 0;
    // The list owns the event by pointer, so this reference survives later additions but not
    // clearing the events or resetting the timeline.
    ChartEvent& ref = *event;
    timeline_.AppendEvent(std::move(event));
    return ref;
  }

  PlayTimeline timeline_;
};

// Clock, masks and countdown start with values a step would change, and the press masks with
// presses that would cost meter, so any work done while inactive shows.
TEST_F(PlayTimelineTest, AnInactiveStepChangesNothing) {
  PlayClock() = TimelineClock{3.0f, 2.0f, 1.0f};
  timeline_.pressMasks = {1, 2};
  timeline_.laneMasks = {4, 8};
  timeline_.cueCountdown = 0.5f;
  AddEvent(0.0f);
  timeline_.Step(5.0f);
  EXPECT_EQ(PlayClock().latest, 3.0f);
  EXPECT_EQ(PlayClock().previous, 2.0f);
  EXPECT_EQ(PlayClock().beforePrevious, 1.0f);
  EXPECT_EQ(timeline_.laneMasks, (std::array<uint32_t, 2>{4, 8}));
  EXPECT_EQ(timeline_.cueCountdown, 0.5f);
  EXPECT_EQ(services_.Count("Tick"), 0u);
  EXPECT_EQ(services_.Count("Launch"), 0u);
  EXPECT_EQ(Session().players[0].meter, 60.0f);
}

TEST_F(PlayTimelineTest, AStepMovesTheClockHistoryAtTheCorrectedTime) {
  // The hook turns 4.25 into 4, and it is this corrected time that enters the history: 3, 2, 1
  // becomes 4, 3, 2.
  SetTimingOffsetHooks({nullptr, [](float t) { return t - 0.25f; }});
  timeline_.active = 1;
  PlayClock() = TimelineClock{3.0f, 2.0f, 1.0f};
  timeline_.laneMasks = {4, 8};
  timeline_.Step(4.25f);
  EXPECT_EQ(PlayClock().latest, 4.0f);
  EXPECT_EQ(PlayClock().previous, 3.0f);
  EXPECT_EQ(PlayClock().beforePrevious, 2.0f);
  // Lane masks last for one step: an active step begins them anew, and with no events nothing sets
  // them again.
  EXPECT_EQ(timeline_.laneMasks, (std::array<uint32_t, 2>{0, 0}));
  EXPECT_EQ(services_.Count("Tick"), 1u);
}

// Lane 6 launches before lane 2 although its launch time is later, because events are visited in
// the order they were added. The lane 4 event was due as well but waits until the services report
// section 1; by then the other two have launched and don't do so again.
TEST_F(PlayTimelineTest, EventsUpdateInChainOrderInTheirSectionOnly) {
  timeline_.active = 1;
  AddEvent(1.0f).laneCode = 6;
  AddEvent(0.5f, 1).laneCode = 4;
  AddEvent(0.5f).laneCode = 2;
  timeline_.Step(2.0f);
  EXPECT_THAT(services_.Starting("Launch"),
              ElementsAre("Launch lane 6 flight 0 life 0.1", "Launch lane 2 flight 0 life 0.1"));
  services_.Clear();
  services_.section = 1;
  timeline_.Step(2.5f);
  EXPECT_THAT(services_.Starting("Launch"), ElementsAre("Launch lane 4 flight 0 life 0.1"));
}

// Presses left in a player's press mask cost that player one frame's press at the level; a
// mask emptied by hits costs nothing.
TEST_F(PlayTimelineTest, UnmatchedPressesCostEachPlayerOnce) {
  const float cost = md::Data().lanePressCost[0];
  struct Case {
    std::array<uint32_t, 2> presses;
    std::array<float, 2> meters;
  } cases[] = {
      {{0, 0}, {60.0f, 60.0f}},
      {{0x5, 0}, {60.0f - cost, 60.0f}},
      {{0, 0xF}, {60.0f, 60.0f - cost}},
      {{0x1, 0x8}, {60.0f - cost, 60.0f - cost}},
  };
  timeline_.active = 1;
  // The cost is per frame, not per press: 0x5 holds two presses and costs as much as 0x1. Player 1
  // is charged too, although the fixture's session has one player.
  for (const Case& c : cases) {
    for (PlayerState& p : Session().players) p.meter = 60.0f;
    timeline_.pressMasks = c.presses;
    timeline_.Step(1.0f);
    EXPECT_EQ(Session().players[0].meter, c.meters[0]);
    EXPECT_EQ(Session().players[1].meter, c.meters[1]);
    EXPECT_EQ(timeline_.pressMasks, (std::array<uint32_t, 2>{0, 0}));
  }
}

TEST_F(PlayTimelineTest, TheDelayedCueAlternatesItsTwoSounds) {
  const auto& md = md::Data();
  timeline_.active = 1;
  // The countdown falls by the clock's advance, so the clock is first brought to 1; from its start
  // at 0, the next step would take off 1.5 instead of 0.5.
  timeline_.Step(1.0f);
  // A countdown of exactly the step fires in it.
  timeline_.cueCountdown = 0.5f;
  timeline_.Step(1.5f);
  EXPECT_EQ(timeline_.cueCountdown, 0.0f);
  timeline_.cueCountdown = 0.25f;
  // 0.25 less the 0.125 step leaves 0.125, which the next step uses up. These are binary
  // fractions, so the comparisons can be exact.
  timeline_.Step(1.625f);
  EXPECT_EQ(timeline_.cueCountdown, 0.125f);
  timeline_.Step(1.75f);
  EXPECT_THAT(services_.sounds, ElementsAre(25, 26));
  EXPECT_THAT(services_.Starting("Sound"), ElementsAre("Sound 25 route 1", "Sound 26 route 1"));
  EXPECT_EQ(services_.volumes[0], 0.5f * md.tuningBlock_cueVolumeFactor);
  // Two cues have flipped the toggle twice, so the next would be sound 25 again.
  EXPECT_EQ(timeline_.cueToggle, 0);
}

TEST_F(PlayTimelineTest, MusicMovingBackGrowsTheCountdown) {
  timeline_.active = 1;
  timeline_.Step(2.0f);
  timeline_.cueCountdown = 0.5f;
  // The step is -0.5, and taking it off 0.5 leaves 1, so the cue keeps its place in the music when
  // playback jumps back.
  timeline_.Step(1.5f);
  EXPECT_EQ(timeline_.cueCountdown, 1.0f);
  EXPECT_TRUE(services_.sounds.empty());
}

TEST_F(PlayTimelineTest, ResetClearsTheChartAndKeepsThePlayState) {
  int reloads = 0;
  // The hook reaches the local count through a static pointer, so the lambda needs no capture.
  static int* counter = nullptr;
  counter = &reloads;
  SetTimingOffsetHooks({[] { ++*counter; }, nullptr});
  timeline_.active = 1;
  timeline_.laneMasks = {1, 2};
  timeline_.pressMasks = {4, 8};
  timeline_.cueCountdown = 1.0f;
  timeline_.cueToggle = 1;
  AddEvent(0.0f);
  AddEvent(1.0f);
  PlayClock() = TimelineClock{3.0f, 2.0f, 1.0f};
  ShellCounter() = 9;
  ChartEventSerial() = 4;

  // The second pass resets a timeline that is already empty: it must give the same state and still
  // call the reload hook once more.
  for (int pass = 1; pass <= 2; ++pass) {
    ResetPlayTimeline(timeline_);
    EXPECT_EQ(reloads, pass);
    EXPECT_TRUE(timeline_.events.empty());
    ASSERT_NE(timeline_.sceneList, nullptr);
    EXPECT_TRUE(timeline_.sceneList->empty());
    EXPECT_EQ(PlayClock().latest, 0.0f);
    EXPECT_EQ(PlayClock().beforePrevious, 0.0f);
    EXPECT_EQ(ShellCounter(), 0);
    EXPECT_EQ(ChartEventSerial(), 0);
    EXPECT_EQ(timeline_.cueCountdown, 0.0f);
    EXPECT_EQ(timeline_.pressMasks, (std::array<uint32_t, 2>{0, 0}));
    // A reset clears what belongs to the chart, but whether play is active, the lane masks and the
    // choice of the next cue sound carry over.
    EXPECT_EQ(timeline_.active, 1);
    EXPECT_EQ(timeline_.laneMasks, (std::array<uint32_t, 2>{1, 2}));
    EXPECT_EQ(timeline_.cueToggle, 1);
  }
}

TEST_F(PlayTimelineTest, RestartEmptiesTheSceneListAndSetsTheClock) {
  SetTimingOffsetHooks({nullptr, [](float t) { return t + 0.5f; }});
  // The reset leaves a scene list in place for the node below to join; Restart empties that list
  // without dropping it.
  ResetPlayTimeline(timeline_);
  CreateSceneNode(*timeline_.sceneList, {}, {}, nullptr, 1.0f);
  timeline_.cueCountdown = 2.0f;
  ShellCounter() = 5;
  timeline_.Restart(2.0f);
  EXPECT_TRUE(timeline_.sceneList->empty());
  // All three clock entries take the corrected time, 2 + 0.5, so the first step afterwards
  // measures its advance from the restart and not from the old position.
  EXPECT_EQ(PlayClock().latest, 2.5f);
  EXPECT_EQ(PlayClock().previous, 2.5f);
  EXPECT_EQ(PlayClock().beforePrevious, 2.5f);
  EXPECT_EQ(timeline_.cueCountdown, 0.0f);
  EXPECT_EQ(ShellCounter(), 0);
}

// Outside speed-up play everything from the restart time on plays again.
TEST_F(PlayTimelineTest, OutsideSpeedUpPlayEventsFromTheTimeOnAreRearmed) {
  // The last float before 4 stays launched while 4 itself is re-armed, so the restart time counts
  // as still to come. The event at 1 s is re-armed through alwaysRearm alone.
  ChartEvent& before = AddEvent(std::nextafter(4.0f, 0.0f));
  ChartEvent& at = AddEvent(4.0f);
  ChartEvent& after = AddEvent(6.0f);
  ChartEvent& always = AddEvent(1.0f);
  always.alwaysRearm = 1;
  for (const auto& e : timeline_.events) e->launched = e->prompted = 1;
  timeline_.RearmEvents(4.0f);
  EXPECT_EQ(before.launched, 1);
  EXPECT_EQ(before.prompted, 1);
  EXPECT_EQ(at.launched, 0);
  EXPECT_EQ(at.prompted, 0);
  EXPECT_EQ(after.launched, 0);
  EXPECT_EQ(always.launched, 0);
}

// Speed-up play, loop 10 s to 30 s: the boundary lies at 20 s plus the latency correction.
TEST_F(PlayTimelineTest, SpeedUpPlayRearmsBySectionPassAndLimit) {
  const auto& md = md::Data();
  Session().flagB = 1;
  Session().twoPlayerVariant = 1;
  Session().onePlayerVariant = 0;
  services_.loopStart = 10.0f;
  services_.loopLength = 20.0f;
  // Some events lie exactly on the boundary, so this sum has to round to the same float as the one
  // RearmEvents works out.
  const float boundary = 10.0f + 0.5f * 20.0f + md.clockTuning_offset;
  const float early = boundary - 1.0f;
  const float late = boundary + 1.0f;
  struct Case {
    int32_t pass;
    int32_t limit;
    // Re-armed: first section early, first late, first on the boundary, second early, second
    // late, second on the boundary.
    std::array<bool, 6> rearmed;
  } cases[] = {
      {1, 3, {true, false, false, false, true, true}},
      {1, 1, {true, true, false, true, true, true}},
      {2, 3, {false, false, false, true, true, true}},
      {3, 3, {false, true, false, true, false, true}},
      {2, 0, {false, false, false, true, true, true}},
      {5, 0, {false, false, false, true, true, true}},
      {4, 3, {false, false, false, false, false, false}},
  };
  // The first pass re-arms the first section before the boundary and the second from it on. The
  // last pass takes the first section after the boundary and the second up to it; passes between
  // take the whole second section. Pass 1 of 1 is first and last at once and gets both sets. A
  // limit of 0 means no last pass, and beyond the limit nothing is re-armed.
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("pass {} limit {}", c.pass, c.limit));
    timeline_.events.clear();
    // The order of adding, section outside and early, late, boundary inside, is what the indices
    // in the table refer to.
    for (uint8_t section : {0, 1}) {
      for (float t : {early, late, boundary}) AddEvent(t, section);
    }
    ChartEvent& past = AddEvent(1.0f, 1);
    // With all flags at 0, the test sees that RearmEvents also marks the events it passes over as
    // launched. The one at 1 s lies before the restart time of 5 and is marked in each case.
    for (const auto& e : timeline_.events) e->launched = 0;
    Session().loopPass = c.pass;
    Session().variantArg = c.limit;
    timeline_.RearmEvents(5.0f);
    for (size_t k = 0; k < 6; ++k) {
      EXPECT_EQ(timeline_.events[k]->launched == 0, c.rearmed[k]) << k;
    }
    EXPECT_EQ(past.launched, 1);
  }
}

// Loop start and length are both 0 here, so the boundary shrinks to the latency offset. On pass 1
// of 3 the first section is re-armed just below it and marked launched just above.
TEST_F(PlayTimelineTest, ASilentStreamPutsTheBoundaryAtTheLatencyAlone) {
  const auto& md = md::Data();
  Session().flagB = 1;
  Session().twoPlayerVariant = 1;
  Session().loopPass = 1;
  Session().variantArg = 3;
  ChartEvent& before = AddEvent(md.clockTuning_offset - 0.01f);
  ChartEvent& after = AddEvent(md.clockTuning_offset + 0.01f);
  timeline_.RearmEvents(0.0f);
  EXPECT_EQ(before.launched, 0);
  EXPECT_EQ(after.launched, 1);
}

}  // namespace
}  // namespace game
