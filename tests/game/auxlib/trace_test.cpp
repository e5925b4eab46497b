/*
 * Checks how formatted text reaches its destination: a bounded buffer, a set of trace hooks, or an
 * info log that grows message by message. FormatBounded is tested alone; Trace is driven through
 * recording hooks, with the category's table entry deciding which of them run and in what order.
 * The hooks are global state, so the fixture saves them, starts from an empty set and puts the
 * saved ones back. FloatToText and InfoLog need just the synthetic tables and local buffers.
 */
#include "game/auxlib/trace.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "game/auxlib/tables.h"
#include "tests/game/auxlib/fixture.h"

namespace game::auxlib {
namespace {

using testing::Reports;
using testing::SyntheticTables;

TEST(FormatBounded, TypedArgumentsAndWhatItRefuses) {
  struct Case {
    std::string format;
    std::vector<FormatArg> args;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"%s=%d %u %x %c%%", {"n", -5, 7u, 255u, 'Z'}, "n=-5 7 ff Z%"},
      {"%d", {std::numeric_limits<int32_t>::min()}, "-2147483648"},
      {"%s %s", {"one"}, "one "},   // a missing argument writes nothing
      {"%d|%s", {"text", 4}, "|"},  // mismatched kinds write nothing
      {"%08X %", {1u}, "%08X %"},   // unknown conversions stay as written
  };
  for (const Case& c : cases) {
    std::vector<char> out(64);
    FormatBounded(out.data(), out.size(), c.format, c.args);
    EXPECT_EQ(std::string(out.data()), c.expected) << c.format;
  }
  // The size passed is 3, so two letters and the terminator fit, and the fourth '#' shows that
  // nothing lands past the limit. A size of 0 has no room even for the terminator, hence the count
  // of 0.
  char small[4] = {'#', '#', '#', '#'};
  const FormatArg arg[] = {"abcdef"};
  const FormatResult result = FormatBounded(small, 3, "%s", arg);
  EXPECT_EQ(std::string(small), "ab");
  EXPECT_TRUE(result.cut);
  EXPECT_EQ(small[3], '#');
  EXPECT_EQ(FormatBounded(small, 0, "%s", arg).written, 0u);
}

struct HookCalls {
  std::vector<std::string> calls;
};

class TraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = GetTraceHooks();
    GetTraceHooks() = TraceHooks{};
    // The hooks capture nothing, so userData is how they reach the recorder. InstallAll leaves it
    // alone and must run after this reset, which would otherwise wipe its hooks.
    GetTraceHooks().userData = &calls_;
  }
  void TearDown() override { GetTraceHooks() = saved_; }
  void InstallAll() {
    TraceHooks& h = GetTraceHooks();
    h.printHook = [](void* d, const char*, const char* text) {
      static_cast<HookCalls*>(d)->calls.push_back(std::string("print:") + text);
    };
    h.fallbackHook = [](void* d) { static_cast<HookCalls*>(d)->calls.push_back("fallback"); };
    h.assertHook = [](void* d, int flag, int, const char*) {
      static_cast<HookCalls*>(d)->calls.push_back("assert:" + std::to_string(flag));
    };
  }

  Tables tables_ = SyntheticTables();
  HookCalls calls_;
  TraceHooks saved_;
};

TEST_F(TraceTest, RoutesByHookAndCategory) {
  GetTraceHooks().fallbackHook = [](void* d) {
    static_cast<HookCalls*>(d)->calls.push_back("fallback");
  };
  Trace(tables_, 5, "silent", {});  // no print hook: the fallback, whatever the category
  EXPECT_EQ(calls_.calls, std::vector<std::string>{"fallback"});

  InstallAll();
  calls_.calls.clear();
  // A category outside the table still reaches the print hook, but as the table's own text: no
  // assert call comes first and the message "x" is lost.
  Trace(tables_, 15, "x", {});
  EXPECT_EQ(calls_.calls, std::vector<std::string>{"print:" + tables_.traceInvalidCategoryText});

  calls_.calls.clear();
  Trace(tables_, 5, "x", {});  // mode 0
  EXPECT_TRUE(calls_.calls.empty());

  const FormatArg arg[] = {7};
  // Both categories call the assert hook before the print hook, with flag 0 for category 0 and
  // flag 1 for category 3. The newline comes from the line format, not from the message.
  Trace(tables_, 0, "seven %d", arg);
  Trace(tables_, 3, "three", {});
  EXPECT_EQ(calls_.calls,
            (std::vector<std::string>{"assert:0", "print:seven 7\n", "assert:1", "print:three\n"}));

  // A category takes three words and its mode is the first, so the mode of category 4 is word 12.
  tables_.traceCategories.words[3 * 4] = 9;  // any other mode: the fallback
  calls_.calls.clear();
  Trace(tables_, 4, "x", {});
  EXPECT_EQ(calls_.calls, std::vector<std::string>{"fallback"});
}

TEST_F(TraceTest, FileModeNeedsEveryFileHookAndAnOpenHandle) {
  InstallAll();
  tables_.traceCategories.words[3 * 2] = kTraceCategoryModeFile;
  struct File {
    std::string written;
    bool open = true;
  } file;
  TraceHooks& h = GetTraceHooks();
  // userData is now a File. The hooks from InstallAll cast it to HookCalls, so none of them may
  // run for the rest of this test.
  h.userData = &file;
  h.openHook = [](void* d, const char*, int mode) -> void* {
    return mode == 2 && static_cast<File*>(d)->open ? d : nullptr;
  };
  Trace(tables_, 2, "dropped", {});  // no write or close hook
  h.writeHook = [](void*, void* handle, const char* text, uint32_t length, uint32_t*) {
    static_cast<File*>(handle)->written.append(text, length);
  };
  h.closeHook = [](void*, void*) {};
  // The open hook hands back the user data as the handle, which is how the write hook finds the
  // File. Once open is false it returns null, and the next line is dropped without a write.
  Trace(tables_, 2, "kept", {});
  file.open = false;
  Trace(tables_, 2, "dropped", {});
  EXPECT_EQ(file.written, "kept\n");
}

TEST_F(TraceTest, MessageIsCutAt1022ThenTheLineFormatAt1023) {
  InstallAll();
  const std::string longText(2000, 'a');
  const FormatArg arg[] = {std::string_view(longText)};
  Trace(tables_, 0, "%s", arg);
  ASSERT_EQ(calls_.calls.size(), 2u);
  // Entry 0 is the assert call. The 2000 letters are cut to 1022, and the newline brings the line
  // to 1023, so it survives.
  EXPECT_EQ(calls_.calls[1], "print:" + std::string(1022, 'a') + "\n");
  tables_.traceLineFormat = "%s%s-";  // the line pass keeps 1023 characters
  calls_.calls.clear();
  Trace(tables_, 0, "%s", arg);
  EXPECT_EQ(calls_.calls[1], "print:" + std::string(1022, 'a') + "-");
}

TEST(FloatToText, SignIntegerAndNineTruncatedDigits) {
  const Tables tables = SyntheticTables();
  // Negative zero gets a plus sign. Magnitudes too large for int32_t stop at 2147483647 with a
  // zero fraction, the sign kept apart, while NaN gives the smallest int32_t after a plus, hence
  // "+-".
  const std::vector<std::pair<float, std::string>> cases = {
      {1.5f, "+1.500000000"},
      {-1.5f, "-1.500000000"},
      {0.1f, "+0.100000000"},
      {3.14159265f, "+3.141592741"},
      {-0.25f, "-0.250000000"},
      {-0.0f, "+0.000000000"},
      {3e9f, "+2147483647.000000000"},
      {std::numeric_limits<float>::infinity(), "+2147483647.000000000"},
      {-std::numeric_limits<float>::infinity(), "-2147483647.000000000"},
      {std::numeric_limits<float>::quiet_NaN(), "+-2147483648.000000000"},
  };
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(std::string(FloatToText(tables, value).data()), text) << value;
  }
  // Truncated, never rounded up into the integer part.
  EXPECT_EQ(std::string(FloatToText(tables, 0.99999994f).data()).substr(0, 9), "+0.999999");
}

TEST(InfoLog, AppendsPrefixAndMessageAndStopsWhenFull) {
  const Tables tables = SyntheticTables();
  Reports reports;
  std::vector<char> text(InfoLog::kSize, '#');
  InfoLog log{&tables, text.data(), 0, 0};
  const FormatArg args[] = {2};
  InfoLog::Print(&log, "first\n", {});
  InfoLog::Print(&log, "second %d\n", args);
  const std::string prefix = tables.logPrefixText;
  EXPECT_EQ(log.messageCount, 2u);
  EXPECT_EQ(std::string(text.data()), prefix + "first\n" + prefix + "second 2\n");
  // "first\n" adds 6 characters and "second 2\n" adds 9, which makes 15 besides the two prefixes;
  // the terminator is not counted in used.
  EXPECT_EQ(log.used, 2 * prefix.size() + 15);
  EXPECT_TRUE(reports.Lines().empty());

  const std::string big(9000, 'b');
  const FormatArg bigArg[] = {std::string_view(big)};
  // The oversized message fills the buffer up to the last byte, which stays the terminator. The
  // one after it finds no room, yet both are counted and both give a report.
  InfoLog::Print(&log, "%s", bigArg);
  EXPECT_EQ(log.used, InfoLog::kSize - 1);
  EXPECT_EQ(text[InfoLog::kSize - 1], '\0');
  InfoLog::Print(&log, "more", {});
  EXPECT_EQ(log.used, InfoLog::kSize - 1);
  EXPECT_EQ(log.messageCount, 4u);
  EXPECT_EQ(reports.Lines(), (std::vector<int>{1585, 1585}));
}

}  // namespace
}  // namespace game::auxlib
