/*
 * Checks the flags that live in the process-wide registry, reached through Registry::Default() and
 * the free functions of loom::cvar. The cases cover types and defaults, accepted values, the typed
 * accessors, the link from `log_level` to the loggers, and what SaveConfig leaves out of a file.
 * Since the registry is shared, a value set in one case would be seen by the next; the checks of
 * defaults rely on the values being put back in between. Files are written only into temporary
 * folders.
 */
#include "runtime/cvar/runtime_flags.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "runtime/cvar/cvar.h"
#include "runtime/logging/logging.h"
#include "tests/runtime/cvar/cvar_test_support.h"
#include "tests/support/temp_folder.h"

namespace {

using loom::cvar::FlagType;
using loom::cvar::Registry;

// The flags the framework reads and the port sets by name exist in the process's registry from
// the start, with these types and defaults.
TEST(CvarRuntimeFlags, ExistWithTheirDefaults) {
  struct Case {
    const char* name;
    FlagType type;
    const char* default_text;
  };
  // Defaults are given as the registry formats them, so a double of zero is "0" and not "0.0".
  const Case cases[] = {
      {"game_data_root", FlagType::kText, ""},
      {"user_data_root", FlagType::kText, ""},
      {"update_data_root", FlagType::kText, ""},
      {"cache_root", FlagType::kText, ""},
      {"metadata_root", FlagType::kText, ""},
      {"log_file", FlagType::kText, ""},
      {"log_level", FlagType::kText, "info"},
      {"log_verbose", FlagType::kBool, "false"},
      {"fullscreen", FlagType::kBool, "false"},
      {"vsync", FlagType::kBool, "true"},
      {"show_fps", FlagType::kBool, "false"},
      {"loomcrt_heap_size_mb", FlagType::kUInt32, "128"},
      {"video_mode_width", FlagType::kInt32, "1280"},
      {"video_mode_height", FlagType::kInt32, "720"},
      {"window_width", FlagType::kInt32, "0"},
      {"window_height", FlagType::kInt32, "0"},
      {"present_source_aspect", FlagType::kDouble, "0"},
      {"present_crop_aspect_x", FlagType::kInt32, "0"},
      {"present_crop_aspect_y", FlagType::kInt32, "0"},
      {"resolution_scale", FlagType::kInt32, "1"},
      {"present_effect", FlagType::kText, "bilinear"},
      {"swap_post_effect", FlagType::kText, "none"},
      {"anisotropic_override", FlagType::kInt32, "-1"},
      {"present_dither", FlagType::kBool, "false"},
      {"present_cas_additional_sharpness", FlagType::kDouble, "0"},
      {"present_fsr_sharpness_reduction", FlagType::kDouble, "0.2"},
      {"vulkan_allow_present_mode_immediate", FlagType::kBool, "true"},
      {"vulkan_allow_present_mode_fifo_relaxed", FlagType::kBool, "true"},
      {"mnk_mode", FlagType::kBool, "false"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto entry = Registry::Default().FindFlag(c.name);
    // Stops the case at a missing flag, because the lines below dereference the entry.
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->type, c.type);
    EXPECT_EQ(entry->default_value, c.default_text);
    // Compares the current value, not the recorded default, so it also fails when something has
    // changed the flag before this case runs.
    EXPECT_EQ(loom::cvar::GetFlagByName(c.name), c.default_text);
    // Stricter than the registry itself, which accepts flags with an empty group and an empty
    // description.
    EXPECT_FALSE(entry->group.empty());
    EXPECT_FALSE(entry->description.empty());
  }
}

// What the port writes into them is taken; what is outside their values is not.
TEST(CvarRuntimeFlags, TakeThePortsValues) {
  struct Case {
    const char* name;
    const char* text;
    bool accepted;
  };
  // The rows run in order on the same registry and build on each other: "resolution_scale" takes
  // 3, then refuses 4 and 0 and must still read "3", not its default "1". Accepted texts are
  // compared word for word, so they are written the way the registry prints them, "false" and not
  // "0".
  const Case cases[] = {
      {"video_mode_width", "1920", true},
      {"video_mode_height", "1080", true},
      {"window_width", "1440", true},
      {"window_height", "1080", true},
      {"present_source_aspect", "0", true},
      {"present_crop_aspect_x", "4", true},
      {"present_crop_aspect_y", "3", true},
      {"resolution_scale", "3", true},
      {"resolution_scale", "4", false},
      {"resolution_scale", "0", false},
      {"vulkan_allow_present_mode_immediate", "false", true},
      {"vulkan_allow_present_mode_fifo_relaxed", "false", true},
      {"mnk_mode", "false", true},
      {"vsync", "true", true},
      {"present_effect", "fsr", true},
      {"present_effect", "FSR", false},
      {"swap_post_effect", "fxaa_extreme", true},
      {"anisotropic_override", "4", true},
      {"present_dither", "false", true},
      {"present_cas_additional_sharpness", "0", true},
      {"present_fsr_sharpness_reduction", "0.2", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " = " + c.text);
    // Taken before the set, as a copy, because a refused row must read back exactly this.
    const std::string before = loom::cvar::GetFlagByName(c.name);
    EXPECT_EQ(loom::cvar::SetFlagByName(c.name, c.text), c.accepted);
    EXPECT_EQ(loom::cvar::GetFlagByName(c.name), c.accepted ? c.text : before);
  }
}

TEST(CvarRuntimeFlags, AccessorsFollowTheFlags) {
  // Read before anything is set, so the accessors are seen with the defaults first and with the
  // new values after the loop.
  EXPECT_EQ(loom::cvar::flags::LogLevel(), "info");
  EXPECT_FALSE(loom::cvar::flags::LogVerbose());
  EXPECT_EQ(loom::cvar::flags::LoomcrtHeapSizeMb(), 128u);
  // The first element spells out std::pair to fix the element type; the bare braces after it have
  // no type of their own to deduce from.
  for (const auto& [name, text] : {std::pair{"log_verbose", "1"},
                                   {"game_data_root", "/data/game"},
                                   {"log_level", "debug"},
                                   {"loomcrt_heap_size_mb", "64"},
                                   {"fullscreen", "true"}}) {
    ASSERT_TRUE(loom::cvar::SetFlagByName(name, text)) << name;
  }
  EXPECT_TRUE(loom::cvar::flags::LogVerbose());
  EXPECT_TRUE(loom::cvar::flags::Fullscreen());
  EXPECT_EQ(loom::cvar::flags::GameDataRoot(), "/data/game");
  EXPECT_EQ(loom::cvar::flags::LogLevel(), "debug");
  EXPECT_EQ(loom::cvar::flags::LoomcrtHeapSizeMb(), 64u);
  // Left unset on purpose of comparison: setting "game_data_root" must not show up in its
  // neighbour, neither in the value nor in the non-default state.
  EXPECT_EQ(loom::cvar::flags::UserDataRoot(), "");
  EXPECT_TRUE(loom::cvar::HasNonDefaultValue("game_data_root"));
  EXPECT_FALSE(loom::cvar::HasNonDefaultValue("user_data_root"));
}

// The logging layer attaches itself to `log_level` through the flag layer's notification.
TEST(CvarRuntimeFlags, LogLevelChangesReachLogging) {
  // Logging is handed the function that installs a notification, so it has to run before the first
  // set; a change made earlier would not reach the loggers.
  ASSERT_TRUE(loom::logging::RegisterLogLevelCallback(&loom::cvar::SetChangeNotification));
  // Has to differ from the default "info", since setting a flag to the value it already has sends
  // no notification.
  ASSERT_TRUE(loom::cvar::SetFlagByName("log_level", "debug"));
  EXPECT_EQ(loom::logging::GetLoggerRaw("core")->level(), spdlog::level::debug);
  // A second change shows that the callback stays attached after its first call.
  ASSERT_TRUE(loom::cvar::SetFlagByName("log_level", "error"));
  EXPECT_EQ(loom::logging::GetLoggerRaw("core")->level(), spdlog::level::err);
  loom::logging::ShutdownLogging();
}

}  // namespace

namespace {

// The module key is a secret: a save never writes one that came from elsewhere, and never drops
// the one the player keeps in the file.
TEST(CvarRuntimeFlags, TheModuleKeyIsNeverSavedFromElsewhere) {
  fwk::test::TempFolder folder;
  const auto plain = folder.WriteFile("plain.toml", "");
  const std::string key = "000102030405060708090A0B0C0D0E0F";
  ASSERT_TRUE(loom::cvar::SetFlagByName("xex_image_key", key));
  // The target exists but is empty, so the key is known only from the call above and must stay out
  // of the file.
  ASSERT_TRUE(Registry::Default().SaveConfig(plain));
  // Searches for the value and not the flag's name, so the key is caught under whatever heading or
  // name it might be written.
  EXPECT_EQ(fwk::test::ReadWholeFile(plain).find(key), std::string::npos);

  // The flag's value is the same as in the first save; the only difference is that this file
  // already holds the key. What a save writes therefore depends on the target's earlier content as
  // well as on the registry.
  const auto kept = folder.WriteFile("kept.toml", "[Kernel]\nxex_image_key = \"" + key + "\"\n");
  ASSERT_TRUE(Registry::Default().SaveConfig(kept));
  EXPECT_NE(fwk::test::ReadWholeFile(kept).find(key), std::string::npos);
}

// The headless checks' flags hold for the run they were given to: a save of the configuration
// writes none of them, whatever they are set to, while the flags beside them are written.
TEST(CvarRuntimeFlags, TheHeadlessChecksFlagsAreNeverSaved) {
  const std::pair<const char*, const char*> checks[] = {
      {"exit_after_frames", "7"},      {"gpu_dump_frame", "3"},
      {"gpu_dump_path", "frame.png"},  {"ui_walk", "walk.txt"},
      {"fixed_frame_rate", "60"},      {"ui_hide_text", "true"},
      {"check_video_mode", "320x180"}, {"check_draw_read_frames", "true"},
  };
  // Holds the values from before the loop changes them, so they can be put back at the end.
  std::vector<std::pair<const char*, std::string>> before;
  for (const auto& [name, text] : checks) {
    before.emplace_back(name, loom::cvar::GetFlagByName(name));
    // The set must succeed, or the flag's absence from the file would say nothing about values
    // that were really given.
    ASSERT_TRUE(loom::cvar::SetFlagByName(name, text)) << name;
  }
  fwk::test::TempFolder folder;
  const auto file = folder.WriteFile("flarewick.toml", "");
  ASSERT_TRUE(Registry::Default().SaveConfig(file));
  const std::string text = fwk::test::ReadWholeFile(file);
  for (const auto& [name, value] : checks) {
    // Looks for the name anywhere in the text, so even a commented-out line that mentions the flag
    // fails.
    EXPECT_EQ(text.find(name), std::string::npos) << name << " in\n" << text;
  }
  // Guards the loop above, which an empty file would pass. The flag is not set here, so its name
  // has to appear without any change to it.
  EXPECT_NE(text.find("show_fps"), std::string::npos) << text;
  // Uses EXPECT and not ASSERT so that one refused value does not keep the remaining flags from
  // being put back.
  for (const auto& [name, value] : before) EXPECT_TRUE(loom::cvar::SetFlagByName(name, value));
}

}  // namespace
