/*
 * Checks the sounds that are mixed by position: key curves, the ring of looping slots, the set of
 * loop voices and the rotating cue. Slots are started first, then moved either by SetCurrentSlot
 * or by the timer that UpdateSlotCycler advances from the game's loopTime. Loop voices are
 * initialised, started and then updated with a time step, and their volumes come from
 * InterpolateKeys. Expected volumes use the player's saved volumes, which the fixture sets along
 * with loopTime before each test.
 */
#include "game/audio/sound_slots.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/online/player_record.h"
#include "tests/game/audio/game_audio_fixture.h"

namespace game {
namespace {

class SoundSlotsTest : public testing::GameAudioTest {
 protected:
  // The base fixture is set up first, and the saved volumes are written over its state. The two
  // volumes differ, so a product built with the wrong one does not match.
  void SetUp() override {
    GameAudioTest::SetUp();
    GetPlayerSaveRecord(0).save.soundVolume = 0.5f;
    GetPlayerSaveRecord(0).save.musicVolume = 0.75f;
    Game().loopTime = 0.0f;
  }
};

TEST_F(SoundSlotsTest, CurvesAreStraightBetweenTheirKeysAndFlatBeyond) {
  const float two_keys[] = {0.0f, 1.0f};
  const float two_values[] = {0.0f, 1.0f};
  const float four_keys[] = {0.0f, 0.25f, 0.75f, 1.0f};
  const float four_values[] = {0.0f, 0.5f, 0.5f, 0.0f};
  const struct {
    const float* keys;
    const float* values;
    int count;
    float x, expected;
  } cases[] = {{two_keys, two_values, 2, 0.25f, 0.25f}, {two_keys, two_values, 2, -1.0f, 0.0f},
               {two_keys, two_values, 2, 2.0f, 1.0f},   {four_keys, four_values, 4, 0.125f, 0.25f},
               {four_keys, four_values, 4, 0.5f, 0.5f}, {four_keys, four_values, 4, 0.875f, 0.25f},
               {four_keys, four_values, 1, 5.0f, 0.0f}};
  // An x of 0.125 is halfway between keys 0.0 and 0.25, so the result is halfway between 0.0 and
  // 0.5, which is 0.25. The last case has a count of 1: the later keys are ignored and x = 5.0
  // gives the first value. The numbers are exact in binary, so plain equality holds.
  for (const auto& c : cases) {
    EXPECT_EQ(InterpolateKeys(c.x, c.keys, c.values, c.count), c.expected) << c.x;
  }
}

TEST_F(SoundSlotsTest, TheCurrentSlotIsLoudItsRingNeighboursLessAndTheRestFadeOut) {
  SlotCycler cycler;
  cycler.Start(2);
  for (SoundInstance* slot : cycler.slots) {
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->volume, 0.0f);  // started silent: a volume of 0.0 is taken
  }
  const float plateau = md::Data().kLoopPlateauLevel;
  // Both ends of the ring are tried: slot 0 has 9 on its left, and slot 9 has 0 on its right.
  for (const auto& [current, left, right] : {std::tuple{0, 9, 1}, std::tuple{9, 8, 0}}) {
    cycler.SetCurrentSlot(static_cast<uint32_t>(current));
    UpdateSlotCycler(cycler);
    for (int k = 0; k < kSlotCount; ++k) {
      const float target = k == current ? 1.0f : (k == left || k == right) ? plateau : 0.0f;
      ASSERT_EQ(cycler.targets[static_cast<size_t>(k)], target) << current << " " << k;
    }
  }
  // An index beyond the ring is wrapped: 23 mod 10 = 3.
  cycler.SetCurrentSlot(23);
  EXPECT_EQ(cycler.current, 3);
  // The level is read from the cycler instead of being worked out here, so the check covers how
  // the volume is built from it and not how fast it fades.
  const float level = cycler.levels[9];
  EXPECT_EQ(cycler.slots[9]->volume,
            md::Data().tuningBlock_slotFactor * (GetPlayerSaveRecord(0).save.musicVolume * level));
  cycler.Stop();
  EXPECT_EQ(cycler.state, 2);
  EXPECT_EQ(SoundInstances() != nullptr, true);  // the instances stay in their slots
}

TEST_F(SoundSlotsTest, WanderingJumpsAlwaysLeaveTheCurrentSlot) {
  SlotCycler cycler;
  cycler.Start(1);
  const float period = md::Data().kSlotJumpPeriod;
  std::vector<int32_t> visited;
  for (int jump = 0; jump < 200; ++jump) {
    const int32_t before = cycler.current;
    // The small excess puts the timer past the period despite rounding, so one update makes one
    // jump.
    Game().loopTime += period + 0.01f;
    UpdateSlotCycler(cycler);
    ASSERT_NE(cycler.current, before);
    ASSERT_GE(cycler.current, 0);
    ASSERT_LT(cycler.current, kSlotCount);
    EXPECT_EQ(cycler.timer, 0.0f);
    visited.push_back(cycler.current);
  }
  // A loop of the music takes the timer back by its length: the next jump comes later.
  Game().loopTime -= 1.0f;
  UpdateSlotCycler(cycler);
  // The last jump left the timer at 0.0, so going back one second gives -1.0: the timer is not
  // clamped at zero.
  EXPECT_EQ(cycler.timer, -1.0f);
}

TEST_F(SoundSlotsTest, LoopVoicesRelaxTowardTheMiddleAndFadeInWhateverTheStep) {
  LoopVoiceSet record;
  InitLoopVoiceRecord(record);
  EXPECT_EQ(record.level, 0.5f);
  EXPECT_EQ(record.counts[3], 4);
  EXPECT_EQ(record.values[4][0], md::Data().kLoopSharedHighKey);
  StartLoopVoices(record);
  for (SoundInstance* voice : record.voices) ASSERT_NE(voice, nullptr);

  record.target = 0.9f;
  record.level = 0.8f;
  UpdateLoopVoices(record, 0.0f);  // no step: the level and target stay, only the fade moves
  EXPECT_EQ(record.target, 0.9f);
  EXPECT_EQ(record.level, 0.8f);
  // One call moves the fade by this much although the step was 0.0, so the fade counts updates and
  // not time.
  EXPECT_EQ(record.fade, 1.0f - md::Data().kLoopFadeRate);
  UpdateLoopVoices(record, -1.0f);  // a negative step counts as none
  EXPECT_EQ(record.target, 0.9f);
  UpdateLoopVoices(record, 0.25f);
  // The target must move toward 0.5 without reaching or passing it in one step.
  EXPECT_LT(record.target, 0.9f);
  EXPECT_GT(record.target, 0.5f);
  const float curve = InterpolateKeys(record.level, record.keys[0].data(), record.values[0].data(),
                                      record.counts[0]);
  // The 0.5 matches the soundVolume stored in SetUp.
  EXPECT_FLOAT_EQ(record.voices[0]->volume,
                  (md::Data().tuningBlock_soundFactor * (0.5f * curve)) * record.fade);
  // Paused, the step is one frame's, whatever the caller passes.
  Session().musicPauseReason = 1;
  const float target = record.target;
  UpdateLoopVoices(record, 0.0f);
  // The same step of 0.0 left the target alone before the pause, so a change here shows that the
  // passed step was replaced.
  EXPECT_NE(record.target, target);
  record.Reset();
  EXPECT_EQ(record.level, 0.5f);
  EXPECT_EQ(record.target, 0.5f);
}

TEST_F(SoundSlotsTest, TheCueRotationStartsAtTheSecondSound) {
  // The game's own record is used because the last call goes through Game() and must carry on from
  // the same counter, 1 to 2.
  LoopVoiceSet& record = Game().loopVoices;
  InitLoopVoiceRecord(record);
  std::vector<int32_t> counters;
  for (int i = 0; i < 5; ++i) {
    PlayNextOfFourSounds(record, 1.0f);
    counters.push_back(record.cueCounter);
  }
  EXPECT_EQ(counters, (std::vector<int32_t>{1, 2, 3, 0, 1}));
  Game().PlayNextOfFourSounds();
  EXPECT_EQ(record.cueCounter, 2);
}

}  // namespace
}  // namespace game
