/*
 * Checks both halves of handing launch arguments to a guest program. A command line is first split
 * into texts at blanks and tabs, with quotes keeping blanks together. The texts are then written
 * into guest memory as a vector of 32-bit addresses closed by a zero. The guest half needs its
 * region committed before anything is written, which the fixture does for each test.
 */
#include "runtime/system/launch_arguments.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/memory/memory.h"

namespace loom::system {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

struct SplitCase {
  const char* name;
  const char* line;
  std::vector<std::string> expected;
};

// gtest finds this by argument-dependent lookup and prints a case by its name instead of its
// bytes.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class SplitLaunchCommandLineTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitLaunchCommandLineTest, Splits) {
  EXPECT_THAT(SplitLaunchCommandLine(GetParam().line), ElementsAreArray(GetParam().expected));
}

// Quotes group but do not separate: a"b c"d has no blank outside the quotes, so it stays one
// argument, ab cd. An empty pair still makes an argument, while blanks alone make none.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitLaunchCommandLineTest,
    ::testing::Values(
        SplitCase{"Empty", "", {}}, SplitCase{"OnlyBlanks", " \t ", {}},
        SplitCase{"ConsolePathKeepsBackslashes", "game:\\default.xex", {"game:\\default.xex"}},
        SplitCase{"BlanksAndTabsSeparate", "  a \tb  c ", {"a", "b", "c"}},
        SplitCase{"QuotesKeepBlanks", "x \"two words\" y", {"x", "two words", "y"}},
        SplitCase{"QuotesInsideAnArgument", "a\"b c\"d", {"ab cd"}},
        SplitCase{"EmptyQuotedArgument", "a \"\" b", {"a", "", "b"}},
        SplitCase{"UnclosedQuoteRunsToTheEnd", "a \"b c", {"a", "b c"}},
        SplitCase{"SeventeenthAndLaterDropped",
                  "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17",
                  {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14",
                   "15"}}),
    [](const auto& info) { return std::string(info.param.name); });

class GuestArgumentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(
        memory_.Commit(kLaunchArgumentsAddress, kLaunchArgumentsSize, memory::Protect::kReadWrite));
  }
  std::string TextAt(uint32_t address) const {
    return reinterpret_cast<const char*>(memory_.Translate(address));
  }
  memory::Memory memory_;
};

TEST_F(GuestArgumentsTest, LaysOutTheVectorAndItsTexts) {
  const auto written = WriteGuestArguments(memory_, kLaunchArgumentsAddress, kLaunchArgumentsSize,
                                           {"game:\\default.xex", "", "-x"});
  ASSERT_TRUE(written);
  EXPECT_EQ(written->argc, 3u);
  EXPECT_EQ(written->argv, kLaunchArgumentsAddress);
  std::vector<std::string> read;
  // Each entry is a 4-byte guest address, which has to be translated before its text can be read.
  for (uint32_t i = 0; i < written->argc; ++i) {
    read.push_back(TextAt(memory_.Read32(written->argv + i * 4)));
  }
  EXPECT_THAT(read, ElementsAre("game:\\default.xex", "", "-x"));
  // The entry after the last argument, at index argc, is the closing zero.
  EXPECT_EQ(memory_.Read32(written->argv + 3 * 4), 0u);
}

TEST_F(GuestArgumentsTest, RefusesWhatDoesNotFitOrIsNotMapped) {
  const std::string exactly_fitting(16 - 8 - 1, 'x');  // two pointers, one text with its NUL
  EXPECT_TRUE(WriteGuestArguments(memory_, kLaunchArgumentsAddress, 16, {exactly_fitting}));
  // Eight characters and a NUL need 9 bytes after the 8 of pointers: 17, one more than the 16
  // offered.
  EXPECT_FALSE(WriteGuestArguments(memory_, kLaunchArgumentsAddress, 16, {exactly_fitting + "x"}));
  // The fixture commits only the launch argument region, so this address has no memory behind it.
  EXPECT_FALSE(WriteGuestArguments(memory_, 0x10000000u, 0x1000, {"a"}));
  EXPECT_FALSE(WriteGuestArguments(memory_, kLaunchArgumentsAddress, kLaunchArgumentsSize,
                                   std::vector<std::string>(kMaxLaunchArguments + 1, "a")));
}

}  // namespace
}  // namespace loom::system
