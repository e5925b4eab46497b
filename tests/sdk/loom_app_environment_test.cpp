/*
 * Starts test applications through SetupEnvironment alone and checks which paths, flags and log
 * levels they end up with. A test first sets flags, the path hook or a configuration file, since
 * the start reads them, and only then calls SetupEnvironment. Results are read back from the
 * application's accessors, the flag registry, the loggers and the captured log lines. Flags and
 * logging belong to the process rather than to one application, which matters where a test starts
 * a second one.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runtime/cvar/cvar.h"
#include "runtime/filesystem/folders.h"
#include "runtime/logging/logging.h"
#include "tests/sdk/test_app.h"

namespace fwk::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

class SetupEnvironmentTest : public FrameworkTest {
 protected:
  // The lines from "testapp starting" on, without what the pattern puts before the message (time,
  // category, level, call site); none of these messages holds "] ".
  std::vector<std::string> StartingLines(const loom::LoomApp& app) {
    std::vector<std::string> lines;
    bool started = false;
    for (const std::string& text : CapturedTexts(app)) {
      // Once set, the mark stays set, and it is updated before the check below, so the "testapp
      // starting" line itself is part of the result.
      started = started || text.find("testapp starting") != std::string::npos;
      if (started) {
        // Cuts after the last "] ", which ends the pattern's prefix. Only that one space is
        // dropped, so the two-space indent of lines such as "  User data:" survives and the
        // expectations must spell it out.
        lines.push_back(text.substr(text.rfind("] ") + 2));
      }
    }
    return lines;
  }

  // A fixture member, so that it outlives the applications the test bodies build on it, including
  // two in one test.
  loom::ui::SDLWindowedAppContext context_;
};

TEST_F(SetupEnvironmentTest, WithoutFlagsTheRootsFollowTheUserFolder) {
  TestApp app(context_);
  ASSERT_TRUE(app.SetupEnvironment());
  const std::filesystem::path user = folder_.path() / "xdg" / "testapp";
  EXPECT_TRUE(app.game_data_root().empty());
  EXPECT_EQ(app.user_data_root(), user);
  EXPECT_TRUE(app.update_data_root().empty());
  EXPECT_EQ(app.cache_root(), user / "cache");
  EXPECT_TRUE(app.metadata_root().empty());
  // Unlike the cache, the configuration file does not follow the user folder: its default place is
  // beside the executable, under the application's name.
  EXPECT_EQ(app.config_path(), loom::filesystem::GetExecutableFolder() / "testapp.toml");
  EXPECT_EQ(app.path_config().user_data_root, user);
  EXPECT_EQ(app.path_config().config_file, app.config_path());
  // ElementsAre wants the exact list, so this also proves that the empty game, update and metadata
  // roots get no line at all.
  EXPECT_THAT(StartingLines(app),
              ElementsAre("testapp starting", "  User data:      " + user.string(),
                          "  Cache root:     " + (user / "cache").string()));
  // The order counts: the path hook runs before logging is ready, so what it changes can still
  // take effect for the rest of the start.
  EXPECT_THAT(Hooks().Calls(), ElementsAre("OnConfigurePaths", "OnLoggingReady"));
}

TEST_F(SetupEnvironmentTest, WithoutALogFileTheLogGoesToTheLogsFolderUnderTheAppName) {
  SetFlag("log_file", "");
  TestApp app(context_);
  ASSERT_TRUE(app.SetupEnvironment());
  // The path is copied while logging is still up. The file lies in the executable's folder, not in
  // the test's own one, so the test deletes it itself, after the shutdown, because some platforms
  // refuse to delete an open file.
  const std::filesystem::path log = loom::logging::GetLogFilePath();
  loom::logging::ShutdownLogging();
  std::filesystem::remove(log);
  EXPECT_EQ(log.parent_path(), loom::filesystem::GetExecutableFolder() / "logs");
  EXPECT_TRUE(log.filename().string().starts_with("testapp_")) << log;
  EXPECT_EQ(log.extension(), ".log");
}

TEST_F(SetupEnvironmentTest, RootFlagsAreTakenAndTheCacheFollowsTheUserDataRoot) {
  const std::filesystem::path base = folder_.path();
  SetFlag("game_data_root", (base / "game").string());
  SetFlag("user_data_root", (base / "user").string());
  SetFlag("update_data_root", (base / "update").string());
  SetFlag("metadata_root", (base / "meta").string());
  TestApp app(context_);
  ASSERT_TRUE(app.SetupEnvironment());
  EXPECT_EQ(app.game_data_root(), base / "game");
  EXPECT_EQ(app.cache_root(), base / "user" / "cache");
  EXPECT_THAT(StartingLines(app),
              ElementsAre("testapp starting", "  Game directory: " + (base / "game").string(),
                          "  User data:      " + (base / "user").string(),
                          "  Update data:    " + (base / "update").string(),
                          "  Cache root:     " + (base / "user" / "cache").string(),
                          "  Metadata root:  " + (base / "meta").string()));

  // The user_data_root flag is still set, so the derived cache would again be user/cache; getting
  // "elsewhere" shows that an explicit cache_root wins over the derived one.
  SetFlag("cache_root", (base / "elsewhere").string());
  TestApp second(context_);
  ASSERT_TRUE(second.SetupEnvironment());
  EXPECT_EQ(second.cache_root(), base / "elsewhere");
}

TEST_F(SetupEnvironmentTest, ThePathStepMayChangeEveryPath) {
  TestApp app(context_);
  const std::filesystem::path base = folder_.path();
  // The hook edits the PathConfig in place. The checks below read the game root both from its
  // accessor and from path_config(), so the two must not drift apart.
  app.configure_paths = [&](loom::PathConfig& paths) {
    paths.game_data_root = base / "assets";
    paths.cache_root = base / "c";
    paths.config_file = base / "other.toml";
  };
  ASSERT_TRUE(app.SetupEnvironment());
  EXPECT_EQ(app.game_data_root(), base / "assets");
  EXPECT_EQ(app.path_config().game_data_root, base / "assets");
  EXPECT_EQ(app.cache_root(), base / "c");
  EXPECT_EQ(app.config_path(), base / "other.toml");
}

TEST_F(SetupEnvironmentTest, TheConfigFileComesAfterTheRootsButSetsTheLogging) {
  const std::filesystem::path config = folder_.WriteFile(
      "testapp.toml",
      "[Paths]\ngame_data_root = \"/only/in/the/file\"\n[Logging]\nlog_level = \"debug\"\n");
  TestApp app(context_);
  app.configure_paths = [&](loom::PathConfig& paths) { paths.config_file = config; };
  ASSERT_TRUE(app.SetupEnvironment());
  // The roots are settled before the file is read: the flag takes the file's value, yet the
  // application's own root stays empty. The log level from the same file does apply, as the debug
  // check shows.
  EXPECT_TRUE(app.game_data_root().empty());
  EXPECT_EQ(loom::cvar::GetFlagByName("game_data_root"), "/only/in/the/file");
  EXPECT_TRUE(loom::logging::GetLoggerRaw("core")->should_log(spdlog::level::debug));
  EXPECT_THAT(CapturedTexts(app), Contains(HasSubstr("Loaded config: " + config.string())));
  // The player is told why the root the file gives is not used.
  const std::string ignored = "game_data_root \"/only/in/the/file\" in " + config.string() +
                              " has no effect: give it on the command line (--game_data_root)";
  EXPECT_THAT(CapturedTexts(app), Contains(HasSubstr(ignored)));

  // With a root from a higher source the file's value is simply outranked. (A second start
  // in a process as fresh as the first.)
  loom::logging::ShutdownLogging();
  // The registry still holds the file's value from the first start; setting the flag here replaces
  // it with one of higher rank, which loading the same file again must not override.
  SetFlag("game_data_root", (folder_.path() / "given").string());
  TestApp given(context_);
  given.configure_paths = [&](loom::PathConfig& paths) { paths.config_file = config; };
  ASSERT_TRUE(given.SetupEnvironment());
  EXPECT_EQ(given.game_data_root(), folder_.path() / "given");
  EXPECT_THAT(CapturedTexts(given), Not(Contains(HasSubstr("has no effect"))));
}

// The command line is read before the log file is open; what it got wrong must still be in the
// file and on the console overlay.
TEST_F(SetupEnvironmentTest, CommandLineWarningsReachTheLogFileAndTheConsole) {
  // One flag that does not exist and one known flag with a value that is not a boolean, so both
  // kinds of complaint are covered. Init runs before the application exists.
  const char* const argv[] = {"testapp", "--no_such_flag", "--fullscreen=maybe"};
  loom::cvar::Init(3, argv);
  TestApp app(context_);
  ASSERT_TRUE(app.SetupEnvironment());
  // Lines may still sit in the logger's buffer, so they are flushed before the file is read.
  loom::logging::FlushLogging();
  const std::string log = ReadWholeFile(folder_.path() / "run.log");
  // The first text checks that a held-back warning keeps its level and the source file that raised
  // it, rather than the place that later writes it out.
  for (const char* expected :
       {"[warning] [registry_command_line.cpp:", "Unknown command-line flag --no_such_flag ignored",
        "Flag fullscreen: value \"maybe\" from the command line refused"}) {
    EXPECT_THAT(log, HasSubstr(expected));
  }
  EXPECT_THAT(CapturedTexts(app),
              Contains(HasSubstr("Unknown command-line flag --no_such_flag ignored")));
  EXPECT_THAT(CapturedTexts(app), Contains(HasSubstr("Flag fullscreen: value \"maybe\"")));
}

// The configuration file is read once, through the loader's size cap and its screen for the
// packaged TOML parser: the per-category log levels parse only what the loader let through.
struct RefusedConfig {
  const char* name;
  std::string text;
  std::string warning;  // the one warning, after "Configuration <file> "
};

void PrintTo(const RefusedConfig& c, std::ostream* os) { *os << c.name; }

// The fixture already derives from the GoogleTest base class, so the parameter comes from
// WithParamInterface; TestWithParam would bring in that base a second time.
class RefusedConfigTest : public SetupEnvironmentTest,
                          public ::testing::WithParamInterface<RefusedConfig> {};

TEST_P(RefusedConfigTest, IsRefusedOnceAndSetsNoLogLevel) {
  const std::filesystem::path config = folder_.WriteFile("testapp.toml", GetParam().text);
  TestApp app(context_);
  app.configure_paths = [&](loom::PathConfig& paths) { paths.config_file = config; };
  ASSERT_TRUE(app.SetupEnvironment());
  // Both texts ask for "debug" on this very category, so a level of info shows that nothing in the
  // refused file was applied.
  EXPECT_EQ(loom::logging::GetLoggerRaw("core")->level(), spdlog::level::info);
  std::vector<std::string> warnings;
  for (const std::string& text : CapturedTexts(app)) {
    if (text.find("[warning]") != std::string::npos) {
      warnings.push_back(text.substr(text.rfind("] ") + 2));
    }
  }
  // Exactly one element is allowed: reading the file a second time, for the log categories, would
  // add another warning and fail here.
  EXPECT_THAT(warnings, ElementsAre("Configuration " + config.string() + " " + GetParam().warning +
                                    "; no flags changed"));
  EXPECT_THAT(CapturedTexts(app), Not(Contains(HasSubstr("Loaded config"))));
}

INSTANTIATE_TEST_SUITE_P(
    Files, RefusedConfigTest,
    ::testing::Values(
        RefusedConfig{"AccentedCategoryKey",
                      "[log_categories]\ncore = \"debug\"\ncaf\xC3\xA9 = \"warn\"\n",
                      "not loaded: a character outside the ASCII range outside a string or "
                      "comment (line 3, column 4)"},
        RefusedConfig{"LargerThanTheCap",
                      "[log_categories]\ncore = \"debug\"\n" + std::string(5u << 20, '#') + "\n",
                      "not read: larger than 4194304 bytes"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SetupEnvironmentTest, AMissingConfigFileIsNormal) {
  TestApp app(context_);
  app.configure_paths = [&](loom::PathConfig& paths) {
    paths.config_file = folder_.path() / "absent.toml";
  };
  ASSERT_TRUE(app.SetupEnvironment());
  EXPECT_THAT(CapturedTexts(app), Not(Contains(HasSubstr("Loaded config"))));
  // Starting without the file must not create one either.
  EXPECT_FALSE(std::filesystem::exists(folder_.path() / "absent.toml"));
}

// One pair of settings for log_level and log_verbose, and the level the "core" logger must have
// after the start.
struct VerboseCase {
  const char* level;
  bool verbose;
  spdlog::level::level_enum expected;
};

// Takes its parameter through the interface class, like the refused-file tests, to keep the shared
// fixture as its only test base.
class LogVerboseTest : public SetupEnvironmentTest,
                       public ::testing::WithParamInterface<VerboseCase> {};

TEST_P(LogVerboseTest, VerboseTurnsOnlyInfoIntoTrace) {
  SetFlag("log_level", GetParam().level);
  SetFlag("log_verbose", GetParam().verbose ? "true" : "false");
  TestApp app(context_);
  ASSERT_TRUE(app.SetupEnvironment());
  EXPECT_EQ(loom::logging::GetLoggerRaw("core")->level(), GetParam().expected);
}

// Verbose lowers info to trace but leaves debug at debug, although trace is more detailed, and
// warn at warn. The last row is the control: info without verbose stays info.
INSTANTIATE_TEST_SUITE_P(Cases, LogVerboseTest,
                         ::testing::Values(VerboseCase{"info", true, spdlog::level::trace},
                                           VerboseCase{"debug", true, spdlog::level::debug},
                                           VerboseCase{"warn", true, spdlog::level::warn},
                                           VerboseCase{"info", false, spdlog::level::info}),
                         [](const auto& info) {
                           // "info" occurs twice in the table and test names must be unique, so
                           // the suffix tells infoVerbose from infoQuiet.
                           return std::string(info.param.level) +
                                  (info.param.verbose ? "Verbose" : "Quiet");
                         });

}  // namespace
}  // namespace fwk::test
