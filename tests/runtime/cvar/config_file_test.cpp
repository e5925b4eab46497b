#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "runtime/cvar/flag_text.h"
#include "runtime/cvar/registry.h"
#include "runtime/filesystem/atomic_file.h"
#include "tests/runtime/cvar/cvar_test_support.h"
#include "tests/support/set_aside_names.h"

namespace {

using fwk::test::AnyLineContains;
using fwk::test::FlagLogCapture;
using fwk::test::ReadWholeFile;
using fwk::test::TempFolder;
using fwk::test::TestFlags;
using loom::cvar::FlagEntry;
using loom::cvar::Registry;
using loom::cvar::StorageFlagEntry;

// The value of `name` in a registry of the test flags that loads `file` (empty when the load
// fails).
std::string ReloadedValue(const std::filesystem::path& file, const std::string& name) {
  Registry reloaded;
  TestFlags flags(reloaded);
  return reloaded.LoadConfig(file) ? reloaded.GetFlagByName(name) : std::string();
}

std::map<std::string, std::string> FlagValues(const Registry& registry) {
  std::map<std::string, std::string> values;
  for (const FlagEntry& entry : registry.ListFlags()) {
    values[entry.name] = registry.GetFlagByName(entry.name);
  }
  return values;
}

TEST(CvarConfigFile, SaveWritesGroupsAsTablesAndLoadsBack) {
  TempFolder folder;
  const auto file = folder.path() / "flarewick.toml";
  Registry saved;
  TestFlags saved_flags(saved);
  ASSERT_TRUE(saved.SetFlagByName("toggle", "true"));
  ASSERT_TRUE(saved.SetFlagByName("count", "-2147483648"));
  ASSERT_TRUE(saved.SetFlagByName("size", "4294967295"));
  ASSERT_TRUE(saved.SetFlagByName("ratio", "0.2"));
  ASSERT_TRUE(saved.SetFlagByName("label", "say \"hi\"\\ \ttab\nnew line, caf\xC3\xA9, \x01"));
  ASSERT_TRUE(saved.SetFlagByName("mode", "slow"));
  ASSERT_TRUE(saved.SaveConfig(file));

  const std::string text = ReadWholeFile(file);
  EXPECT_NE(text.find("[Test.Numbers]\ncount = -2147483648\nratio = 0.2\nsize = 4294967295\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("[Test.Switches]\ntoggle = true\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[Test]\nmode = \"slow\"\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("label"), text.find("label = \""));
  EXPECT_LT(text.find("label"), text.find("[Test"));  // the group-less flag sits at the top
  EXPECT_FALSE(std::filesystem::exists(loom::filesystem::AtomicWriteTemporaryPath(file)));

  Registry loaded;
  TestFlags loaded_flags(loaded);
  FlagLogCapture log;
  EXPECT_TRUE(loaded.LoadConfig(file));
  EXPECT_TRUE(log.Warnings().empty());
  EXPECT_EQ(FlagValues(loaded), FlagValues(saved));
}

// A file that does not parse changes nothing, not even the values it holds before the fault.
TEST(CvarConfigFile, MalformedFileLeavesEveryFlagAsItWas) {
  const char* const cases[] = {
      "label = \"early\"\n[Test.Numbers]\ncount = 3\nratio = \n",
      "label = \"early\"\nlabel = \"twice\"\n",
      "label = \"unterminated\n",
      "label = \"early\"\n[Test.Numbers\ncount = 3\n",
      "label = \"bad \xFF byte\"\n",
      // Overlong forms, a surrogate and a code past U+10FFFF are not UTF-8 either.
      "label = \"over\xC0\xAFlong\"\n",
      "label = \"\xC1\xBF\"\n",
      "label = \"\"\"\n\xC0\x80\"\"\"\n",
      "label = \"\xE0\x80\xAF\"\n",
      "label = \"\xF0\x80\x80\xAF\"\n",
      "label = \"\xED\xA0\x80\"\n",
      "label = \"\xF4\x90\x80\x80\"\n",
      "just some words\n",
      "[Test.Numbers]\ncount = 3\n[Test.Numbers]\nsize = 1\n",
      // Letters outside the ASCII range are for strings and comments only.
      "caf\xC3\xA9 = 1\n",
      "[Test.caf\xC3\xA9]\n",
      "label = \"ok\" \xC3\xA9\n",
      "label = \"open\n\xC3\xA9 = 1\n",
      "label = 'caf\xC3\xA9'\n",
      "[Test.Numbers]\ncount = 555555555555555555555\"\xC3\xA9\xC3\xA9ize = \"x\"\n",
  };
  TempFolder folder;
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    Registry registry;
    TestFlags flags(registry);
    ASSERT_TRUE(registry.SetFlagByName("count", "1"));
    const auto before = FlagValues(registry);
    FlagLogCapture log;
    EXPECT_FALSE(registry.LoadConfig(folder.WriteFile("bad.toml", text)));
    EXPECT_EQ(FlagValues(registry), before);
    const std::vector<std::string> warnings = log.Warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(AnyLineContains(warnings, "bad.toml"));
    EXPECT_TRUE(AnyLineContains(warnings, "line"));
  }
}

// Text outside the ASCII range reads as written in "..." strings and is ignored in comments.
TEST(CvarConfigFile, NonAsciiTextInStringsAndComments) {
  struct Case {
    const char* text;
    const char* label;
  };
  const Case cases[] = {
      {"# r\xC3\xA9glages \xF0\x9F\x8E\x86\nlabel = \"caf\xC3\xA9\" # \xC3\xA9\n", "caf\xC3\xA9"},
      {"label = \"\xF0\x9F\x8E\x86 \\\"\xC3\xA9\\\"\"\n", "\xF0\x9F\x8E\x86 \"\xC3\xA9\""},
      {"label = \"\"\"\n\xC3\xA9 \"quoted\"\"\"\"\n", "\xC3\xA9 \"quoted\""},
      {"label = \'\'\'ascii \\ only\'\'\'\n", "ascii \\ only"},
      {"\"caf\xC3\xA9\" = 1\nlabel = \"x\"\n", "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Registry registry;
    TestFlags flags(registry);
    FlagLogCapture log;
    EXPECT_TRUE(registry.LoadConfigText(c.text, "test"));
    EXPECT_EQ(registry.GetFlagByName("label"), c.label);
  }
}

TEST(CvarConfigFile, MissingOrUnreadableFileChangesNothing) {
  TempFolder folder;
  std::filesystem::create_directories(folder.path() / "a_folder.toml");
  for (const char* name : {"missing.toml", "a_folder.toml"}) {
    SCOPED_TRACE(name);
    Registry registry;
    TestFlags flags(registry);
    FlagLogCapture log;
    EXPECT_FALSE(registry.LoadConfig(folder.path() / name));
    EXPECT_EQ(log.Warnings().size(), 1u);
    EXPECT_EQ(registry.GetFlagByName("count"), "7");
  }
}

// In a file that parses, each value stands on its own: the good ones apply, the others are
// reported. Tables that hold no flag groups are someone else's and pass silently.
TEST(CvarConfigFile, EachValueIsCheckedOnItsOwn) {
  TempFolder folder;
  const auto file = folder.WriteFile("flarewick.toml",
                                     "label = 12\n"
                                     "typo_flag = 1\n"
                                     "[Test]\n"
                                     "mode = \"medium\"\n"
                                     "[Test.Numbers]\n"
                                     "count = \"42\"\n"
                                     "size = -1\n"
                                     "ratio = [1, 2]\n"
                                     "[Test.Switches]\n"
                                     "toggle = true\n"
                                     "[log_categories]\n"
                                     "core = \"debug\"\n");
  Registry registry;
  TestFlags flags(registry);
  FlagLogCapture log;
  EXPECT_TRUE(registry.LoadConfig(file));
  EXPECT_EQ(registry.GetFlagByName("label"), "12");
  EXPECT_EQ(registry.GetFlagByName("count"), "42");
  EXPECT_EQ(registry.GetFlagByName("toggle"), "true");
  EXPECT_EQ(registry.GetFlagByName("mode"), "fast");
  EXPECT_EQ(registry.GetFlagByName("size"), "64");
  EXPECT_EQ(registry.GetFlagByName("ratio"), "0.5");
  const std::vector<std::string> warnings = log.Warnings();
  EXPECT_EQ(warnings.size(), 4u);
  for (const char* reported : {"typo_flag", "medium", "size", "ratio"}) {
    EXPECT_TRUE(AnyLineContains(warnings, reported)) << reported;
  }
  EXPECT_FALSE(AnyLineContains(warnings, "core"));
}

// Saving replaces the flags' values and keeps everything else the file holds.
TEST(CvarConfigFile, SaveKeepsWhatIsNotAFlag) {
  TempFolder folder;
  const auto file = folder.WriteFile("flarewick.toml",
                                     "count = 5\n"  // an old place of a flag: moved into its group
                                     "old_setting = \"kept\"\n"
                                     "[Test.Numbers]\n"
                                     "retired_flag = 3\n"
                                     "[log_categories]\n"
                                     "core = \"debug\"\n"
                                     "cpu = \"warn\"\n");
  Registry registry;
  TestFlags flags(registry);
  ASSERT_TRUE(registry.SetFlagByName("count", "6"));
  ASSERT_TRUE(registry.SaveConfig(file));

  const std::string text = ReadWholeFile(file);
  EXPECT_NE(text.find("old_setting = \"kept\""), std::string::npos) << text;
  EXPECT_NE(text.find("retired_flag = 3"), std::string::npos) << text;
  EXPECT_NE(text.find("[log_categories]\ncore = \"debug\"\ncpu = \"warn\"\n"), std::string::npos)
      << text;
  EXPECT_EQ(text.find("count = 5"), std::string::npos) << text;
  EXPECT_EQ(text.find("count"), text.rfind("count")) << text;
  EXPECT_NE(text.find("count = 6"), std::string::npos) << text;
}

TEST(CvarConfigFile, TransientAndNonUtf8ValuesAreNotWritten) {
  TempFolder folder;
  const auto file = folder.WriteFile("flarewick.toml", "label = \"saved before\"\n");
  Registry registry;
  TestFlags flags(registry);
  std::string session = "secret";
  FlagEntry transient = StorageFlagEntry("session_only", "", "", session);
  transient.transient = true;
  registry.RegisterFlag(std::move(transient));
  ASSERT_TRUE(registry.SetFlagByName("label", "bad \xC3\x28 bytes"));
  FlagLogCapture log;
  ASSERT_TRUE(registry.SaveConfig(file));
  EXPECT_TRUE(AnyLineContains(log.Warnings(), "label"));

  const std::string text = ReadWholeFile(file);
  EXPECT_EQ(text.find("session_only"), std::string::npos) << text;
  EXPECT_NE(text.find("label = \"saved before\""), std::string::npos) << text;
  Registry reloaded;
  TestFlags reloaded_flags(reloaded);
  EXPECT_TRUE(reloaded.LoadConfig(file));
  EXPECT_EQ(reloaded.GetFlagByName("label"), "saved before");
}

// The runtime's flags for the checks' runs, each on a line of a hand-edited file: the line is
// named in a warning with the file, and its value applies as any other's. The runtime's flags for
// play, the transient key among them, load without such a warning.
TEST(CvarConfigFile, ALineThatSetsAFlagOfTheChecksIsNamedInAWarning) {
  Registry& registry = Registry::Default();
  const std::pair<std::string, std::string> check_lines[] = {
      {"fixed_frame_rate", "10"},  {"ui_walk", "\"walk.txt\""}, {"ui_hide_text", "true"},
      {"exit_after_frames", "30"}, {"gpu_dump_frame", "3"},     {"gpu_dump_path", "\"frame.png\""},
  };
  for (const auto& [name, value] : check_lines) {
    SCOPED_TRACE(name);
    FlagLogCapture log;
    ASSERT_TRUE(registry.LoadConfigText("[Debug]\n" + name + " = " + value + "\n", "hand.toml"));
    EXPECT_TRUE(AnyLineContains(
        log.Warnings(), "Configuration hand.toml: " + name + " is a flag for the checks' runs"))
        << ::testing::PrintToString(log.Warnings());
    std::string applied = value;
    std::erase(applied, '"');
    EXPECT_EQ(registry.GetFlagByName(name), applied);
  }

  FlagLogCapture log;
  ASSERT_TRUE(registry.LoadConfigText(
      "[Display]\nvsync = false\nshow_fps = true\n[Kernel]\nxex_image_key = "
      "\"000102030405060708090A0B0C0D0E0F\"\n[Logging]\nlog_level = \"debug\"\n",
      "play.toml"));
  EXPECT_FALSE(AnyLineContains(log.Warnings(), "checks' runs"))
      << ::testing::PrintToString(log.Warnings());
  EXPECT_EQ(registry.GetFlagByName("vsync"), "false");
  registry.RestoreDefaults();
}

TEST(CvarConfigFile, SaveReplacesAnExistingFileThatDoesNotParse) {
  TempFolder folder;
  const auto file = folder.WriteFile("flarewick.toml", "this is [not toml\n");
  Registry registry;
  TestFlags flags(registry);
  ASSERT_TRUE(registry.SetFlagByName("count", "8"));
  FlagLogCapture log;
  EXPECT_TRUE(registry.SaveConfig(file));
  EXPECT_EQ(log.Warnings().size(), 1u);
  Registry reloaded;
  TestFlags reloaded_flags(reloaded);
  EXPECT_TRUE(reloaded.LoadConfig(file));
  EXPECT_EQ(reloaded.GetFlagByName("count"), "8");
  // The player's text is kept beside it.
  EXPECT_EQ(fwk::test::ReadWholeFile(folder.path() / "flarewick.toml.bad"), "this is [not toml\n");

  // Damaged again, it is kept beside the first copy, which stays as it was.
  folder.WriteFile("flarewick.toml", "second [damage\n");
  FlagLogCapture again;
  EXPECT_TRUE(registry.SaveConfig(file));
  EXPECT_EQ(fwk::test::ReadWholeFile(folder.path() / "flarewick.toml.bad"), "this is [not toml\n");
  EXPECT_EQ(fwk::test::ReadWholeFile(folder.path() / "flarewick.toml.bad2"), "second [damage\n");
  EXPECT_TRUE(AnyLineContains(again.Warnings(), "kept as " + file.string() + ".bad2"));
}

// When the old text cannot be kept, nothing is written over it.
TEST(CvarConfigFile, SaveRefusesToReplaceUnparsedTextItCannotKeep) {
  TempFolder folder;
  const auto file = folder.WriteFile("flarewick.toml", "this is [not toml\n");
  fwk::test::TakeEverySetAsideName(file);
  Registry registry;
  TestFlags flags(registry);
  ASSERT_TRUE(registry.SetFlagByName("count", "8"));
  FlagLogCapture log;
  EXPECT_FALSE(registry.SaveConfig(file));
  EXPECT_EQ(fwk::test::ReadWholeFile(file), "this is [not toml\n");
  ASSERT_EQ(log.Warnings().size(), 1u);
  EXPECT_TRUE(AnyLineContains(log.Warnings(), "cannot be kept"));
}

// The save goes through a temporary file: when that cannot be written, the old file stays whole.
TEST(CvarConfigFile, FailedSaveLeavesTheOldFile) {
  TempFolder folder;
  const std::string old_text = "label = \"old\"\n";
  const auto file = folder.WriteFile("flarewick.toml", old_text);
  std::filesystem::create_directories(loom::filesystem::AtomicWriteTemporaryPath(file) / "blocker");
  Registry registry;
  TestFlags flags(registry);
  ASSERT_TRUE(registry.SetFlagByName("label", "new"));
  FlagLogCapture log;
  EXPECT_FALSE(registry.SaveConfig(file));
  EXPECT_TRUE(AnyLineContains(log.Warnings(), "not saved"));
  EXPECT_EQ(ReadWholeFile(file), old_text);

  EXPECT_FALSE(registry.SaveConfig(folder.path() / "no_such_folder" / "flarewick.toml"));
}

// What stands where the file belongs and is not a file to read (a folder, a FIFO, a link to a
// device, a file far too large, a link that leads nowhere) refuses the save with a line naming
// it, and stays as it was: each of these refuses root as well.
TEST(CvarConfigFile, SaveRefusesWhatIsNotAConfigurationFile) {
  enum class Kind { kFolder, kFifo, kDeviceLink, kHuge, kDanglingLink };
  const struct {
    const char* name;
    Kind kind;
  } cases[] = {{"folder", Kind::kFolder},
               {"fifo", Kind::kFifo},
               {"link to /dev/zero", Kind::kDeviceLink},
               {"100 MB file", Kind::kHuge},
               {"link to nothing", Kind::kDanglingLink}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::filesystem::path file = folder.path() / "flarewick.toml";
    switch (c.kind) {
      case Kind::kFolder:
        std::filesystem::create_directories(file);
        break;
      case Kind::kFifo:
        ASSERT_EQ(mkfifo(file.c_str(), 0644), 0);
        break;
      case Kind::kDeviceLink:
        std::filesystem::create_symlink("/dev/zero", file);
        break;
      case Kind::kHuge:
        folder.WriteFile("flarewick.toml", "count = 8\n");
        std::filesystem::resize_file(file, 100u << 20);
        break;
      case Kind::kDanglingLink:
        std::filesystem::create_symlink(folder.path() / "gone" / "flarewick.toml", file);
        break;
    }
    const std::filesystem::file_status before = std::filesystem::symlink_status(file);
    Registry registry;
    TestFlags flags(registry);
    ASSERT_TRUE(registry.SetFlagByName("count", "9"));
    FlagLogCapture log;
    EXPECT_FALSE(registry.SaveConfig(file));
    ASSERT_EQ(log.Warnings().size(), 1u);
    EXPECT_TRUE(AnyLineContains(log.Warnings(), "Configuration " + file.string() + " not saved"));
    EXPECT_EQ(std::filesystem::symlink_status(file).type(), before.type());
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "gone"));
    EXPECT_EQ(registry.GetFlagByName("count"), "9") << "the value holds for the run";
    if (c.kind == Kind::kHuge) {
      EXPECT_EQ(std::filesystem::file_size(file), 100u << 20);
    }
  }
}

// The file is read through a link, and so written through it: the link stays and the file it
// leads to takes the values, the rest of its text kept.
TEST(CvarConfigFile, SaveWritesThroughALink) {
  TempFolder folder;
  const auto target = folder.WriteFile("elsewhere/settings.toml", "# mine\nkept = 1\n");
  const std::filesystem::path file = folder.path() / "flarewick.toml";
  std::filesystem::create_symlink(target, file);
  Registry registry;
  TestFlags flags(registry);
  ASSERT_TRUE(registry.SetFlagByName("count", "9"));
  FlagLogCapture log;
  EXPECT_TRUE(registry.SaveConfig(file));
  EXPECT_TRUE(log.Warnings().empty());
  ASSERT_TRUE(std::filesystem::is_symlink(file));
  EXPECT_EQ(std::filesystem::read_symlink(file), target);
  const std::string text = ReadWholeFile(target);
  EXPECT_NE(text.find("kept = 1"), std::string::npos) << text;
  EXPECT_NE(text.find("count = 9"), std::string::npos) << text;
  EXPECT_EQ(ReloadedValue(file, "count"), "9");
}

// A float for a whole-number flag is taken only as the whole number it is; any other is refused
// with the line every refused value gets, and the flag keeps its value.
TEST(CvarConfigFile, AFloatForAWholeNumberFlagIsTakenOnlyWhenWhole) {
  const struct {
    const char* value;
    const char* count;    // what the flag then holds
    const char* refused;  // in the refusal line; null when taken
  } cases[] = {
      {"30.0", "30", nullptr},
      {"-2.0", "-2", nullptr},
      {"2.5", "7", "value \"2.5\" from the configuration file refused (not a whole number)"},
      {"1.5e300", "7", "value \"1.5e+300\" from the configuration file refused"},
      {"inf", "7", "refused (not a whole number)"},
      {"nan", "7", "refused (not a whole number)"},
      {"3e9", "7", "value \"3000000000\" from the configuration file refused"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    Registry registry;
    TestFlags flags(registry);
    FlagLogCapture log;
    EXPECT_TRUE(registry.LoadConfigText(std::string("[Test.Numbers]\ncount = ") + c.value + "\n",
                                        "test.toml"));
    EXPECT_EQ(registry.GetFlagByName("count"), c.count);
    if (c.refused == nullptr) {
      EXPECT_TRUE(log.Warnings().empty());
    } else {
      ASSERT_EQ(log.Warnings().size(), 1u);
      EXPECT_TRUE(AnyLineContains(log.Warnings(), "Flag count: "));
      EXPECT_TRUE(AnyLineContains(log.Warnings(), c.refused)) << log.Warnings()[0];
      EXPECT_TRUE(AnyLineContains(log.Warnings(), "it stays \"7\""));
    }
  }
}

// A refused value of 100,000 characters and a key of 3 MB are each named in their line by their
// start and their length, not whole.
TEST(CvarConfigFile, LongValuesAndKeysAreCutInTheirLines) {
  const std::string value(100000, 'v');
  const std::string key(3u << 20, 'k');
  Registry registry;
  TestFlags flags(registry);
  FlagLogCapture log;
  EXPECT_TRUE(
      registry.LoadConfigText(key + " = 1\n[Test]\nmode = \"" + value + "\"\n", "test.toml"));
  const std::vector<std::string> warnings = log.Warnings();
  ASSERT_EQ(warnings.size(), 2u);
  for (const std::string& line : warnings) {
    EXPECT_LT(line.size(), 600u) << line.substr(0, 600);
  }
  EXPECT_TRUE(AnyLineContains(warnings, "... (100000 bytes)\" from the configuration file"));
  EXPECT_TRUE(AnyLineContains(warnings, "... (" + std::to_string(key.size()) + " bytes) is not"));
  EXPECT_EQ(registry.GetFlagByName("mode"), "fast");
}

}  // namespace
