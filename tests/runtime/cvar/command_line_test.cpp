/*
 * Checks how a Registry takes flag values from the command line, the environment and a
 * configuration file, and which source wins when several give the same flag. Tests that look at
 * flags build a fresh Registry for each case and register the TestFlags before applying a source,
 * so no value carries over. Environment variables belong to the whole process instead, so the
 * tests set or clear them before use and clear them again at the end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "runtime/cvar/registry.h"
#include "tests/runtime/cvar/cvar_test_support.h"

namespace {

using fwk::test::FlagLogCapture;
using fwk::test::TempFolder;
using fwk::test::TestFlags;
using loom::cvar::Registry;

void SetTestEnvironment(const char* name, const char* value) {
#if defined(_WIN32)
  _putenv_s(name, value);
#else
  // The 1 lets setenv replace a value that is already there, such as one inherited from the shell.
  setenv(name, value, 1);
#endif
}

void ClearTestEnvironment(const char* name) {
#if defined(_WIN32)
  // On Windows an empty value removes the variable.
  _putenv_s(name, "");
#else
  unsetenv(name);
#endif
}

std::vector<std::string> RunInit(Registry& registry, std::vector<std::string> arguments) {
  // Init takes the first entry as the program's name and does not return it among the positional
  // arguments.
  arguments.insert(arguments.begin(), "/path/to/flarewick");
  std::vector<const char*> argv;
  // The pointers lead into the strings of `arguments`, so it must not change between this loop and
  // the end of Init.
  for (const std::string& argument : arguments) {
    argv.push_back(argument.c_str());
  }
  return registry.Init(static_cast<int>(argv.size()), argv.data());
}

TEST(CvarCommandLine, AppliesFlagsAndReturnsPositionalArgumentsInOrder) {
  struct Case {
    std::vector<std::string> arguments;
    std::map<std::string, std::string> expected;  // flags that must differ from their defaults
    std::vector<std::string> positional;
    size_t warnings;
  };
  // The first '=' splits name from value, so --label=a=b gives "a=b". A separate value may be
  // empty or start with one dash, as -5 does. The last of repeated flags wins. An unknown flag
  // takes no value, so after --bogus the word "value" comes back as positional. A bare -- ends the
  // flags: it is dropped, and what follows is returned as it stands.
  const Case cases[] = {
      {{"--count=5"}, {{"count", "5"}}, {}, 0},
      {{"--count", "5"}, {{"count", "5"}}, {}, 0},
      {{"--count", "-5"}, {{"count", "-5"}}, {}, 0},
      {{"--count=1", "--count=2"}, {{"count", "2"}}, {}, 0},
      {{"--label=a=b"}, {{"label", "a=b"}}, {}, 0},
      {{"--label="}, {{"label", ""}}, {}, 0},
      {{"--label", ""}, {{"label", ""}}, {}, 0},
      // A bare boolean is "true" and takes no value: what follows stays an argument of its own.
      {{"--toggle"}, {{"toggle", "true"}}, {}, 0},
      {{"--toggle", "false"}, {{"toggle", "true"}}, {"false"}, 0},
      {{"--toggle=false"}, {}, {}, 0},
      // A flag that needs a value never takes the next flag as one.
      {{"--label", "--toggle"}, {{"toggle", "true"}}, {}, 1},
      {{"--count"}, {}, {}, 1},
      {{"--count=abc"}, {}, {}, 1},
      {{"--mode=medium"}, {}, {}, 1},
      {{"--bogus=1", "--count=3"}, {{"count", "3"}}, {}, 1},
      {{"--bogus", "value"}, {}, {"value"}, 1},
      {{"--="}, {}, {}, 1},
      {{"first", "--count=4", "", "-x", "-", "last"},
       {{"count", "4"}},
       {"first", "", "-x", "-", "last"},
       0},
      {{"--count=4", "--", "--count=9", "--toggle"},
       {{"count", "4"}},
       {"--count=9", "--toggle"},
       0},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const std::string& argument : c.arguments) {
      trace += "[" + argument + "] ";
    }
    SCOPED_TRACE(trace);
    Registry registry;
    TestFlags flags(registry);
    FlagLogCapture log;
    const std::vector<std::string> positional = RunInit(registry, c.arguments);
    EXPECT_EQ(positional, c.positional);
    EXPECT_EQ(log.Warnings().size(), c.warnings);
    // Goes through every registered flag, not just the expected ones, so a value that lands on the
    // wrong flag or is applied despite a refusal shows up. --toggle=false expects no difference
    // because false is the default.
    for (const auto& entry : registry.ListFlags()) {
      const auto expected = c.expected.find(entry.name);
      EXPECT_EQ(registry.GetFlagByName(entry.name),
                expected != c.expected.end() ? expected->second : entry.default_value)
          << entry.name;
    }
  }
}

TEST(CvarCommandLine, NoArgumentsAtAll) {
  Registry registry;
  // With a count of 0 there is not even a program name, and argv may be null.
  EXPECT_TRUE(registry.Init(0, nullptr).empty());
  const char* only_program[] = {"flarewick"};
  EXPECT_TRUE(registry.Init(1, only_program).empty());
}

TEST(CvarEnvironment, ReadsLoomPrefixedUpperCaseNames) {
  Registry registry;
  TestFlags flags(registry);
  SetTestEnvironment("LOOM_COUNT", "11");
  SetTestEnvironment("LOOM_LABEL", "");
  SetTestEnvironment("LOOM_MODE", "medium");  // refused: not an allowed value
  SetTestEnvironment("count", "12");          // not the flag's variable
  // A value inherited from the shell would otherwise replace the default 0.5 expected below.
  ClearTestEnvironment("LOOM_RATIO");
  FlagLogCapture log;
  registry.ApplyEnvironment();
  EXPECT_EQ(registry.GetFlagByName("count"), "11");
  EXPECT_EQ(registry.GetFlagByName("label"), "");
  EXPECT_EQ(registry.GetFlagByName("mode"), "fast");
  EXPECT_EQ(registry.GetFlagByName("ratio"), "0.5");
  const std::vector<std::string> warnings = log.Warnings();
  // The refused mode is the one thing reported; the unprefixed variable and the unset LOOM_RATIO
  // pass silently.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("medium"), std::string::npos);
  ClearTestEnvironment("LOOM_COUNT");
  ClearTestEnvironment("LOOM_LABEL");
  ClearTestEnvironment("LOOM_MODE");
  ClearTestEnvironment("count");
}

// The process applies the command line, then the environment, then the configuration file; the
// value a source gives survives the later sources that rank lower.
TEST(CvarPrecedence, CommandLineThenEnvironmentThenFile) {
  struct Case {
    const char* command_line;  // value of --count, or null
    const char* environment;   // value of LOOM_COUNT, or null
    const char* file;          // value in the configuration file, or null
    const char* expected;
  };
  // All eight combinations of the three sources. Each source has its own number, so the result
  // names the winner: with 2 from the environment and 3 from the file, 2 stays. With no source the
  // default 7 remains.
  const Case cases[] = {
      {nullptr, nullptr, nullptr, "7"}, {"1", nullptr, nullptr, "1"}, {nullptr, "2", nullptr, "2"},
      {nullptr, nullptr, "3", "3"},     {"1", "2", nullptr, "1"},     {"1", nullptr, "3", "1"},
      {nullptr, "2", "3", "2"},         {"1", "2", "3", "1"},
  };
  TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command_line ? c.command_line : "-") + " " +
                 (c.environment ? c.environment : "-") + " " + (c.file ? c.file : "-"));
    Registry registry;
    TestFlags flags(registry);
    std::vector<std::string> arguments;
    if (c.command_line != nullptr) {
      arguments.push_back(std::string("--count=") + c.command_line);
    }
    if (c.environment != nullptr) {
      SetTestEnvironment("LOOM_COUNT", c.environment);
    } else {
      // Without this the value of an earlier case would linger: the case with only the file's 3
      // follows one that sets the variable to 2.
      ClearTestEnvironment("LOOM_COUNT");
    }
    // The file also sets a flag that no other source gives: that one always applies.
    const auto file = folder.WriteFile("flarewick.toml",
                                       std::string("label = \"from file\"\n[Test.Numbers]\n") +
                                           (c.file ? std::string("count = ") + c.file + "\n" : ""));

    // The lowest-ranking source is applied last, so LoadConfig has to leave alone a count that a
    // higher one gave. Simply overwriting would make the file win.
    RunInit(registry, arguments);
    registry.ApplyEnvironment();
    // Loading succeeds even when the file's count is passed over.
    EXPECT_TRUE(registry.LoadConfig(file));
    EXPECT_EQ(registry.GetFlagByName("count"), c.expected);
    EXPECT_EQ(registry.GetFlagByName("label"), "from file");

    // What the program sets afterwards (a changed option) wins over every source.
    EXPECT_TRUE(registry.SetFlagByName("count", "9"));
    EXPECT_EQ(registry.GetFlagByName("count"), "9");
    // A second load must not bring the file's count back over the program's 9.
    EXPECT_TRUE(registry.LoadConfig(file));
    EXPECT_EQ(registry.GetFlagByName("count"), "9");
  }
  ClearTestEnvironment("LOOM_COUNT");
}

}  // namespace
