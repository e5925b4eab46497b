/*
 * Checks a file reader with two modes: reads streamed from the open file, and reads from a copy
 * that LoadToMemory makes after Open. An in-memory set of files stands in for the disc and can
 * deliver too few bytes, fail reads or report a false size. A DataFile built with false reports
 * failures by return value, while a default one ends in the disc error path. The last test covers
 * the plain handle routines, which have no such choice.
 */
#include "game/foundation/data_file.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "game/module_data.h"
#include "tests/game/foundation/disc_error_expect.h"
#include "tests/game/foundation/memory_game_files.h"

namespace game {
namespace {

using testing::MemoryGameFiles;

class DataFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    md::LoadSynthetic();
    files_.Add("game:\\ten.bin", "0123456789");
  }
  MemoryGameFiles files_;
};

TEST_F(DataFileTest, OpenTakesSizeAndPath) {
  DataFile file(false);
  EXPECT_FALSE(file.isOpen());
  EXPECT_TRUE(file.failIsFatal() == false);
  ASSERT_TRUE(file.Open("game:\\ten.bin"));
  EXPECT_TRUE(file.isOpen());
  EXPECT_EQ(file.size(), 10u);
  EXPECT_EQ(file.path(), "game:\\ten.bin");
  EXPECT_EQ(file.position(), 0u);
  EXPECT_TRUE(DataFile().failIsFatal());
}

// A read that runs past the end copies what is left, fills the rest with 0xFF and returns false.
// With 4 bytes left and 10 asked, that is 6789 and six 0xFF bytes. A read that starts at the end,
// or asks for zero bytes, also returns false but leaves the destination untouched.
TEST_F(DataFileTest, MemoryModeReadsAndFillsPastTheEnd) {
  struct Step {
    uint32_t count;
    bool ok;
    std::string bytes;  // what the destination holds afterwards ('.' untouched)
    uint32_t position;
  };
  const struct {
    const char* name;
    uint32_t skip;  // bytes read before the step
    Step step;
  } cases[] = {
      {"whole file", 0, {10, true, "0123456789", 10}},
      {"exactly the rest", 6, {4, true, "6789......", 10}},
      {"ten with four left", 6, {10, false, "6789\xFF\xFF\xFF\xFF\xFF\xFF", 10}},
      {"at the end", 10, {3, false, "..........", 10}},
      {"zero bytes", 0, {0, false, "..........", 0}},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    DataFile file(false);
    ASSERT_TRUE(file.Open("game:\\ten.bin"));
    file.LoadToMemory();
    ASSERT_TRUE(file.inMemory());
    std::array<char, 10> skipped{};
    // Reading zero bytes returns false, so a skip of 0 must not reach the ASSERT.
    if (tc.skip > 0) {
      ASSERT_TRUE(file.Read(skipped.data(), tc.skip));
    }
    std::string destination(10, '.');
    EXPECT_EQ(file.Read(destination.data(), tc.step.count), tc.step.ok);
    EXPECT_EQ(destination, tc.step.bytes);
    EXPECT_EQ(file.position(), tc.step.position);
  }
}

// The position moves by the bytes that really arrived, even when the read fails: asking the short
// file for 6 bytes gives 4 and leaves the position at 4.
TEST_F(DataFileTest, StreamedReadsMustDeliverEveryByte) {
  files_.Add("game:\\short.bin", "abcdef", {.shortReadBy = 2});
  files_.Add("game:\\broken.bin", "abcdef", {.failReads = true});
  const struct {
    const char* path;
    uint32_t count;
    bool ok;
    uint32_t position;
  } cases[] = {
      {"game:\\ten.bin", 10, true, 10},   {"game:\\ten.bin", 4, true, 4},
      {"game:\\ten.bin", 11, false, 10},   // the file ends first
      {"game:\\short.bin", 6, false, 4},   // fewer bytes, reported as success
      {"game:\\broken.bin", 6, false, 0},  // a device error
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(std::string(tc.path) + " " + std::to_string(tc.count));
    DataFile file(false);
    ASSERT_TRUE(file.Open(tc.path));
    // Larger than the biggest count, 11, so that the overlong read stays inside the buffer.
    std::string destination(16, '.');
    EXPECT_EQ(file.Read(destination.data(), tc.count), tc.ok);
    EXPECT_EQ(file.position(), tc.position);
  }
}

TEST_F(DataFileTest, ReopeningStartsAtTheBeginningAndNeverReadsPastTheNewSize) {
  files_.Add("game:\\two.bin", "xy");
  DataFile file(false);
  ASSERT_TRUE(file.Open("game:\\ten.bin"));
  file.LoadToMemory();
  char bytes[8];
  // Leaves the position at 8, beyond the 2 bytes of the file opened next. If it were carried over,
  // the next read would start outside the new buffer.
  ASSERT_TRUE(file.Read(bytes, 8));
  EXPECT_EQ(file.position(), 8u);

  // Open again without Close: the earlier buffer and position must not leak into the new file.
  ASSERT_TRUE(file.Open("game:\\two.bin"));
  EXPECT_EQ(file.position(), 0u);
  EXPECT_FALSE(file.inMemory());
  file.LoadToMemory();
  std::string destination(4, '.');
  // Two bytes exist and four are asked, so the fill starts right after the new file's own data and
  // no digit of the old file may show.
  EXPECT_FALSE(file.Read(destination.data(), 4));
  EXPECT_EQ(destination, "xy\xFF\xFF");
}

// Close gives up the handle and the memory copy, but size and position can still be asked for.
// Only Open resets the position.
TEST_F(DataFileTest, CloseKeepsSizeAndPositionAndLeavesMemoryMode) {
  DataFile file(false);
  ASSERT_TRUE(file.Open("game:\\ten.bin"));
  file.LoadToMemory();
  char bytes[3];
  ASSERT_TRUE(file.Read(bytes, 3));
  file.Close();
  EXPECT_FALSE(file.isOpen());
  EXPECT_FALSE(file.inMemory());
  EXPECT_EQ(file.size(), 10u);
  EXPECT_EQ(file.position(), 3u);
  EXPECT_FALSE(file.Read(bytes, 1));  // nothing left to read from
}

TEST_F(DataFileTest, NonFatalFailuresReturnFalse) {
  DataFile file(false);
  EXPECT_FALSE(file.Open("game:\\missing.bin"));
  EXPECT_FALSE(file.isOpen());
  // This size is one more than 32 bits can hold. Cut to 32 bits it would be 0 and pass for an
  // empty file, so Open has to refuse it.
  files_.Add("game:\\huge.bin", "", {.reportedSize = 0x100000000ull});
  EXPECT_FALSE(file.Open("game:\\huge.bin"));
}

TEST_F(DataFileTest, FatalFailuresEndInTheDiscErrorPath) {
  files_.Add("game:\\short.bin", "abcdef", {.shortReadBy = 1});
  // The second argument is a pattern that the error text must match, hence the escaped dot. It
  // shows that the error names the file.
  EXPECT_DISC_ERROR(DataFile().Open("game:\\missing.bin"), "missing\\.bin");
  EXPECT_DISC_ERROR(
      {
        DataFile file;
        file.Open("game:\\short.bin");
        char bytes[6];
        file.Read(bytes, 6);
      },
      "short\\.bin");
  // LoadToMemory reads the whole file itself, so a short delivery is already fatal here, before
  // any Read.
  EXPECT_DISC_ERROR(
      {
        DataFile file;
        file.Open("game:\\short.bin");
        file.LoadToMemory();
      },
      "short\\.bin");
  // In memory mode a read past the end is fatal as well: 11 bytes are asked of 10, and the 0xFF
  // fill does not make up for it.
  EXPECT_DISC_ERROR(
      {
        DataFile file;
        file.Open("game:\\ten.bin");
        file.LoadToMemory();
        char bytes[11];
        file.Read(bytes, 11);
      },
      "ten\\.bin");
}

TEST_F(DataFileTest, RawHandleRoutines) {
  FileHandleSlot slot;
  char bytes[10];
  EXPECT_FALSE(ReadFileOrDie(slot, bytes, 1));  // no handle: nothing read, no disc error
  EXPECT_TRUE(OpenFileOrDie(slot, "game:\\ten.bin", false));
  EXPECT_TRUE(ReadFileOrDie(slot, bytes, 4));
  EXPECT_EQ(std::string(bytes, 4), "0123");
  // Continues at byte 4, because the open handle keeps the read position between calls.
  EXPECT_TRUE(ReadFileOrDie(slot, bytes, 6));
  EXPECT_EQ(std::string(bytes, 6), "456789");

  // The last argument true creates the file when it does not exist; with false, a missing file is
  // a disc error, as below. The slot still holds the earlier file and is simply reused.
  EXPECT_TRUE(OpenFileOrDie(slot, "game:\\new.bin", true));
  EXPECT_TRUE(files_.Has("game:\\new.bin"));

  EXPECT_DISC_ERROR(OpenFileOrDie(slot, "game:\\missing.bin", false), "missing\\.bin");
  EXPECT_DISC_ERROR(
      {
        OpenFileOrDie(slot, "game:\\ten.bin", false);
        ReadFileOrDie(slot, bytes, 10);
        ReadFileOrDie(slot, bytes, 1);  // past the end: a short read
      },
      "ten\\.bin");
}

}  // namespace
}  // namespace game
