/*
 * Drives the logging set-up from start to shutdown: picking and opening the log file, routing
 * categories to sinks, filtering by level, and surviving failing outputs and abrupt exits. Logging
 * is process-wide, so tests that use it share a fixture that shuts it down afterwards. Lines
 * logged before InitLogging are kept and replayed to the file and to sinks that join later; lines
 * after it go just to the sinks attached at that moment. Where a capture is added relative to
 * InitLogging therefore decides what it sees.
 */
#include "runtime/logging/logging.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <regex>
#include <thread>
#include <vector>

#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace loom::logging {
namespace {

using fwk::test::CaptureSink;
using fwk::test::ReadWholeFile;
using fwk::test::TempFolder;
using fwk::test::TextsOf;

class LoggingTest : public ::testing::Test {
 protected:
  // Runs even when an ASSERT left the test early, and before folder_ is destroyed, so logging is
  // shut down while the folder of its file still exists.
  void TearDown() override { ShutdownLogging(); }

  // Uses the default mode of AddSink, which first replays the early lines kept so far. A test that
  // must not see those adds its sink with kSkip.
  std::shared_ptr<CaptureSink> AddCapture() {
    auto sink = std::make_shared<CaptureSink>();
    AddSink(sink);
    return sink;
  }

  // Sets no explicit log_file, so InitLogging makes up a time-stamped name in the directory. The
  // directory is not created here.
  LogConfig PerRunConfig() const {
    LogConfig config;
    config.log_name = "flarewick";
    config.log_directory = (folder_.path() / "logs").string();
    return config;
  }

  // Call this after a set-up has made the directory: the iterator throws when `logs` does not
  // exist.
  std::vector<std::filesystem::path> LogFiles() const {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path() / "logs")) {
      files.push_back(entry.path());
    }
    return files;
  }

  TempFolder folder_;
};

TEST_F(LoggingTest, PerRunFileIsNamedAfterTheLogNameInTheLogDirectory) {
  ASSERT_TRUE(InitLogging(PerRunConfig()));
  const std::filesystem::path file = GetLogFilePath();
  EXPECT_EQ(file.parent_path(), folder_.path() / "logs");
  // The optional number at the end allows for a name already taken within the same second.
  EXPECT_TRUE(std::regex_match(file.filename().string(),
                               std::regex(R"(flarewick_\d{8}_\d{6}(_\d+)?\.log)")))
      << file;

  LOOM_LOG_INFO("core", "{} starting", "flarewick");
  // Must stay directly below the log statement, as it works out that statement's line number from
  // its own.
  const int line = __LINE__ - 1;
  // An info line may still sit in the file buffer, so flush before reading the file back.
  FlushLogging();
  const std::string text = ReadWholeFile(file);
  EXPECT_NE(text.find("[core] [info]"), std::string::npos) << text;
  EXPECT_NE(text.find(fmt::format("logging_test.cpp:{} ", line)), std::string::npos) << text;
  EXPECT_NE(text.find("] flarewick starting"), std::string::npos) << text;
}

TEST_F(LoggingTest, ExplicitLogFileIsUsedAndItsFolderMade) {
  LogConfig config;
  config.log_file = (folder_.path() / "nested" / "run.log").string();
  ASSERT_TRUE(InitLogging(config));
  EXPECT_EQ(GetLogFilePath(), folder_.path() / "nested" / "run.log");
  // No flush follows, because a line at error level is written out at once.
  GetLoggerRaw("core")->error("plain line");
  EXPECT_NE(ReadWholeFile(GetLogFilePath()).find("[core] [error] plain line"), std::string::npos);
}

TEST_F(LoggingTest, UnopenableLogFileIsReportedAndLoggingGoesOn) {
  const auto sink = AddCapture();
  // A plain file in place of a parent folder makes creating the log folder fail whatever rights
  // the user has, which file permissions would not do for root.
  folder_.WriteFile("blocker", "a file where the log folder should be");
  LogConfig config;
  config.log_name = "flarewick";
  config.log_directory = (folder_.path() / "blocker" / "logs").string();
  EXPECT_FALSE(InitLogging(config));
  EXPECT_TRUE(GetLogFilePath().empty());
  const auto lines = sink->Lines();
  // The capture was there before set-up, so it receives the report that the file could not be
  // opened.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, spdlog::level::err);
  EXPECT_NE(lines[0].text.find("Cannot open log file"), std::string::npos) << lines[0].text;
  LOOM_LOG_INFO("core", "still logging");
  EXPECT_EQ(sink->Lines().size(), 2u);
}

// A log file named on the command line that cannot be opened (a folder) gives way to the per-run
// file, which says so first; with neither, the run has no file and is told so.
TEST_F(LoggingTest, AnExplicitFileThatCannotBeOpenedGivesWayToThePerRunFile) {
  const std::filesystem::path folder = folder_.path() / "a folder";
  std::filesystem::create_directories(folder);
  LogConfig config = PerRunConfig();
  config.log_file = folder.string();
  // Set-up still counts as successful when the fallback file opens, even though the file asked for
  // did not.
  ASSERT_TRUE(InitLogging(config));
  const std::filesystem::path file = GetLogFilePath();
  EXPECT_EQ(file.parent_path(), folder_.path() / "logs");
  FlushLogging();
  const std::string text = ReadWholeFile(file);
  EXPECT_NE(text.find("[core] [warning]"), std::string::npos) << text;
  EXPECT_NE(text.find("Cannot open log file " + folder.string()), std::string::npos) << text;
  EXPECT_NE(text.find("the log is written to " + file.string() + " instead"), std::string::npos)
      << text;
  EXPECT_TRUE(std::filesystem::is_directory(folder));

  // Starts over without the per-run file and without lines kept from the first half, so the new
  // capture holds just what the second set-up reports.
  ShutdownLogging();
  const auto sink = AddCapture();
  // log_file still names the folder, so with the directory gone there is nothing left to fall back
  // to. The report rises from a warning to an error.
  config.log_directory.clear();
  EXPECT_FALSE(InitLogging(config));
  EXPECT_TRUE(GetLogFilePath().empty());
  ASSERT_EQ(sink->Lines().size(), 1u);
  EXPECT_EQ(sink->Lines()[0].level, spdlog::level::err);
}

TEST(LogFileNameTest, NameUnderscoreLocalTimeStampLog) {
  std::tm local{};
  // std::tm counts years from 1900 and months from 0, so month 2 is March and shows up as 03 in
  // the name.
  local.tm_year = 2024 - 1900;
  local.tm_mon = 2;
  local.tm_mday = 5;
  local.tm_hour = 7;
  local.tm_min = 11;
  local.tm_sec = 9;
  // Lets mktime work out daylight saving for that date, so the hour stays 7 in whatever time zone
  // the test runs.
  local.tm_isdst = -1;
  const auto when = std::chrono::system_clock::from_time_t(std::mktime(&local));
  EXPECT_EQ(MakeLogFileName("flarewick", when), "flarewick_20240305_071109.log");
  EXPECT_EQ(MakeLogFileName("", when), "loom_20240305_071109.log");

  // Two runs within one second must not share a file.
  TempFolder folder;
  // The choice looks at what is on disk and adds no number while the plain name is free. The first
  // clash gives _2 and the next _3.
  EXPECT_EQ(ChooseLogFilePath(folder.path(), "flarewick", when),
            folder.path() / "flarewick_20240305_071109.log");
  folder.WriteFile("flarewick_20240305_071109.log", "earlier run");
  EXPECT_EQ(ChooseLogFilePath(folder.path(), "flarewick", when),
            folder.path() / "flarewick_20240305_071109_2.log");
  folder.WriteFile("flarewick_20240305_071109_2.log", "earlier run");
  EXPECT_EQ(ChooseLogFilePath(folder.path(), "flarewick", when),
            folder.path() / "flarewick_20240305_071109_3.log");
}

TEST_F(LoggingTest, AddedSinkGetsEveryLineOfEveryCategoryIncludingLaterOnes) {
  InitLoggingEarly();
  ASSERT_TRUE(InitLogging(PerRunConfig()));
  // Logged after set-up and before the capture joins: the file gets it, the capture does not.
  GetLoggerRaw("core")->info("before the sink");
  // `cpu` exists before the sink is added, while `audio` and `gpu` first appear afterwards. Both
  // kinds have to be connected to it.
  RegisterLogCategory("cpu");
  const auto sink = AddCapture();

  GetLoggerRaw("core")->info("core line");
  LOOM_LOG_WARN("cpu", "tw/td trap hit (type {})", 22u);
  LOOM_LOG_ERROR("audio", "registered after the sink");
  const auto second = AddCapture();
  LOOM_LOG_CRITICAL("gpu", "last");

  const auto lines = sink->Lines();
  // One line each from core, cpu, audio and gpu; the line before the sink is not among them.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].category, "core");
  EXPECT_EQ(lines[1].category, "cpu");
  EXPECT_EQ(lines[1].text, "tw/td trap hit (type 22)");
  EXPECT_EQ(lines[2].category, "audio");
  EXPECT_EQ(lines[3].category, "gpu");
  // The second capture joined just before the final line, and earlier ones logged after set-up are
  // not replayed to it.
  EXPECT_EQ(second->Texts(), std::vector<std::string>{"last"});

  // The file got the same lines.
  FlushLogging();
  const std::string text = ReadWholeFile(GetLogFilePath());
  for (const char* expected :
       {"before the sink", "core line", "[cpu] [warning]", "[audio] [error]", "[gpu] [critical]"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  }

  RemoveSink(sink);
  // Taking one sink away leaves the other attached, so this line raises the count in `second`
  // alone.
  LOOM_LOG_INFO("core", "after removal");
  EXPECT_EQ(sink->Lines().size(), 4u);
  EXPECT_EQ(second->Texts().back(), "after removal");
}

// Unknown command-line flags and refused configuration values are logged before the log file
// is open; the file and the console overlay must still show them.
TEST_F(LoggingTest, LinesLoggedBeforeSetUpReachTheFileAndEverySinkThatJoinsOnce) {
  InitLoggingEarly();
  // This capture gets the early lines live. Set-up must not hand them to it a second time.
  const auto joined_early = AddCapture();
  LOOM_LOG_WARN("core", "Unknown command-line flag --nope ignored");
  const int warn_line = __LINE__ - 1;
  LOOM_LOG_INFO("cpu", "early info");
  const auto watcher = std::make_shared<CaptureSink>();
  // Asks for no replay, so it starts with the first line logged after it joined.
  AddSink(watcher, EarlyLines::kSkip);
  ASSERT_TRUE(InitLogging(PerRunConfig()));
  LOOM_LOG_INFO("core", "after set-up");
  // Joins after set-up and still gets the two early lines, but not the one logged since then.
  const auto joined_late = AddCapture();

  const std::vector<std::string> early = {"Unknown command-line flag --nope ignored", "early info"};
  std::vector<std::string> all = early;
  all.push_back("after set-up");
  EXPECT_EQ(joined_early->Texts(), all);
  EXPECT_EQ(watcher->Texts(), std::vector<std::string>{"after set-up"});
  const auto late = joined_late->Lines();
  ASSERT_EQ(TextsOf(late), early);
  // Replayed lines keep their own category and level and are not reissued under a common one.
  EXPECT_EQ(late[0].category, "core");
  EXPECT_EQ(late[0].level, spdlog::level::warn);
  EXPECT_EQ(late[1].category, "cpu");
  EXPECT_EQ(late[1].level, spdlog::level::info);

  // Once each, in order, with the call site of the line itself.
  FlushLogging();
  const std::string text = ReadWholeFile(GetLogFilePath());
  const size_t warning = text.find(fmt::format(
      "[core] [warning] [logging_test.cpp:{} TestBody] Unknown command-line flag", warn_line));
  ASSERT_NE(warning, std::string::npos) << text;
  // Searches again from one character past the first hit; finding nothing shows that the line was
  // written once.
  EXPECT_EQ(text.find("Unknown command-line flag", text.find("Unknown command-line flag") + 1),
            std::string::npos)
      << text;
  EXPECT_LT(text.find("[cpu] [info]"), text.find("after set-up")) << text;

  // A second set-up (another file) gets them too; lines after set-up are not kept.
  LogConfig second;
  // An explicit path keeps the second file apart from the per-run one, so its content comes from
  // the second set-up alone.
  second.log_file = (folder_.path() / "second.log").string();
  ASSERT_TRUE(InitLogging(second));
  FlushLogging();
  const std::string second_text = ReadWholeFile(folder_.path() / "second.log");
  EXPECT_NE(second_text.find("early info"), std::string::npos) << second_text;
  EXPECT_EQ(second_text.find("after set-up"), std::string::npos) << second_text;
}

TEST_F(LoggingTest, KeptEarlyLinesAreBoundedAndGoWithShutdown) {
  // More lines than are kept, so the limit is reached whatever its exact value.
  constexpr int kLines = 2000;
  for (int i = 0; i < kLines; ++i) {
    LOOM_LOG_INFO("core", "early line {}", i);
  }
  // The capture joins after the loop, so what it holds is purely the replay.
  const std::vector<std::string> texts = AddCapture()->Texts();
  ASSERT_GE(texts.size(), 2u);
  EXPECT_LT(texts.size(), static_cast<size_t>(kLines));
  // The oldest lines are the ones kept: once the store is full, newer ones are just counted, and
  // the last text reports that count.
  EXPECT_EQ(texts.front(), "early line 0");
  EXPECT_THAT(texts.back(), ::testing::MatchesRegex(
                                "[0-9]+ more lines were logged before the log was set up; they "
                                "were not kept"));

  // Shutdown also forgets the kept lines, so a sink added afterwards starts empty.
  ShutdownLogging();
  EXPECT_TRUE(AddCapture()->Texts().empty());
}

TEST_F(LoggingTest, CodeThatAsksSpdlogItselfReachesTheSameCategories) {
  const auto sink = AddCapture();
  spdlog::logger* cpu = GetLoggerRaw("cpu");
  // spdlog's own registry must return the very same logger object, or levels and sinks set through
  // one would be missing from the other.
  EXPECT_EQ(spdlog::get("cpu").get(), cpu);
  spdlog::get("cpu")->warn("through the registry");
  spdlog::info("through the default logger");
  const auto lines = sink->Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].category, "cpu");
  // spdlog's default logger is the `core` category, so calls that name no logger end up there.
  EXPECT_EQ(lines[1].category, "core");
  EXPECT_EQ(lines[1].text, "through the default logger");
}

TEST_F(LoggingTest, CallSiteFileLineAndFunctionArePassedOn) {
  const auto sink = AddCapture();
  LOOM_LOG_INFO("core", "here");
  const int line = __LINE__ - 1;
  const auto lines = sink->Lines();
  ASSERT_EQ(lines.size(), 1u);
  // Compared by file name, because the compiler may record the path along with it.
  EXPECT_EQ(std::filesystem::path(lines[0].file).filename(), "logging_test.cpp");
  EXPECT_EQ(lines[0].line, line);
  // gtest puts the code of a test in a method of this name.
  EXPECT_EQ(lines[0].function, "TestBody");
}

// One probe line: the default level, the levels of single categories, and whether a line of the
// given category and level should come through.
struct LevelCase {
  const char* level_text;
  std::map<std::string, std::string> categories;
  const char* category;
  spdlog::level::level_enum logged_at;
  bool kept;
};

void PrintTo(const LevelCase& c, std::ostream* out) {
  *out << "default " << c.level_text << ", " << c.categories.size() << " category levels, "
       << c.category << " at " << spdlog::level::to_string_view(c.logged_at).data()
       << (c.kept ? " kept" : " dropped");
}

// Adds the parameter to the fixture above, so the shutdown after each test and AddCapture still
// apply.
class LogLevelTest : public LoggingTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(LogLevelTest, DefaultAndPerCategoryLevelsFilterLines) {
  const LevelCase& c = GetParam();
  ASSERT_TRUE(InitLogging(BuildLogConfig(nullptr, c.level_text, c.categories)));
  // Added after set-up on purpose: the complaint about an unknown level text is logged during
  // InitLogging and would be counted with the probe.
  const auto sink = AddCapture();
  GetLoggerRaw(c.category)->log(c.logged_at, "probe");
  EXPECT_EQ(sink->Texts().size(), c.kept ? 1u : 0u);
}

// A category's own level wins in both directions: with default info, `cpu` at debug lets debug
// through, and with default trace, `cpu` at error drops a warning. An unknown default acts as
// info. An unknown category level is ignored, so `chatty` under default warn drops info and keeps
// warn.
INSTANTIATE_TEST_SUITE_P(
    Levels, LogLevelTest,
    ::testing::Values(LevelCase{"info", {}, "core", spdlog::level::debug, false},
                      LevelCase{"info", {}, "core", spdlog::level::info, true},
                      LevelCase{"trace", {}, "core", spdlog::level::trace, true},
                      LevelCase{"warn", {}, "core", spdlog::level::info, false},
                      LevelCase{"Warning", {}, "core", spdlog::level::warn, true},
                      LevelCase{"critical", {}, "core", spdlog::level::err, false},
                      LevelCase{"off", {}, "core", spdlog::level::critical, false},
                      LevelCase{"info", {{"cpu", "debug"}}, "cpu", spdlog::level::debug, true},
                      LevelCase{"info", {{"cpu", "debug"}}, "core", spdlog::level::debug, false},
                      LevelCase{"trace", {{"cpu", "error"}}, "cpu", spdlog::level::warn, false},
                      LevelCase{"trace", {{"cpu", "error"}}, "gpu", spdlog::level::trace, true},
                      // Unknown texts do not silence the log.
                      LevelCase{"loud", {}, "core", spdlog::level::info, true},
                      LevelCase{"loud", {}, "core", spdlog::level::debug, false},
                      LevelCase{"warn", {{"cpu", "chatty"}}, "cpu", spdlog::level::info, false},
                      LevelCase{"warn", {{"cpu", "chatty"}}, "cpu", spdlog::level::warn, true}));

// Letter case does not matter and `warn` and `err` have long forms, but the text is not trimmed:
// `info` with a trailing space is refused, like the empty text.
TEST(LogLevelParseTest, AcceptsTheLevelNamesAndNothingElse) {
  const std::pair<const char*, std::optional<spdlog::level::level_enum>> cases[] = {
      {"trace", spdlog::level::trace},  {"DEBUG", spdlog::level::debug},
      {"info", spdlog::level::info},    {"warn", spdlog::level::warn},
      {"warning", spdlog::level::warn}, {"error", spdlog::level::err},
      {"err", spdlog::level::err},      {"Critical", spdlog::level::critical},
      {"off", spdlog::level::off},      {"", std::nullopt},
      {"verbose", std::nullopt},        {"info ", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(ParseLogLevel(text), expected) << '"' << text << '"';
  }
}

TEST_F(LoggingTest, UnknownLevelTextsAreReportedOnceLoggingIsSetUp) {
  const auto sink = AddCapture();
  const LogConfig config = BuildLogConfig(nullptr, "loud", {{"cpu", "chatty"}, {"gpu", "debug"}});
  EXPECT_EQ(config.level, spdlog::level::info);
  // Just `gpu` is left: an unknown text creates no entry, so `cpu` follows the default level.
  EXPECT_EQ(config.category_levels.size(), 1u);
  ASSERT_TRUE(InitLogging(config));
  // The whole list is compared, so each bad text is reported once and the valid `gpu` level causes
  // no line.
  EXPECT_EQ(sink->Texts(),
            (std::vector<std::string>{
                "Unknown log level 'loud'; using info",
                "Unknown log level 'chatty' for category 'cpu'; it follows the default level"}));
}

TEST_F(LoggingTest, LevelFlagChangesApplyToCategoriesWithoutTheirOwnLevel) {
  ASSERT_TRUE(InitLogging(BuildLogConfig(nullptr, "info", {{"cpu", "error"}})));
  std::string bound_flag;
  std::function<void(std::string_view)> notify;
  // The test plays the part of the flag system: logging hands it a flag name and a function to
  // call on changes, and the returned true says that the binding worked.
  ASSERT_TRUE(RegisterLogLevelCallback(
      [&](std::string_view flag, std::function<void(std::string_view)> callback) {
        bound_flag = flag;
        notify = std::move(callback);
        return true;
      }));
  EXPECT_EQ(bound_flag, "log_level");
  const auto sink = AddCapture();

  // Acts as a change of the flag at run time. The default drops from info to debug, while `cpu`
  // keeps its own error level and still refuses the warning.
  notify("debug");
  GetLoggerRaw("core")->debug("core debug");
  GetLoggerRaw("cpu")->warn("cpu warn");
  EXPECT_EQ(sink->Texts(), std::vector<std::string>{"core debug"});

  // A text that is no level is refused and leaves the current one alone, as the next debug line
  // shows.
  EXPECT_FALSE(SetLogLevel("nonsense"));
  GetLoggerRaw("core")->debug("still debug");
  EXPECT_EQ(sink->Texts().back(), "still debug");
  EXPECT_FALSE(RegisterLogLevelCallback(nullptr));
}

TEST_F(LoggingTest, ArgumentsAreNotEvaluatedBelowTheLevel) {
  const auto sink = AddCapture();
  int evaluated = 0;
  auto count = [&evaluated] { return ++evaluated; };
  // The default level is info, so the macro has to check the level before it evaluates the
  // arguments; otherwise the counter would already be 1.
  LOOM_LOG_DEBUG("cpu", "value {}", count());
  EXPECT_EQ(evaluated, 0);
  LOOM_LOG_INFO("cpu", "value {}", count());
  EXPECT_EQ(evaluated, 1);
  EXPECT_EQ(sink->Texts(), std::vector<std::string>{"value 1"});
}

TEST_F(LoggingTest, ShutdownResetsSinksAndLevelsButKeepsLoggersUsable) {
  // Callers may hold on to this raw pointer, so shutdown must reset the logger in place and not
  // replace it.
  spdlog::logger* cpu = GetLoggerRaw("cpu");
  const auto old_sink = AddCapture();
  ASSERT_TRUE(InitLogging(BuildLogConfig(nullptr, "trace", {{"cpu", "error"}})));
  const std::filesystem::path old_file = GetLogFilePath();
  ShutdownLogging();

  EXPECT_TRUE(GetLogFilePath().empty());
  // Set-up had given `cpu` the level error; after shutdown both that and the trace default are
  // gone.
  EXPECT_EQ(cpu->level(), spdlog::level::info);
  EXPECT_EQ(GetLoggerRaw("cpu"), cpu);
  const auto new_sink = AddCapture();
  cpu->info("after reset");
  cpu->debug("below the default level");
  // Shutdown detached the old sink, so the line logged through the kept pointer reaches the new
  // one alone.
  EXPECT_TRUE(old_sink->Lines().empty());
  EXPECT_EQ(new_sink->Texts(), std::vector<std::string>{"after reset"});
}

TEST_F(LoggingTest, LinesFromManyThreadsAndNewCategoriesAreAllDelivered) {
  const auto sink = AddCapture();
  ASSERT_TRUE(InitLogging(PerRunConfig()));
  constexpr int kThreads = 4;
  constexpr int kLinesPerThread = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kLinesPerThread; ++i) {
        // The four threads walk through the same eight names, so they compete to create each
        // category on its first use as well as to log through it.
        GetLoggerRaw(fmt::format("worker{}", i % 8))->info("thread {} line {}", t, i);
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  // 4 threads with 200 lines each make 800. The joins above guarantee that no line is still on its
  // way when the count is taken.
  EXPECT_EQ(sink->Lines().size(), static_cast<size_t>(kThreads * kLinesPerThread));
}

// A sink that refuses while `failing` is set, as a file on a full disk does: every line and
// flush throws.
class RefusingSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  // Atomic because the test changes it while another thread, such as the background flusher, may
  // be reading it inside the sink.
  std::atomic<bool> failing{true};
  std::atomic<int> taken{0};

 protected:
  void sink_it_(const spdlog::details::log_msg&) override {
    if (failing) throw spdlog::spdlog_ex("Failed writing to file x.log", ENOSPC);
    // Reached just when nothing was thrown, so this counts accepted lines and not attempts.
    ++taken;
  }
  void flush_() override {
    if (failing) throw spdlog::spdlog_ex("Failed flush to file x.log", ENOSPC);
  }
};

// Moves on one character after a hit, so overlapping matches count too: "aa" occurs twice in
// "aaa".
size_t CountOf(const std::string& text, std::string_view part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// The sink that fails keeps no line from the sinks after it, is said once on standard error,
// and takes lines again once it can.
TEST_F(LoggingTest, ASinkThatRefusesIsSaidOnceAndTakesLinesAgainWhenItCan) {
  ASSERT_TRUE(InitLogging(PerRunConfig()));
  const auto refusing = std::make_shared<RefusingSink>();
  // Placed ahead of the capture, so a line has to get past the failing sink before it reaches the
  // working one.
  AddSink(refusing, EarlyLines::kSkip);
  const auto after = AddCapture();
  ::testing::internal::CaptureStderr();
  LOOM_LOG_INFO("core", "first");
  LOOM_LOG_WARN("core", "second, flushed at once");
  // The sink throws on this flush, and the exception must not reach the caller.
  EXPECT_NO_THROW(FlushLogging());
  LOOM_LOG_ERROR("online", "third");
  const std::string said = ::testing::internal::GetCapturedStderr();
  // Three refused lines and the refused flush in between still give a single message.
  EXPECT_EQ(CountOf(said, "Log output failed"), 1u) << said;
  EXPECT_NE(said.find("x.log"), std::string::npos) << said;
  EXPECT_THAT(after->Texts(), testing::ElementsAre("first", "second, flushed at once", "third"));
  EXPECT_EQ(refusing->taken, 0);

  refusing->failing = false;
  LOOM_LOG_INFO("core", "room again");
  EXPECT_NO_THROW(FlushLogging());
  // Lines refused earlier are not offered again: the count is 1 for the new line, not 4.
  EXPECT_EQ(refusing->taken, 1);
  EXPECT_NE(ReadWholeFile(GetLogFilePath()).find("room again"), std::string::npos);
  RemoveSink(refusing);
}

#if defined(__linux__)
// /dev/full takes the open and refuses every write: the file sink throws on each flush, the
// background flusher's included, and the process goes on.
TEST_F(LoggingTest, ALogFileOnAFullDiskNeverEndsTheProcess) {
  if (!std::filesystem::is_character_file("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  LogConfig config;
  config.log_file = "/dev/full";
  ::testing::internal::CaptureStderr();
  // Opening the device works, so set-up succeeds and the trouble starts with the first write.
  ASSERT_TRUE(InitLogging(config));
  const auto after = AddCapture();
  for (int i = 0; i < 3; ++i) LOOM_LOG_INFO("core", "line {}", i);
  LOOM_LOG_WARN("core", "a warning is flushed at once");
  EXPECT_NO_THROW(FlushLogging());
  LOOM_LOG_INFO("core", "left for the background flusher");
  // Gives the background flusher time to run while standard error is still captured, so a second
  // message from it would be counted below.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(CountOf(said, "Log output failed"), 1u) << said;
  EXPECT_NE(said.find("No space left on device"), std::string::npos) << said;
  // Three numbered lines, the warning and the last info line: the capture misses none of them
  // although the file takes nothing.
  EXPECT_EQ(after->Lines().size(), 5u);
}
#endif

#if !defined(_WIN32)
// The framework ends the process with `_Exit` after FlushLogging; a crash path ends it after a
// warning or worse. Both must leave their lines in the file.
TEST_F(LoggingTest, LinesSurviveAHardExit) {
  const LogConfig config = PerRunConfig();
  // The statement runs in a child process, so its logging state never touches this one. `_exit`
  // skips destructors and stream flushing, so what the parent finds in the file had been written
  // out before it.
  EXPECT_EXIT(
      {
        InitLogging(config);
        LOOM_LOG_INFO("core", "Title terminated; hard-exiting process.");
        FlushLogging();
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  auto files = LogFiles();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_NE(ReadWholeFile(files[0]).find("Title terminated; hard-exiting process."),
            std::string::npos);
  // Removed so that the second child's file is again the only one, whether or not it starts within
  // the same second.
  std::filesystem::remove(files[0]);

  EXPECT_EXIT(
      {
        InitLogging(config);
        LOOM_LOG_INFO("core", "info line first");
        LOOM_LOG_CRITICAL("cpu", "critical line, then no flush");
        _exit(3);
      },
      ::testing::ExitedWithCode(3), "");
  files = LogFiles();
  ASSERT_EQ(files.size(), 1u);
  const std::string text = ReadWholeFile(files[0]);
  // The info line was not flushed when it was logged. The critical line after it flushes the file,
  // which carries the earlier line along.
  EXPECT_NE(text.find("info line first"), std::string::npos) << text;
  EXPECT_NE(text.find("critical line, then no flush"), std::string::npos) << text;
}
#endif

}  // namespace
}  // namespace loom::logging
