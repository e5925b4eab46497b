/*
 * Checks the 564-byte profile block on its way between a player record and the setting file on
 * disk. The codec cases use plain bytes: decode, encode, and the repair of values out of range.
 * The fixture cases run both player records over a temporary user data root. A save writes the
 * record's snapshot, while a load keeps its result aside until TakeLoadedProfile moves it into the
 * live block. The records, the job state and the song catalogue are shared by the whole process,
 * so each case sets what it relies on. The last case sums a group's scores and touches no file.
 */
#include "game/online/profile_save.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "game/module_data.h"
#include "game/online/song_catalogue.h"
#include "runtime/memory/endian.h"
#include "tests/runtime/profile/profile_test_support.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"

namespace game {
namespace {

namespace fs = std::filesystem;
using loom::profile::test::ProfileServices;

// A block in the profile's byte order, every field at a distinct value. The volumes and grades
// are ones the load keeps.
ProfileSaveBytes FixtureBlock() {
  // The layout is 20 bytes of head fields, 105 grade bytes at 20, three loose bytes at 125, 105
  // floats at 128 and four progress words from 548, which makes 564 bytes. The general pattern k *
  // 7 + 3 goes in first and the typed fields overwrite it, so bytes without a typed value, such as
  // 1 to 3 (10, 17, 24), still differ from their neighbours.
  ProfileSaveBytes bytes{};
  for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<uint8_t>(k * 7 + 3);
  bytes[0] = 0;
  loom::memory::WriteBE32(&bytes[4], 2);
  loom::memory::WriteBE32(&bytes[8], 0xA1B2C3D4u);
  loom::memory::WriteBEFloat(&bytes[12], 0.25f);
  loom::memory::WriteBEFloat(&bytes[16], 0.75f);
  // The remainder by 9 keeps grades within 0 to 8, the range the load leaves alone; 0xFF at index
  // 4 is the one other grade it keeps.
  for (size_t k = 0; k < 105; ++k) bytes[20 + k] = static_cast<uint8_t>(k % 9);
  bytes[20 + 4] = 0xFF;
  for (size_t k = 0; k < 105; ++k) loom::memory::WriteBEFloat(&bytes[128 + 4 * k], 1000.0f + k);
  loom::memory::WriteBE32(&bytes[548], 0x80000001u);
  loom::memory::WriteBE32(&bytes[560], 0x00000200u);
  return bytes;
}

TEST(ProfileSaveCodecTest, ABlockDecodesFieldByFieldAndEncodesBackByteForByte) {
  const ProfileSaveBytes bytes = FixtureBlock();
  const ProfileSave save = DecodeProfileSave(bytes);
  EXPECT_EQ(save.initialHelp, 0);
  // The loose bytes are compared with the block itself, since they have to survive the round trip
  // although no typed value was written to them.
  EXPECT_EQ(save.at1, (std::array<uint8_t, 3>{bytes[1], bytes[2], bytes[3]}));
  EXPECT_EQ(save.promptLabelMode, 2u);
  EXPECT_EQ(save.spare, 0xA1B2C3D4u);
  EXPECT_EQ(save.soundVolume, 0.25f);
  EXPECT_EQ(save.musicVolume, 0.75f);
  EXPECT_EQ(save.bestGrade[3], 3);
  EXPECT_EQ(save.bestGrade[4], 0xFF);
  EXPECT_EQ(save.bestGrade[104], 104 % 9);
  EXPECT_EQ(save.at125, (std::array<uint8_t, 3>{bytes[125], bytes[126], bytes[127]}));
  EXPECT_EQ(save.bestResult[0], 1000.0f);
  EXPECT_EQ(save.bestResult[104], 1104.0f);
  EXPECT_EQ(save.progressBits[0], 0x80000001u);
  EXPECT_EQ(save.progressBits[3], 0x00000200u);
  // Encoding the decoded block covers the fields that were not compared one by one: a field lost
  // or swapped in either direction shows up here.
  EXPECT_EQ(EncodeProfileSave(save), bytes);
}

TEST(ProfileSaveCodecTest, ALoadedBlockIsMadeSafe) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  struct VolumeCase {
    float stored;
    float loaded;
  };
  // Volumes are held to 0 to 1: 1.5 comes down to 1 and -0.5 goes up to 0. NaN compares false with
  // every bound, so it needs a rule of its own and becomes full volume.
  for (const VolumeCase c : {VolumeCase{1.5f, 1.0f},
                             {0.25f, 0.25f},
                             {kNaN, 1.0f},
                             {-0.5f, 0.0f},
                             {0.0f, 0.0f},
                             {1.0f, 1.0f}}) {
    ProfileSave save;
    save.soundVolume = c.stored;
    save.musicVolume = c.stored;
    MakeProfileSaveSafe(save);
    EXPECT_EQ(save.soundVolume, c.loaded) << c.stored;
    EXPECT_EQ(save.musicVolume, c.loaded) << c.stored;
  }
  struct ByteCase {
    uint32_t stored;
    uint32_t loaded;
  };
  // Grades 0 to 8 and 0xFF stay. All 105 are filled alike, so looking at index 17 stands for a
  // grade in the middle of the array; 9 and 0xFE both turn into 0xFF.
  for (const ByteCase c : {ByteCase{0, 0}, {8, 8}, {9, 0xFF}, {0xFE, 0xFF}, {0xFF, 0xFF}}) {
    ProfileSave save;
    save.bestGrade.fill(static_cast<uint8_t>(c.stored));
    MakeProfileSaveSafe(save);
    EXPECT_EQ(save.bestGrade[17], c.loaded) << "grade " << c.stored;
  }
  // Modes up to 2 stay and anything above falls back to 1, not to the nearest bound: 3 gives 1.
  // The value is unsigned, so 0xFFFFFFFF counts as too large, not as -1.
  for (const ByteCase c : {ByteCase{0, 0}, {2, 2}, {3, 1}, {0xFFFFFFFFu, 1}}) {
    ProfileSave save;
    save.promptLabelMode = c.stored;
    MakeProfileSaveSafe(save);
    EXPECT_EQ(save.promptLabelMode, c.loaded) << "label mode " << c.stored;
  }
}

// Both players on a temporary user data root, served by the runtime's profile store.
class ProfileSaveTest : public ::testing::Test {
 protected:
  // The services already run when this body starts, because members are built first. The records
  // outlive a case, so both are reset here; userIndex is set after Reset so that the value a case
  // sees is the one given here, player k on user k.
  ProfileSaveTest() {
    md::LoadSynthetic();
    for (uint32_t k = 0; k < 2; ++k) {
      PlayerRecord& record = PlayerRecords()[k];
      record.playerNumber = k;
      record.status = &ProfileJobState();
      record.Reset();
      record.userIndex = static_cast<int32_t>(k);
    }
  }

  // Player 0's block lies under the folder "User" and player 1's under "Player2"; the rest of the
  // path is the same for both.
  fs::path SettingFile(const char* folder) const {
    return temp_.path() / "4E4D2017" / "profile" / folder / "63E83FFF";
  }

  // Declared before services_, which takes its path: the folder exists before the store starts and
  // is removed only after the store has gone.
  fwk::test::TempFolder temp_;
  // Held in an optional so that a case can end the runtime's services and start new ones on the
  // same folder.
  std::optional<ProfileServices> services_{std::in_place, temp_.path()};
};

TEST_F(ProfileSaveTest, ASaveLoadsBackInAFreshRuntime) {
  PlayerRecord& record = PlayerRecords()[1];
  const ProfileSaveBytes bytes = FixtureBlock();
  // The save job writes the snapshot, not the live block, so the fixture is placed there;
  // record.save keeps its defaults during the save.
  record.snapshot = DecodeProfileSave(bytes);
  EXPECT_EQ(ProfileSave::SaveJob(1), 1u);
  EXPECT_EQ(ProfileJobState().result, static_cast<int32_t>(kProfileSaved));
  EXPECT_EQ(ProfileJobState().saveStarted, 1);
  const std::string file = fwk::test::ReadWholeFile(SettingFile("Player2"));
  EXPECT_EQ(file, std::string(bytes.begin(), bytes.end()));

  // New services and a reset record leave the file as the only source of the saved values, so the
  // load below can't be answered from memory.
  services_.reset();
  services_.emplace(temp_.path());
  record.Reset();
  record.userIndex = 1;
  // Taken after the reset, to show later that the load job has not touched the live block.
  const ProfileSaveBytes defaults = EncodeProfileSave(record.save);
  EXPECT_EQ(ProfileSave::LoadJob(1), 1u);
  EXPECT_EQ(ProfileJobState().result, static_cast<int32_t>(kProfileLoaded));
  EXPECT_EQ(ProfileJobState().loadStarted, 1);
  // The job's thread leaves the live block, which the game thread reads every frame, as it was;
  // the block loaded becomes it when the game thread takes it, once.
  EXPECT_EQ(EncodeProfileSave(record.save), defaults);
  TakeLoadedProfile(record);
  EXPECT_EQ(EncodeProfileSave(record.save), bytes);
  // Marks the live block after the first take. If a second take copied the loaded block again,
  // spare would go back to 0xA1B2C3D4.
  record.save.spare = 7;
  TakeLoadedProfile(record);
  EXPECT_EQ(record.save.spare, 7u);
}

TEST_F(ProfileSaveTest, APlayerIndexOutsideTheTwoUsesRecordZero) {
  PlayerRecords()[0].snapshot.spare = 0x1234u;
  for (const uint32_t index : {2u, 0xFFFFFFFFu}) {
    // Removed in each pass, so that the file found after the save was written by this index and
    // not by the one before.
    std::filesystem::remove(SettingFile("User"));
    ProfileSave::SaveJob(index);
    EXPECT_TRUE(fs::exists(SettingFile("User"))) << index;
    EXPECT_FALSE(fs::exists(SettingFile("Player2"))) << index;
    // Cleared between save and load, so 0x1234 can only come back through the stored block.
    PlayerRecords()[0].save.spare = 0;
    ProfileSave::LoadJob(index);
    TakeLoadedProfile(PlayerRecords()[0]);
    EXPECT_EQ(PlayerRecords()[0].save.spare, 0x1234u) << index;
  }
}

// A stored block out of range comes out of the load, the direct read and the job alike, made
// safe; the fields in range are loaded as stored.
TEST_F(ProfileSaveTest, AnOutOfRangeBlockIsLoadedMadeSafe) {
  // Four fields go out of range: label mode 9, a NaN sound volume, a music volume of 2 and grade
  // 200 at index 7. The others keep their fixture values, so the same load also shows what must
  // not change.
  ProfileSaveBytes bytes = FixtureBlock();
  loom::memory::WriteBE32(&bytes[4], 9);  // label mode
  loom::memory::WriteBEFloat(&bytes[12], std::numeric_limits<float>::quiet_NaN());
  loom::memory::WriteBEFloat(&bytes[16], 2.0f);
  bytes[20 + 7] = 200;
  const std::string file(bytes.begin(), bytes.end());
  temp_.WriteFile(SettingFile("User"), file);
  temp_.WriteFile(SettingFile("Player2"), file);

  PlayerRecord& first = PlayerRecords()[0];
  PlayerRecord& second = PlayerRecords()[1];
  // Player 0 is loaded by the direct read and player 1 by the job. Both leave the block waiting,
  // so the loop takes it for each record before looking at save.
  ASSERT_EQ(ReadProfileSave(first), kProfileLoaded);
  EXPECT_EQ(ProfileSave::LoadJob(1), 1u);
  EXPECT_EQ(ProfileJobState().result, static_cast<int32_t>(kProfileLoaded));
  for (PlayerRecord* record : {&first, &second}) {
    SCOPED_TRACE(record->playerNumber);
    TakeLoadedProfile(*record);
    EXPECT_EQ(record->save.promptLabelMode, 1u);
    EXPECT_EQ(record->save.soundVolume, 1.0f);
    EXPECT_EQ(record->save.musicVolume, 1.0f);
    EXPECT_EQ(record->save.bestGrade[7], 0xFF);
    // Grade 8 sits next to the repaired one and is the highest grade kept, so the repair works on
    // single entries.
    EXPECT_EQ(record->save.bestGrade[8], 8);
    EXPECT_EQ(record->save.spare, 0xA1B2C3D4u);
  }
}

TEST_F(ProfileSaveTest, AProfileWithoutTheSettingKeepsTheDefaults) {
  PlayerRecord& record = PlayerRecords()[0];
  // A missing setting has its own result, apart from a failed load, and the live block still holds
  // what Reset gave it.
  EXPECT_EQ(ReadProfileSave(record), kProfileNoData);
  EXPECT_EQ(record.save.initialHelp, 1);
  EXPECT_EQ(record.save.promptLabelMode, 1u);
  EXPECT_EQ(record.save.musicVolume, md::Data().kDefaultVolume);
  EXPECT_EQ(record.save.bestGrade[0], 0xFF);
}

TEST_F(ProfileSaveTest, ABlockOfAnotherSizeFailsAndNothingIsCopied) {
  fwk::test::CategoryCapture game("game");
  PlayerRecord& record = PlayerRecords()[0];
  // One byte less and one byte more than 564: a longer block is refused too, not cut to size.
  for (const size_t size : {563u, 565u}) {
    temp_.WriteFile(SettingFile("User"), std::string(size, '\x42'));
    EXPECT_EQ(ReadProfileSave(record), kProfileLoadFailed) << size;
    EXPECT_EQ(record.save.initialHelp, 1) << size;
  }
  ASSERT_FALSE(game.Lines().empty());
  EXPECT_EQ(game.Lines().back().level, spdlog::level::warn);
  // Size 565 was tried last, so the last line logged has to name it.
  EXPECT_EQ(game.Lines().back().text,
            "Profile load for player 0 (user 0) failed: the stored block has 565 bytes, not 564");
}

TEST_F(ProfileSaveTest, ARecordWithoutAConsoleUserFailsWithItsStartedByteSet) {
  // Console users run from 0 to 3; -1 and 4 are the nearest values outside on either side.
  for (const int32_t user : {-1, 4}) {
    PlayerRecord& record = PlayerRecords()[0];
    record.userIndex = user;
    // Cleared in each pass, because the job state outlives the calls and a byte left at 1 would
    // prove nothing.
    ProfileJobState().loadStarted = 0;
    ProfileJobState().saveStarted = 0;
    EXPECT_EQ(ReadProfileSave(record), kProfileLoadFailed) << user;
    EXPECT_EQ(WriteProfileSave(record), kProfileSaveFailed) << user;
    EXPECT_EQ(ProfileJobState().loadStarted, 1);
    EXPECT_EQ(ProfileJobState().saveStarted, 1);
  }
  // A refused save must fail before it creates any folder under the user data root.
  EXPECT_FALSE(fs::exists(temp_.path() / "4E4D2017"));
}

// The game has two players: users 2 and 3 have no profile here.
TEST_F(ProfileSaveTest, UsersTwoAndThreeHaveNoProfile) {
  PlayerRecord& record = PlayerRecords()[1];
  // These are valid console users, yet both calls report failure, and the read does not answer
  // with "no data".
  for (const int32_t user : {2, 3}) {
    record.userIndex = user;
    EXPECT_EQ(ReadProfileSave(record), kProfileLoadFailed) << user;
    EXPECT_EQ(WriteProfileSave(record), kProfileSaveFailed) << user;
  }
}

TEST_F(ProfileSaveTest, GroupScoresSumTheGroupsSongsInTheVariantsBank) {
  SongCatalogue& catalogue = Catalogue();
  // The catalogue frees the group and its songs when the group is removed, so they are made with
  // new and never deleted here.
  auto* group = new SongGroup;
  group->id = 0;
  catalogue.InsertGroup(group);
  for (const int32_t id : {3, 20}) {
    auto* song = new Song;
    song->id = id;
    song->group = group;
    group->AddSong(song);
    catalogue.InsertSong(song);
  }
  PlayerRecord& record = PlayerRecords()[0];
  record.bestScores[3][1] = 100;
  record.bestScores[20][1] = 23;
  // The second bank starts 35 rows on, so song 3 has its second score in row 38. The sum is 100 +
  // 23 = 123 in the first bank and 5000 in the second.
  record.bestScores[35 + 3][1] = 5000;
  EXPECT_EQ(Player::SumGroupScores(record, 0, 1, 0), 123u);
  EXPECT_EQ(Player::SumGroupScores(record, 0, 1, 2), 123u) << "only 1 picks the second bank";
  EXPECT_EQ(Player::SumGroupScores(record, 0, 1, 1), 5000u);
  // A group that isn't in the catalogue sums to 0, as does column 3, where the case stored no
  // score.
  EXPECT_EQ(Player::SumGroupScores(record, 1, 1, 0), 0u);
  EXPECT_EQ(Player::SumGroupScores(record, 0, 3, 0), 0u);
  // The catalogue is shared by the process, so the group must not stay behind for the next case.
  catalogue.RemoveGroup(0);
}

}  // namespace
}  // namespace game
