/*
 * Checks how the session settings get their values: from the module's image, then from the start
 * values laid over it, and how a player's state is reset for a level. The start-up test runs the
 * whole start and compares the session with the image field by field, while the second test calls
 * the two steps by hand, because the first leaves behind the player count and variant that the
 * second uses to choose a score. The player tests run against an audio engine, since a reset must
 * release voices as well as set numbers.
 */
#include "game/flow/session_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/audio/sound_instance.h"
#include "game/module_data.h"
#include "runtime/audio/xaudio.h"
#include "runtime/memory/endian.h"
#include "tests/game/startup_files.h"
#include "tests/support/audio_fixtures.h"

namespace game {
namespace {

// A score is stored as two 32-bit words, the high one first, so player 1 uses words 2 and 3; the
// words 1 and 2 make 4294967298. The high word is widened before the shift, because shifting a
// 32-bit value by 32 is undefined.
int64_t ImageScore(int player) {
  const auto& words = md::Data().sessionSettings_score;
  return static_cast<int64_t>(uint64_t{words[2 * player]} << 32 | words[2 * player + 1]);
}

using SessionStartupTest = testing::StartupTest;

// The game object's constructor, one position earlier, sets the level to 0: the players start
// at level 0's meter, not at the image's level.
TEST_F(SessionStartupTest, StartUpSetsTheStartValuesOverTheImage) {
  StartGame();
  const auto& md = md::Data();
  const SessionSettings& s = Session();

  EXPECT_EQ(s.gameMode, md.sessionSettings_gameMode);
  EXPECT_EQ(s.playState, md.sessionSettings_playState);
  // Guards the next check: if the image's level were 0 as well, a level of 0 would not show that
  // start-up had replaced it.
  ASSERT_NE(md.sessionSettings_levelIndex, 0);
  EXPECT_EQ(s.levelIndex, 0);
  EXPECT_EQ(s.achievementMask, md.sessionSettings_achievementMask);
  EXPECT_EQ(s.at28, md.sessionSettings_at28);
  EXPECT_EQ(s.lastShellPoints, md.sessionSettings_lastShellPoints);
  EXPECT_EQ(s.freezeCounter, md.sessionSettings_freezeCounter);
  EXPECT_EQ(s.bestFreezeCount, md.sessionSettings_bestFreezeCount);
  EXPECT_EQ(s.lowMeterThreshold, md.sessionSettings_lowMeterThreshold);
  EXPECT_EQ(s.playTime, md.sessionSettings_playTime);
  EXPECT_EQ(s.hitPercent, md.sessionSettings_hitPercent);
  EXPECT_EQ(s.gradeAverage, md.sessionSettings_gradeAverage);
  EXPECT_EQ(s.hitValueAverage, md.sessionSettings_hitValueAverage);
  EXPECT_EQ(s.winner, md.sessionSettings_winner);
  EXPECT_EQ(s.grade, md.sessionSettings_grade);
  EXPECT_EQ(s.scaledHeaderValue, md.sessionSettings_scaledHeaderValue);
  EXPECT_EQ(s.finalLoopCount, md.sessionSettings_finalLoopCount);
  EXPECT_EQ(s.windDownTime, md.sessionSettings_windDownTime);
  EXPECT_EQ(s.variantArg, md.sessionSettings_variantArg);
  EXPECT_EQ(s.flagB, md.sessionSettings_flagB);
  EXPECT_EQ(s.pitchExponentStart, loom::memory::ReadBEFloat(md.sessionSettings_at232.data()));
  // The block is raw big-endian bytes, not floats, so the offset of 36 is in bytes and means the
  // tenth four-byte value.
  EXPECT_EQ(s.pitchRampStart, loom::memory::ReadBEFloat(md.sessionSettings_at232.data() + 36));
  EXPECT_EQ(s.visualiserPresence, md.sessionSettings_visualiserPresence);
  // The first two entries are start values; the last two are still the image's bytes for the
  // cleared and freeze-used flags.
  EXPECT_EQ(s.options, (std::array<uint8_t, 4>{0xFF, 0xFF, md.sessionSettings_clearedFlag,
                                               md.sessionSettings_freezeUsed}));

  // The image has one player, so player 1's score is the shared entry 0.
  EXPECT_EQ(s.score[0], 0);
  // With one player only entry 0 is cleared, so entry 1 must still hold the image's score.
  EXPECT_EQ(s.score[1], ImageScore(1));

  EXPECT_EQ(s.twoPlayerVariant, -1);
  EXPECT_EQ(s.onePlayerVariant, -1);
  EXPECT_EQ(s.playerCount, 1);
  EXPECT_EQ(s.gradePointSum, 0);
  EXPECT_EQ(s.eventCount, (std::array<int32_t, 2>{}));
  EXPECT_EQ(s.hitValueSum, (std::array<float, 2>{0.0f, 0.0f}));
  EXPECT_EQ(s.averagePoints, 0.0f);
  EXPECT_EQ(s.missCount, (std::array<int32_t, 2>{}));
  EXPECT_EQ(s.bestStreak, (std::array<int32_t, 2>{}));
  EXPECT_EQ(s.currentStreak, (std::array<int32_t, 2>{}));
  EXPECT_EQ(s.bonusHitCount, 0);
  EXPECT_EQ(s.previousBestScore, 0);
  EXPECT_EQ(s.at176, md.sessionSettings_at176);
  EXPECT_EQ(s.musicPauseReason, 0);
  EXPECT_EQ(s.previousPauseState, 0);
  EXPECT_EQ(s.angleDivisor, 7);
  EXPECT_EQ(s.musicPitchExponent, 0.0f);
  EXPECT_EQ(s.shellSpeeds[0], md.kSessionFloat204);
  EXPECT_EQ(s.shellSpeeds[1], md.kSessionFloat208);
  EXPECT_EQ(s.shellSpeeds[2], md.kSessionFloat212);
  EXPECT_EQ(s.flagA, 0);
  EXPECT_EQ(s.loopPass, 1);

  // The image keeps the two levels in separate fields; the array lets the loop below pick them by
  // player number.
  const float imageLevels[2] = {md.sessionSettings_fullLoopLevel0,
                                md.sessionSettings_fullLoopLevel1};
  const float startMeter = md.tuningBlock_startMeterTable[0];
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    const PlayerState& player = GetPlayerState(Session(), k);
    EXPECT_EQ(&player, &s.players[k]);
    EXPECT_EQ(player.player, k);
    EXPECT_EQ(player.meter, startMeter);
    EXPECT_EQ(player.meterShown, startMeter);
    EXPECT_EQ(player.meterFrozen, 0);
    EXPECT_EQ(player.frozenTime, 0.0f);
    // Each player has a value of their own here, taken from the image, whereas both meters come
    // from the same table entry.
    EXPECT_EQ(player.fullLoopLevel, imageLevels[k]);
  }
}

// The score the start values clear is player 1's entry under the image's player count and
// variant, taken before the start values replace both.
TEST(SessionSettingsTest, StartValuesClearTheScoreOfPlayerOneUnderTheImagesSession) {
  md::LoadSynthetic();
  // Player 1 has an entry of their own only with two players and variant 0 or 1. Two players with
  // variant -1 or 3 share entry 0, and so do the cases with one player or none.
  const struct {
    int32_t playerCount;
    int32_t twoPlayerVariant;
    int entry;  // player 1's score entry, the one cleared
  } cases[] = {{2, 0, 1}, {2, 1, 1}, {2, -1, 0}, {2, 3, 0}, {1, 1, 0}, {0, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.playerCount << " players, variant " << c.twoPlayerVariant);
    SessionSettings s;
    SetSessionSettingsFromImage(s);
    // The image starts both scores at 0; scores of their own show which one is cleared.
    s.score = {4295041861, 8590079062};
    // Both scores lie above 32 bits and have both halves non-zero, so clearing only one half would
    // leave a value the check for 0 catches.
    const std::array<int64_t, 2> before = s.score;
    s.playerCount = c.playerCount;
    s.twoPlayerVariant = c.twoPlayerVariant;
    EXPECT_EQ(&s.GetPlayerPairEntry(0), &s.score[0]);
    EXPECT_EQ(&s.GetPlayerPairEntry(1), &s.score[c.entry]);

    // The entry has to be chosen before the count becomes 1. In the case of two players with
    // variant 0, choosing afterwards would clear entry 0 and leave entry 1 standing.
    SetSessionStartValues(s);
    EXPECT_EQ(s.score[c.entry], 0);
    EXPECT_EQ(s.score[1 - c.entry], before[static_cast<size_t>(1 - c.entry)]);
    EXPECT_EQ(s.playerCount, 1);
    EXPECT_EQ(s.twoPlayerVariant, -1);
  }
}

// A real engine voice, so a reset that gives voices back leaves the handle naming nothing.
loom::audio::XAudioVoice* MakeVoice() {
  loom::audio::XAudioSourceVoiceInit init;
  init.format = loom::audio::kXAudioFormatPcm;
  init.channelCount = 1;
  init.streams[0].sampleRate = 48000;
  loom::audio::XAudioVoice* voice = nullptr;
  // EXPECT and not ASSERT, because the fatal form returns without a value and cannot be used in a
  // function that returns one.
  EXPECT_EQ(loom::audio::XAudioCreateSourceVoice(&init, &voice), loom::audio::kXAudioOk);
  return voice;
}

// Asks the engine about a handle saved before the reset. An invalid-handle answer shows that the
// voice itself is gone, which a null field in the instance would not prove.
bool Released(loom::audio::XAudioVoice* voice) {
  loom::audio::XAudioVoiceState state;
  return loom::audio::XAudioVoice_GetState(voice, &state) == loom::audio::kXAudioInvalidHandle;
}

TEST(PlayerStateTest, ResetTakesTheLevelsStartMeterAndReleasesBothVoices) {
  md::LoadSynthetic();
  loom::audio::testing::ScopedEngine engine;
  const auto& md = md::Data();
  const auto& table = md.tuningBlock_startMeterTable;
  // Levels 0 to 2 have their own table entry; 3 and -1 lie outside and must fall back to entry 0.
  const struct {
    int32_t level;
    float meter;
  } levels[] = {{0, table[0]}, {1, table[1]}, {2, table[2]}, {3, table[0]}, {-1, table[0]}};
  for (const auto& level : levels) {
    SCOPED_TRACE(level.level);
    SoundInstance first;
    SoundInstance second;
    first.voice = MakeVoice();
    second.voice = MakeVoice();
    // The handles are saved now because Reset sets the fields in both instances to null, leaving
    // nothing to ask the engine about.
    loom::audio::XAudioVoice* a = first.voice;
    loom::audio::XAudioVoice* b = second.voice;
    // The fields start at values that make the result visible: the meters, the frozen flag and the
    // frozen time must all change, while player number 1, the level 42 and both pointers must
    // survive.
    PlayerState player{1, -5.0f, -6.0f, 1, 9.0f, 42.0f, &first, &second};
    player.Reset(level.level);

    EXPECT_EQ(player.meter, level.meter);
    EXPECT_EQ(player.meterShown, level.meter);
    EXPECT_EQ(player.meterFrozen, 0);
    EXPECT_EQ(player.frozenTime, 0.0f);
    EXPECT_EQ(player.player, 1);
    EXPECT_EQ(player.fullLoopLevel, 42.0f);
    EXPECT_TRUE(Released(a));
    EXPECT_TRUE(Released(b));
    // The player keeps its instances; only the voice inside each one is given up.
    EXPECT_EQ(player.voiceA, &first);
    EXPECT_EQ(player.voiceB, &second);
    EXPECT_EQ(first.voice, nullptr);
    EXPECT_EQ(second.voice, nullptr);
  }
}

TEST(PlayerStateTest, ResetSkipsMissingInstancesAndInstancesWithoutAVoice) {
  md::LoadSynthetic();
  loom::audio::testing::ScopedEngine engine;
  SoundInstance silent;
  SoundInstance second;
  second.voice = MakeVoice();
  loom::audio::XAudioVoice* b = second.voice;

  // The missing first instance must not stop the second one's voice from being released.
  PlayerState onlyB{0, 1.0f, 1.0f, 1, 0.0f, 0, nullptr, &second};
  onlyB.Reset(0);
  EXPECT_TRUE(Released(b));
  // The test made a single voice, so a count of zero means that nothing is left in the engine.
  EXPECT_EQ(engine.engine().voice_count(), 0u);

  // Relies on the reset above having set the second instance's voice to null, so this player has
  // two instances and no voice to release.
  PlayerState noVoice{0, 1.0f, 1.0f, 1, 0.0f, 0, &silent, &second};
  noVoice.Reset(0);  // the second instance's voice went with the first reset
  EXPECT_EQ(noVoice.voiceA, &silent);
  EXPECT_EQ(noVoice.meterFrozen, 0);
}

}  // namespace
}  // namespace game
