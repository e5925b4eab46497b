/*
 * Checks what a reset changes in a player record and what it leaves alone, what the game's start
 * does to the two shared records, and which record an index selects. The reset checks begin from a
 * record filled with values away from the defaults, so a field that is missed shows up. The same
 * expectations serve a direct reset and the start; they take the unused bytes from the record
 * itself, so the direct test compares those separately with the values it put in.
 */
#include "game/online/player_record.h"

#include <gtest/gtest.h>

#include <climits>

#include "game/module_data.h"
#include "tests/game/startup_files.h"

namespace game {
namespace {

// A save block with no field at its default.
ProfileSave NonDefaultSave(uint8_t seed) {
  ProfileSave save;
  save.initialHelp = seed;
  save.at1 = {seed, seed, seed};
  save.promptLabelMode = 2;
  save.spare = 0xDEADBEEFu;
  save.soundVolume = 0.25f;
  save.musicVolume = 0.75f;
  save.bestGrade.fill(seed);
  save.at125 = {seed, seed, seed};
  save.bestResult.fill(3.5f);
  save.progressBits.fill(0x80000001u);
  return save;
}

// The save and its snapshot get different seeds, 7 and 9, so a reset that copies one over the
// other is noticed.
PlayerRecord NonDefaultRecord(ProfileStatus* status) {
  PlayerRecord record;
  record.save = NonDefaultSave(7);
  record.snapshot = NonDefaultSave(9);
  for (auto& slot : record.bestScores) slot.fill(0x0123456789ABCDEFull);
  for (auto& group : record.songStatsSyncFlags) {
    for (auto& levels : group) levels.fill(1);
  }
  record.newBest = 1;
  record.playerNumber = 5;
  record.userIndex = 3;
  record.status = status;
  return record;
}

void ExpectSaveEqual(const ProfileSave& actual, const ProfileSave& expected) {
  EXPECT_EQ(actual.initialHelp, expected.initialHelp);
  EXPECT_EQ(actual.at1, expected.at1);
  EXPECT_EQ(actual.promptLabelMode, expected.promptLabelMode);
  EXPECT_EQ(actual.spare, expected.spare);
  EXPECT_EQ(actual.soundVolume, expected.soundVolume);
  EXPECT_EQ(actual.musicVolume, expected.musicVolume);
  EXPECT_EQ(actual.bestGrade, expected.bestGrade);
  EXPECT_EQ(actual.at125, expected.at125);
  EXPECT_EQ(actual.bestResult, expected.bestResult);
  EXPECT_EQ(actual.progressBits, expected.progressBits);
}

// The profile defaults and the cleared tables, over whatever the unused bytes hold.
void ExpectResetContents(const PlayerRecord& record) {
  // Fields not set here, such as the spare word and the progress bits, are expected at the values
  // a new ProfileSave has.
  ProfileSave defaults;
  defaults.initialHelp = 1;
  defaults.at1 = record.save.at1;
  defaults.promptLabelMode = 1;
  // The volume comes from the module data, which must therefore be loaded before a record is reset
  // or checked.
  defaults.soundVolume = md::Data().kDefaultVolume;
  defaults.musicVolume = md::Data().kDefaultVolume;
  defaults.bestGrade.fill(0xFF);
  defaults.at125 = record.save.at125;
  ExpectSaveEqual(record.save, defaults);
  for (const auto& slot : record.bestScores) {
    for (uint64_t score : slot) ASSERT_EQ(score, 0u);
  }
  for (const auto& group : record.songStatsSyncFlags) {
    for (const auto& levels : group) {
      for (uint8_t flag : levels) ASSERT_EQ(flag, 0);
    }
  }
  EXPECT_EQ(record.newBest, 0);
  EXPECT_EQ(record.userIndex, -1);
}

TEST(PlayerRecordTest, ResetWritesTheDefaultsAndKeepsNumberStatusSnapshotAndUnusedBytes) {
  md::LoadSynthetic();
  ProfileStatus status;
  PlayerRecord record = NonDefaultRecord(&status);
  record.Reset();

  ExpectResetContents(record);
  EXPECT_EQ(record.save.at1, NonDefaultSave(7).at1);
  EXPECT_EQ(record.save.at125, NonDefaultSave(7).at125);
  // The snapshot is not part of the reset and keeps its own seed.
  ExpectSaveEqual(record.snapshot, NonDefaultSave(9));
  EXPECT_EQ(record.playerNumber, 5u);
  EXPECT_EQ(record.status, &status);
}

using PlayerRecordStartupTest = testing::StartupTest;

TEST_F(PlayerRecordStartupTest, BothRecordsStartResetWithTheirNumbersAndTheOneJobStatus) {
  // Both records first point at a local status, so the check below proves that the start replaces
  // the pointer as well as the contents.
  ProfileStatus stray;
  for (PlayerRecord& record : PlayerRecords()) record = NonDefaultRecord(&stray);
  StartGame();

  for (uint32_t k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    const PlayerRecord& record = PlayerRecords()[k];
    ExpectResetContents(record);
    // The number was 5 in both records, so the start must write each record's place into it.
    EXPECT_EQ(record.playerNumber, k);
    EXPECT_EQ(record.status, &ProfileJobState());
  }
}

TEST(PlayerRecordTest, AnIndexOtherThanZeroOrOneGivesRecordZero) {
  const struct {
    int32_t index;
    int record;
  } cases[] = {{0, 0}, {1, 1}, {-1, 0}, {2, 0}, {INT_MIN, 0}, {INT_MAX, 0}};
  // Anything but 1 falls back to record 0, the extremes of the integer range included. Addresses
  // are compared, so the reference must be to the shared record itself.
  for (const auto& c : cases) {
    EXPECT_EQ(&GetPlayerSaveRecord(c.index), &PlayerRecords()[c.record]) << c.index;
  }
}

}  // namespace
}  // namespace game
