/*
 * Drives a title's profile settings through the XUser calls and the store, and compares the
 * answers with the files on disk. The fixture puts one set of services on a temporary folder. Most
 * tests send a request with a completion block and wait for it, so the worker has finished with
 * the files before they are inspected. Damage and leftovers are made by writing files directly
 * into the folder, and a further store on the same root stands for the next start. The last test
 * does not wait, but races a cancel against the worker.
 */
#include "runtime/profile/profile_store.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "runtime/memory/endian.h"
#include "runtime/profile/xuser_profile.h"
#include "tests/runtime/profile/profile_test_support.h"
#include "tests/support/log_capture.h"
#include "tests/support/set_aside_names.h"
#include "tests/support/temp_folder.h"

namespace loom::profile {
namespace {

using namespace test;
namespace fs = std::filesystem;
using system::kErrorIoPending;

class ProfileStoreTest : public ::testing::Test {
 protected:
  // The file name is the id as eight upper-case hexadecimal digits, so 0x63E83FFF becomes 63E83FFF
  // with no extension.
  fs::path UserFile(const char* folder, uint32_t id = kSaveSettingId) const {
    return temp_.path() / "4E4D2017" / "profile" / folder / fmt::format("{:08X}", id);
  }

  // Declared before services_, which takes its path. Members are destroyed in reverse order, so
  // the worker has stopped before the folder object goes.
  fwk::test::TempFolder temp_;
  ProfileServices services_{temp_.path()};
};

TEST_F(ProfileStoreTest, ASizeQueryAnswersAtOnceWithTheSizeTheIdsNeed) {
  uint32_t id = kSaveSettingId;
  for (const bool with_block : {false, true}) {
    SCOPED_TRACE(with_block);
    system::XOverlapped block;
    uint32_t size = 0;
    EXPECT_EQ(XUserReadProfileSettings(0, 0, 0, nullptr, 1, &id, &size, nullptr,
                                       with_block ? &block : nullptr),
              system::kErrorInsufficientBuffer);
    EXPECT_EQ(size, 1048u);  // header, one record, the setting's 1,000 bytes
    EXPECT_EQ(block.status.load(), 0u) << "a size answer never completes the block";
    // A buffer one byte short is too small as well.
    std::vector<uint8_t> buffer(1047);
    // The size goes in as the buffer's length and comes back as the length needed, so it must be
    // set again after the query above left 1048 in it.
    size = 1047;
    EXPECT_EQ(XUserReadProfileSettings(0, 1, 0, nullptr, 1, &id, &size, buffer.data(),
                                       with_block ? &block : nullptr),
              system::kErrorInsufficientBuffer);
    EXPECT_EQ(size, 1048u);
  }
}

TEST_F(ProfileStoreTest, AMissingFileReadsAsASettingWithoutData) {
  // A missing file is a successful read. The caller tells it from a stored value by the record's
  // source, not by the status.
  const ReadOutcome read = ReadWithBlock(0);
  EXPECT_EQ(read.answer, kErrorIoPending);
  EXPECT_EQ(read.status, system::kErrorSuccess);
  const std::optional<ProfileSetting> record = ResultRecord(read.buffer, 0);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->source, kSourceNone);
  EXPECT_EQ(record->setting_id, kSaveSettingId);
  EXPECT_EQ(record->data_size, 0u);
  EXPECT_EQ(record->data, nullptr);
  EXPECT_FALSE(fs::exists(temp_.path() / "4E4D2017")) << "a read never makes the folder";
}

TEST_F(ProfileStoreTest, AWrittenValueReadsBackFromEachPlayersOwnFolder) {
  const std::string one(564, 'a');
  const std::string two(564, 'b');
  // Both values are written before either is read. If the two users shared one file, user 0 would
  // read back the b's.
  EXPECT_EQ(WriteWithBlock(0, one), system::kErrorSuccess);
  EXPECT_EQ(WriteWithBlock(1, two), system::kErrorSuccess);
  EXPECT_EQ(fwk::test::ReadWholeFile(UserFile("User")), one);
  EXPECT_EQ(fwk::test::ReadWholeFile(UserFile("Player2")), two);

  EXPECT_EQ(ReadStoredValue(1), two);
  EXPECT_EQ(ReadStoredValue(0), one);
}

TEST_F(ProfileStoreTest, AFileLargerThanTheSettingAllowsIsUnreadable) {
  // One byte over the 1,000 the setting allows. The request is still accepted as pending, and the
  // error arrives only through the block.
  temp_.WriteFile(UserFile("User"), std::string(1001, 'x'));
  const ReadOutcome read = ReadWithBlock(0);
  EXPECT_EQ(read.answer, kErrorIoPending);
  EXPECT_EQ(read.status, system::kErrorInvalidData);
}

// Users 2 and 3 exist on the console but not in a two-player game; 4 and up are not users.
TEST_F(ProfileStoreTest, UsersWithoutAPlayerAreRefusedThroughTheBlock) {
  const std::string value(564, 'c');
  for (const uint32_t user : {2u, 3u, 4u}) {
    SCOPED_TRACE(user);
    const uint32_t expected = user < 4 ? system::kErrorNoSuchUser : system::kErrorInvalidParameter;
    EXPECT_EQ(ReadWithBlock(user).status, expected);
    EXPECT_EQ(WriteWithBlock(user, value), expected);
  }
  EXPECT_FALSE(fs::exists(temp_.path() / "4E4D2017"));
}

TEST_F(ProfileStoreTest, AWriteChecksEveryRecordBeforeWritingAny) {
  const std::string good(564, 'g');
  const std::string too_large(1001, 'l');
  // The first record is valid and the second is one byte too large. A store that wrote while it
  // was still checking would already have made the first file, so the missing folder below proves
  // the order.
  const ProfileSetting records[] = {
      {kSourceTitle, 0, kSaveSettingId, kSettingTypeBinary, 564,
       reinterpret_cast<const uint8_t*>(good.data())},
      {kSourceTitle, 0, 0x63E83FFEu, kSettingTypeBinary, 1001,
       reinterpret_cast<const uint8_t*>(too_large.data())},
  };
  system::XOverlapped block;
  EXPECT_EQ(XUserWriteProfileSettings(0, 2, records, &block), kErrorIoPending);
  EXPECT_EQ(system::XGetOverlappedResult(&block, nullptr, true), system::kErrorInvalidParameter);
  EXPECT_NE(system::XGetOverlappedExtendedError(&block), 0u);
  EXPECT_FALSE(fs::exists(temp_.path() / "4E4D2017")) << "nothing is touched";

  // Other ids this store does not keep: not binary, or outside the title's range.
  for (const uint32_t id : {0x13E83FFFu, 0x63E80001u}) {
    const ProfileSetting record{kSourceTitle, 0, id, kSettingTypeBinary, 4, nullptr};
    EXPECT_EQ(services_.store.Write(0, {&record, 1}), system::kErrorInvalidParameter) << id;
  }
}

TEST_F(ProfileStoreTest, ANullRecordIsSkipped) {
  const std::string value(564, 'n');
  // The null record comes first, so the file written for the second one shows that skipping does
  // not end the loop.
  const ProfileSetting records[] = {
      {kSourceTitle, 1, 0x63E80000u, kSettingTypeNull, 0, nullptr},
      {kSourceTitle, 1, kSaveSettingId, kSettingTypeBinary, 564,
       reinterpret_cast<const uint8_t*>(value.data())},
  };
  // Without a block the call returns the final result itself instead of the pending code.
  EXPECT_EQ(XUserWriteProfileSettings(1, 2, records, nullptr), system::kErrorSuccess);
  EXPECT_EQ(fwk::test::ReadWholeFile(UserFile("Player2")), value);
  EXPECT_FALSE(fs::exists(UserFile("Player2", 0x63E80000u)));
}

// A file that the run could not read, or whose size is not the new value's, is kept beside the
// new one; a file that reads fine is simply replaced.
TEST_F(ProfileStoreTest, ADamagedFileIsMovedAsideBeforeItIsReplaced) {
  fwk::test::CategoryCapture core("core");
  const fs::path file = UserFile("User");
  const fs::path aside = fs::path(file.string() + ".bad");
  const std::string value(564, 'v');
  struct Case {
    const char* name;
    std::string old_content;
    bool read_first;
    bool kept_aside;
  };
  // The new value is 564 bytes. The 1,001-byte file is found unreadable by the read, the 100-byte
  // file differs in size without being read, and the 564-byte file passes both tests and leaves no
  // copy.
  const Case cases[] = {
      {"unreadable in this run", std::string(1001, 'u'), true, true},
      {"another size", std::string(100, 's'), false, true},
      {"readable, same size", std::string(564, 'r'), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A copy left by the case before would make the check for .bad meaningless in this one.
    fs::remove(aside);
    temp_.WriteFile(file, c.old_content);
    if (c.read_first) ReadWithBlock(0);
    EXPECT_EQ(WriteWithBlock(0, value), system::kErrorSuccess);
    EXPECT_EQ(fwk::test::ReadWholeFile(file), value);
    EXPECT_EQ(fs::exists(aside), c.kept_aside);
    if (c.kept_aside) {
      EXPECT_EQ(fwk::test::ReadWholeFile(aside), c.old_content);
    }
  }
  bool warned = false;
  for (const auto& line : core.Lines()) {
    warned |= line.level == spdlog::level::warn && line.text.find(".bad") != std::string::npos;
  }
  EXPECT_TRUE(warned);
}

// A file damaged again is kept beside the copy kept earlier, never over it, and the warning names
// the copy it made.
TEST_F(ProfileStoreTest, ADamagedFileIsKeptBesideTheCopyKeptEarlier) {
  fwk::test::CategoryCapture core("core", spdlog::level::warn);
  const fs::path file = UserFile("User");
  // Five and six bytes, both unlike the 564 of the new value, so each write has to set the old
  // file aside. The second round puts its damaged file over the value saved in the first.
  for (const char* old_content : {"first", "second"}) {
    temp_.WriteFile(file, old_content);
    EXPECT_EQ(WriteWithBlock(0, std::string(564, 'v')), system::kErrorSuccess);
  }
  EXPECT_EQ(fwk::test::ReadWholeFile(file.string() + ".bad"), "first");
  EXPECT_EQ(fwk::test::ReadWholeFile(file.string() + ".bad2"), "second");
  // Stops the test before back() is called on an empty list.
  ASSERT_FALSE(core.Texts().empty());
  EXPECT_NE(core.Texts().back().find("kept as " + file.string() + ".bad2"), std::string::npos)
      << core.Texts().back();
}

// A save ended midway leaves a setting's temporary file; the next start removes it, and nothing
// else of the folders.
TEST_F(ProfileStoreTest, ASettingsLeftoverTemporaryFileGoesAtTheNextStart) {
  for (const char* folder : {"User", "Player2"}) {
    const fs::path setting = UserFile(folder);
    temp_.WriteFile(setting, "whole");
    temp_.WriteFile(setting.string() + ".tmp", "torn");
    // Each decoy misses the form of a setting's name in one way: no hexadecimal id, lower-case
    // letters, seven digits, or a ninth character. A looser match in the clean-up would delete one
    // of them.
    for (const char* decoy : {"notes.tmp", "63e80000.tmp", "1234567.tmp", "63E80000X.tmp"}) {
      temp_.WriteFile(setting.parent_path() / decoy, "theirs");
    }
  }
  // The constructor does the clean-up. The fixture's own store was built before these files
  // existed, so it cannot have removed them.
  const ProfileStore next(temp_.path(), kTitleId);
  for (const char* folder : {"User", "Player2"}) {
    SCOPED_TRACE(folder);
    const fs::path setting = UserFile(folder);
    EXPECT_FALSE(fs::exists(setting.string() + ".tmp"));
    EXPECT_EQ(fwk::test::ReadWholeFile(setting), "whole");
    for (const char* decoy : {"notes.tmp", "63e80000.tmp", "1234567.tmp", "63E80000X.tmp"}) {
      EXPECT_TRUE(fs::exists(setting.parent_path() / decoy)) << decoy;
    }
  }
}

TEST_F(ProfileStoreTest, ADamagedFileThatCannotBeMovedIsNeverWrittenOver) {
  const fs::path file = UserFile("User");
  const std::string old_content(100, 'o');
  temp_.WriteFile(file, old_content);
  // Every name the damaged file could go to is taken.
  fwk::test::TakeEverySetAsideName(file);
  // The old file is 100 bytes and would have to be moved first. As that is impossible, the save
  // fails and the old content stays.
  EXPECT_EQ(WriteWithBlock(0, std::string(564, 'w')), system::kErrorAccessDenied);
  EXPECT_EQ(fwk::test::ReadWholeFile(file), old_content);
}

// The owner may free its buffer as soon as the cancel returns, whichever way the race went.
TEST_F(ProfileStoreTest, ACancelRacingACompletionNeverLeavesTheRequestWritingTheBuffer) {
  // Gives each read below a stored value to copy, so a late completion would really write into the
  // buffer.
  WriteWithBlock(0, std::string(564, 'k'));
  uint32_t id = kSaveSettingId;
  // Many rounds give both the worker and the cancel a chance to come first.
  for (int round = 0; round < 300; ++round) {
    auto buffer = std::make_unique<uint8_t[]>(1048);
    auto block = std::make_unique<system::XOverlapped>();
    uint32_t size = 1048;
    ASSERT_EQ(XUserReadProfileSettings(0, 0, 0, nullptr, 1, &id, &size, buffer.get(), block.get()),
              kErrorIoPending);
    // The cancel succeeds even when the read has already completed. The status must be final by
    // the time it returns, so pending is not accepted below.
    EXPECT_EQ(system::XCancelOverlapped(block.get()), system::kErrorSuccess);
    const uint32_t status = block->status.load(std::memory_order_acquire);
    ASSERT_TRUE(status == system::kErrorSuccess || status == system::kErrorCancelled) << status;
    // From here a request still in flight would write to freed memory, which a tool such as
    // AddressSanitizer reports.
    buffer.reset();
    block.reset();
  }
}

}  // namespace
}  // namespace loom::profile
