/*
 * Drives the port's flags through the process-wide registry: how integer text is parsed and
 * printed, which records registration adds, which texts the registry refuses, and how values pass
 * through a configuration file. Registration comes first in every test, since flags are then set
 * and read by name. A refused text must leave the earlier value readable. Values stay in the
 * shared registry after a test, so the tests that read defaults depend on nothing having changed
 * those flags before them.
 */
#include "project/src/port_flags.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "runtime/cvar/cvar.h"
#include "sdk/share/loomwork/gpu_plugin_flag.h"
#include "tests/runtime/cvar/cvar_test_support.h"

namespace {

using fwk::test::FlagLogCapture;
using fwk::test::ReadWholeFile;
using fwk::test::TempFolder;
using loom::cvar::FlagEntry;
using loom::cvar::FlagType;
using loom::cvar::Registry;

// The port's integer text. Each row is checked on the parser itself and through the registry on
// a flag without a range, where a refusal must leave the stored value as it was.
TEST(PortFlags, IntegerText) {
  struct Case {
    const char* text;
    std::optional<int32_t> value;  // none: refused
  };
  // The parser takes one optional minus and then digits, and stops at the first other character:
  // "12abc" gives 12 and "3.9" gives 3. Without a digit in that place, as in "+3", " 3" or "--3",
  // the text is refused. The size of the number decides, not its length: ten leading zeros before
  // 2147483647 are fine, while 2147483648 is refused. The range is symmetric, so -2147483648 is
  // refused too.
  const Case cases[] = {
      {"0", 0},
      {"12", 12},
      {"-40", -40},
      {"12abc", 12},
      {"007", 7},
      {"-0", 0},
      {"3.9", 3},
      {"2147483647", 2147483647},
      {"-2147483647", -2147483647},
      {"-2147483648", std::nullopt},
      {"2147483647 and more", 2147483647},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999", std::nullopt},
      {"99999999999abc", std::nullopt},
      {"00000000002147483647", 2147483647},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"abc", std::nullopt},
      {"+3", std::nullopt},
      {" 3", std::nullopt},
      {"--3", std::nullopt},
      {"-x1", std::nullopt},
  };
  fwk::RegisterPortSettings();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.text + "'");
    // No row expects 55, so finding it afterwards shows that the parser left its output alone.
    int32_t parsed = 55;
    EXPECT_EQ(fwk::ParseFlagInteger(c.text, parsed), c.value.has_value());
    EXPECT_EQ(parsed, c.value.value_or(55));

    // Puts the flag back to 55 for each row; otherwise a value left by the previous row could pass
    // for the kept one.
    ASSERT_TRUE(loom::cvar::SetFlagByName("fwk_timing_offset_ms", "55"));
    EXPECT_EQ(loom::cvar::SetFlagByName("fwk_timing_offset_ms", c.text), c.value.has_value());
    // The registry gives back the number's text rather than the text that was set: "007" reads as
    // the text of 7.
    EXPECT_EQ(loom::cvar::GetFlagByName("fwk_timing_offset_ms"),
              fwk::FormatFlagInteger(c.value.value_or(55)));
  }
  // The parser refuses this number but the formatter must still print it, and its positive
  // counterpart does not fit in an int32_t.
  EXPECT_EQ(fwk::FormatFlagInteger(INT32_MIN), "-2147483648");
  EXPECT_EQ(fwk::FormatFlagInteger(-7), "-7");
}

// The records the port hands to the runtime, in the order the process registers them.
TEST(PortFlags, RegistrationOrderAndRecords) {
  struct Expected {
    const char* name;
    FlagType type;
    const char* group;
    const char* default_text;
    uint32_t lifecycle;
    std::vector<std::string> allowed;
    // An empty optional means no bound. The bounds are doubles although the one flag that has them
    // holds an integer.
    std::optional<double> minimum;
    std::optional<double> maximum;
    const char* help;
  };
  // Rows are compared by position, so a new flag belongs in the same place here as in the
  // registration order.
  const Expected expected[] = {
      {"fwk_redaro_labels",
       FlagType::kInt32,
       "FWK/Gameplay",
       "-1",
       1,
       {},
       {},
       {},
       "Player 1 prompt labels: -1 automatic, 0 none, 1 arrows, 2 ABXY"},
      {"fwk_player_two_redaro_labels",
       FlagType::kInt32,
       "FWK/Gameplay",
       "-1",
       1,
       {},
       {},
       {},
       "Player 2 prompt labels: -1 automatic, 0 none, 1 arrows, 2 ABXY"},
      {"fwk_timing_offset_ms",
       FlagType::kInt32,
       "FWK/Gameplay",
       "0",
       1,
       {},
       {},
       {},
       "Hit timing offset in milliseconds; positive accepts later hits"},
      {"fwk_aspect_ratio",
       FlagType::kText,
       "FWK/Display",
       "16:9",
       1,
       {"16:9", "4:3"},
       {},
       {},
       "Picture shape: 16:9, or 4:3 (the centre of the 16:9 picture)"},
      {"fwk_gpu_backend",
       FlagType::kText,
       "FWK/Display",
       "auto",
       2,
       {"auto", "d3d12", "vulkan"},
       {},
       {},
       "Graphics API: auto (D3D12, or Vulkan when no D3D12 GPU is found), d3d12 or vulkan"},
      {"fwk_render_scale",
       FlagType::kInt32,
       "FWK/Display",
       "1",
       1,
       {},
       0.0,
       3.0,
       "Render scale: 0 follows the Resolution setting (720p 1x, 1080p/1440p 2x, 4K 3x); 1, 2 or 3 "
       "renders at that multiple of 1280x720"},
      {"fwk_player_one_name",
       FlagType::kText,
       "FWK/Players",
       "User",
       1,
       {},
       {},
       {},
       "Player one display name"},
      {"fwk_player_two_name",
       FlagType::kText,
       "FWK/Players",
       "User 2",
       1,
       {},
       {},
       {},
       "Player two display name"},
      {"gpu_plugin",
       FlagType::kText,
       "GPU",
       "",
       0,
       {},
       {},
       {},
       "GPU emulation plugin to load at startup (e.g. 'xenos'); empty disables GPU emulation"},
  };
  // The capture has to exist before the first registration so that a warning from either call is
  // seen.
  FlagLogCapture log;
  fwk::RegisterStartupFlags();
  fwk::RegisterStartupFlags();  // a second call registers nothing again
  EXPECT_TRUE(log.Warnings().empty());

  // They follow the runtime's own flags, which the registry holds from its start.
  const std::vector<FlagEntry> entries = Registry::Default().ListFlags();
  // Looking up the first port flag by name keeps the test independent of how many flags the
  // runtime holds ahead of it.
  const auto first = std::find_if(entries.begin(), entries.end(), [](const FlagEntry& entry) {
    return entry.name == "fwk_redaro_labels";
  });
  ASSERT_NE(first, entries.end());
  const auto start = static_cast<size_t>(first - entries.begin());
  EXPECT_TRUE(Registry::Default().FindFlag("game_data_root"));
  EXPECT_EQ(entries.front().name, "game_data_root");
  // The exact size shows that nothing was added twice and nothing follows the last row; it also
  // keeps the index in the loop below within the list.
  ASSERT_EQ(entries.size(), start + std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const Expected& e = expected[i];
    const FlagEntry& entry = entries[start + i];
    SCOPED_TRACE(e.name);
    EXPECT_EQ(entry.name, e.name);
    EXPECT_EQ(entry.type, e.type);
    EXPECT_EQ(entry.group, e.group);
    EXPECT_EQ(entry.description, e.help);
    EXPECT_EQ(entry.default_value, e.default_text);
    EXPECT_EQ(entry.lifecycle, e.lifecycle);
    EXPECT_EQ(entry.allowed_values, e.allowed);
    EXPECT_EQ(entry.minimum, e.minimum);
    EXPECT_EQ(entry.maximum, e.maximum);
    EXPECT_TRUE(entry.set_from_text && entry.get_as_text && entry.on_change);
    // The port supplies no validator, so a refusal has to come from the allowed values, the range
    // or the conversion of the text.
    EXPECT_FALSE(entry.validate);
    EXPECT_FALSE(entry.transient);
    // Before anything has set it, a flag reads its default.
    EXPECT_EQ(loom::cvar::GetFlagByName(e.name), e.default_text);
    // Nothing in this test puts a default back, so this holds only if the flags still have their
    // defaults when it starts.
    EXPECT_FALSE(loom::cvar::HasNonDefaultValue(e.name));
  }
}

// The rows run in order on the same stored values: after "4:3" is accepted, the refused "5:4" and
// "" must both leave "4:3". Allowed values match by case, so "D3D12" is refused although "d3d12"
// is listed. The flag with a range is stricter than the integer parser, which would read "2abc" as
// 2.
TEST(PortFlags, TheRuntimeChecksAllowedValuesAndTheRange) {
  fwk::RegisterStartupFlags();
  struct Case {
    const char* flag;
    const char* text;
    bool accepted;
  };
  const Case cases[] = {
      {"fwk_aspect_ratio", "4:3", true},
      {"fwk_aspect_ratio", "5:4", false},
      {"fwk_aspect_ratio", "", false},
      {"fwk_gpu_backend", "vulkan", true},
      {"fwk_gpu_backend", "D3D12", false},
      {"fwk_render_scale", "0", true},
      {"fwk_render_scale", "3", true},
      {"fwk_render_scale", "4", false},
      {"fwk_render_scale", "-1", false},
      {"fwk_render_scale", "2abc", false},
      {"fwk_redaro_labels", "7", true},  // limits of the labels are applied where they are read
      {"gpu_plugin", "xenos", true},
      {"fwk_player_one_name", "", true},
      {"fwk_player_two_name", "Zo\xC3\xAB", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.flag) + " = '" + c.text + "'");
    const std::string before = loom::cvar::GetFlagByName(c.flag);
    EXPECT_EQ(loom::cvar::SetFlagByName(c.flag, c.text), c.accepted);
    EXPECT_EQ(loom::cvar::GetFlagByName(c.flag), c.accepted ? c.text : before);
  }
  // Relies on the gpu_plugin row above, and shows that the runtime's accessor reads the same flag.
  EXPECT_EQ(loom::GpuPluginName(), "xenos");
}

// The port's own conversion takes any text; refusing one is the registry's business.
TEST(PortFlags, TextCallableTakesEmptyText) {
  fwk::RegisterPortSettings();
  const auto entry = Registry::Default().FindFlag("fwk_aspect_ratio");
  ASSERT_TRUE(entry);
  // Calling the record's function directly skips the list of allowed values, which is why "" is
  // stored here but refused by SetFlagByName.
  EXPECT_TRUE(entry->set_from_text(""));
  EXPECT_EQ(entry->get_as_text(), "");
  EXPECT_TRUE(loom::cvar::HasNonDefaultValue("fwk_aspect_ratio"));
}

TEST(PortFlags, ConfigurationFileReadsByGroup) {
  fwk::RegisterStartupFlags();
  TempFolder folder;
  const auto file = folder.path() / "flarewick.toml";
  ASSERT_TRUE(loom::cvar::SetFlagByName("fwk_timing_offset_ms", "-30"));
  ASSERT_TRUE(loom::cvar::SetFlagByName("fwk_aspect_ratio", "4:3"));
  // The quotes make the name need escaping on the way out and unescaping on the way back.
  ASSERT_TRUE(loom::cvar::SetFlagByName("fwk_player_two_name", "Robin \"R\""));
  ASSERT_TRUE(loom::cvar::SaveConfig(file));
  const std::string text = ReadWholeFile(file);
  // The slash in a group becomes a dot in the section name, and the flags stand in name order, not
  // registration order. Flags nobody set are written too, with their defaults.
  EXPECT_NE(text.find("[FWK.Gameplay]\n"
                      "fwk_player_two_redaro_labels = -1\n"
                      "fwk_redaro_labels = -1\n"
                      "fwk_timing_offset_ms = -30\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("[FWK.Display]\n"
                      "fwk_aspect_ratio = \"4:3\"\n"
                      "fwk_gpu_backend = \"auto\"\n"
                      "fwk_render_scale = 1\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("[FWK.Players]\n"
                      "fwk_player_one_name = \"User\"\n"
                      "fwk_player_two_name = \"Robin \\\"R\\\"\"\n"),
            std::string::npos)
      << text;

  // What the next start reads back.
  Registry fresh;
  // A second registry over local variables plays the next process: its values start as 0 and "User
  // 2", so "-30" and the quoted name can only come from the file.
  int32_t offset = 0;
  std::string name = "User 2";
  fresh.RegisterFlag(
      loom::cvar::StorageFlagEntry("fwk_timing_offset_ms", "FWK/Gameplay", "", offset));
  fresh.RegisterFlag(loom::cvar::StorageFlagEntry("fwk_player_two_name", "FWK/Players", "", name));
  FlagLogCapture log;
  // The file also names flags this registry does not have, and the load must still succeed.
  EXPECT_TRUE(fresh.LoadConfig(file));
  EXPECT_EQ(fresh.GetFlagByName("fwk_timing_offset_ms"), "-30");
  EXPECT_EQ(fresh.GetFlagByName("fwk_player_two_name"), "Robin \"R\"");
}

}  // namespace
