/*
 * Checks how the display flags turn into a graphics API, a window and video size, a render scale
 * and present modes, both at start-up and through the graphics page's setters. The flags are the
 * shared state: the functions read them by name, work out a result and write related flags back,
 * so the tests set flags, make one call and read flags again. Flags must be registered before they
 * are set. The setters also need the global application pointer and do nothing without it.
 */
#include "project/src/display_settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "project/src/flarewick_app.h"
#include "project/src/port/display_options.h"
#include "project/src/port_flags.h"
#include "runtime/cvar/cvar.h"
#include "runtime/cvar/runtime_flags.h"
#include "runtime/ui/sdl_windowed_app_context.h"
#include "tests/support/log_capture.h"

namespace fwk {
namespace {

using loom::cvar::GetFlagByName;
using loom::cvar::SetFlagByName;
using test::CategoryCapture;
using ::testing::ElementsAre;

class DisplaySettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterStartupFlags(); }
};

TEST(TryParseInt, WholeTextIn32Bits) {
  struct Case {
    const char* text;
    std::optional<int32_t> value;
  };
  // Leading space and a sign are accepted, but anything after the digits, even one space, rejects
  // the whole text. Both ends of the 32-bit range pass and one step beyond either fails.
  const Case cases[] = {
      {"720", 720},
      {" 42", 42},
      {"-3", -3},
      {"+5", 5},
      {"", std::nullopt},
      {"12px", std::nullopt},
      {"1 ", std::nullopt},
      {"abc", std::nullopt},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  for (const Case& c : cases) {
    // A value no case parses to, so a failed parse is also shown to leave the output untouched.
    int32_t value = 77;
    EXPECT_EQ(TryParseInt(c.text, value), c.value.has_value()) << c.text;
    EXPECT_EQ(value, c.value.value_or(77)) << c.text;
  }
}

TEST(ChooseGraphicsApi, FlagAndProbe) {
  struct Case {
    const char* flag;
    bool probe;
    const char* api;
  };
  // Matching is case-sensitive: "D3D12" is not the flag value "d3d12", so it is treated like
  // "auto" and the empty text, and the probe decides.
  const Case cases[] = {
      {"vulkan", true, "vulkan"}, {"d3d12", false, "d3d12"}, {"auto", true, "d3d12"},
      {"auto", false, "vulkan"},  {"", true, "d3d12"},       {"D3D12", false, "vulkan"},
      {"D3D12", true, "d3d12"},
  };
  for (const Case& c : cases) {
    int probes = 0;
    const std::string api = ChooseGraphicsApi(c.flag, [&] {
      ++probes;
      return c.probe;
    });
    EXPECT_EQ(api, c.api) << c.flag << " " << c.probe;
    EXPECT_EQ(probes, 1) << "the probe runs whatever the flag says";
  }
#if !defined(_WIN32)
  EXPECT_FALSE(IsD3D12Available());
#endif
}

TEST_F(DisplaySettingsTest, GeometryForHeightsAndShapes) {
  struct Case {
    const char* aspect;
    uint32_t height;
    WindowGeometry expected;
  };
  // The height is held to a range before the width follows from it. A height of 100 becomes 480,
  // whose exact 16:9 width of 853.3 ends up as 852, and 5000 is cut down to 4092x2302. With 4:3
  // the video mode keeps its wide size and only the window narrows: 1080 * 4 / 3 = 1440 beside a
  // video width of 1920.
  const Case cases[] = {
      {"16:9", 720, {1280, 720, 1280, 720, 0, 0, 16.0f / 9.0f}},
      {"16:9", 1080, {1920, 1080, 1920, 1080, 0, 0, 16.0f / 9.0f}},
      {"16:9", 2160, {3840, 2160, 3840, 2160, 0, 0, 16.0f / 9.0f}},
      {"16:9", 100, {852, 480, 852, 480, 0, 0, 16.0f / 9.0f}},
      {"16:9", 5000, {4092, 2302, 4092, 2302, 0, 0, 16.0f / 9.0f}},
      {"4:3", 720, {1280, 720, 960, 720, 4, 3, 4.0f / 3.0f}},
      {"4:3", 1080, {1920, 1080, 1440, 1080, 4, 3, 4.0f / 3.0f}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(SetFlagByName("fwk_aspect_ratio", c.aspect));
    WindowGeometry geometry;
    // The last argument forces the video mode flags to be written even when they are at their
    // defaults, so the flag checks below hold for every case.
    FlarewickApp::ComputeWindowGeometry(c.height, &geometry, true);
    const WindowGeometry& e = c.expected;
    EXPECT_EQ(geometry.video_width, e.video_width) << c.aspect << " " << c.height;
    EXPECT_EQ(geometry.video_height, e.video_height) << c.height;
    EXPECT_EQ(geometry.window_width, e.window_width) << c.height;
    EXPECT_EQ(geometry.window_height, e.window_height) << c.height;
    EXPECT_EQ(geometry.crop_x, e.crop_x);
    EXPECT_EQ(geometry.crop_y, e.crop_y);
    EXPECT_FLOAT_EQ(geometry.picture_aspect, e.picture_aspect);
    EXPECT_FLOAT_EQ(g_pictureAspect, e.picture_aspect);
    EXPECT_EQ(GetFlagByName("video_mode_width"), std::to_string(e.video_width));
    EXPECT_EQ(GetFlagByName("video_mode_height"), std::to_string(e.video_height));
  }
  // 4:3 wrote the window; FlarewickApp::ApplyAspectPresenter crops for it.
  EXPECT_EQ(GetFlagByName("window_width"), "1440");
  // The aspect flag is still 4:3 from the last case, so this geometry carries the 4:3 crop that
  // the presenter call copies into the flags.
  WindowGeometry geometry;
  FlarewickApp::ComputeWindowGeometry(1080, &geometry, true);
  FlarewickApp::ApplyAspectPresenter(geometry);
  EXPECT_EQ(GetFlagByName("present_source_aspect"), "0");
  EXPECT_EQ(GetFlagByName("present_crop_aspect_x"), "4");
  EXPECT_EQ(GetFlagByName("present_crop_aspect_y"), "3");
}

// 16:9 without force and with the video mode at its default leaves the video mode alone but puts
// a window size from an earlier 4:3 back to its default.
TEST_F(DisplaySettingsTest, WideWithoutForceOnlyResetsTheWindow) {
  const std::string default_video_width = GetFlagByName("video_mode_width");
  const std::string default_window_width = GetFlagByName("window_width");
  ASSERT_TRUE(SetFlagByName("window_width", "960"));
  ASSERT_TRUE(SetFlagByName("fwk_aspect_ratio", "16:9"));
  // The geometry pointer may be null when only the flags matter. The result tells whether a flag
  // changed; here that is the stale window size, and the same call below finds nothing left to do.
  EXPECT_TRUE(FlarewickApp::ComputeWindowGeometry(1080, nullptr, false));
  EXPECT_EQ(GetFlagByName("video_mode_width"), default_video_width);
  EXPECT_FALSE(loom::cvar::HasNonDefaultValue("video_mode_width"));
  EXPECT_EQ(GetFlagByName("window_width"), default_window_width);
  EXPECT_FALSE(FlarewickApp::ComputeWindowGeometry(1080, nullptr, false)) << "nothing to change";
}

// The height the window is sized from, and the resolution row the graphics page shows for it
// (which reads the flags' texts: a one-character height is not a row).
TEST_F(DisplaySettingsTest, WindowHeightFallsBackToTheVideoMode) {
  struct Case {
    const char* window_height;
    const char* video_height;
    int expected;
    uint32_t row;
  };
  // A positive window height wins, zero or less falls back to the video mode height, and 720 is
  // the last resort. Rows 0 to 3 stand for 720, 1080, 1440 and 2160, and other heights, such as
  // 900 or 480, show row 1. With both flags "0" the height is 720 yet the row is 1, because the
  // row comes from the text "0". With "7" and "2160" the row is 1 and not 3, so a set window
  // height is not passed over for the video mode.
  const Case cases[] = {
      {"0", "1080", 1080, 1}, {"900", "1080", 900, 1},  {"0", "0", 720, 1},
      {"-5", "480", 480, 1},  {"1440", "720", 1440, 2}, {"0", "2160", 2160, 3},
      {"0", "720", 720, 0},   {"7", "2160", 7, 1},      {"2160", "720", 2160, 3},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(SetFlagByName("window_height", c.window_height));
    ASSERT_TRUE(SetFlagByName("video_mode_height", c.video_height));
    EXPECT_EQ(FlarewickApp::GetCurrentWindowHeight(), c.expected)
        << c.window_height << " " << c.video_height;
    EXPECT_EQ(CurrentResolutionIndex(), c.row) << c.window_height << " " << c.video_height;
  }
}

TEST_F(DisplaySettingsTest, RenderScale) {
  struct Case {
    const char* flag;
    int effective;
  };
  // A stored 0 counts as 1, so the effective scale is never zero.
  const Case cases[] = {{"1", 1}, {"2", 2}, {"3", 3}, {"0", 1}};
  for (const Case& c : cases) {
    ASSERT_TRUE(SetFlagByName("fwk_render_scale", c.flag));
    EXPECT_EQ(FlarewickApp::EffectiveRenderScale(), c.effective) << c.flag;
  }

  CategoryCapture core("core", spdlog::level::info);
  ASSERT_TRUE(SetFlagByName("fwk_render_scale", "2"));
  ASSERT_TRUE(SetFlagByName("resolution_scale", "1"));
  // Returns true only when resolution_scale really changes. The repeated call below returns false
  // and logs nothing, which is why exactly one line is expected.
  EXPECT_TRUE(FlarewickApp::ApplyRenderScaleLocked());
  EXPECT_EQ(GetFlagByName("resolution_scale"), "2");
  EXPECT_FALSE(FlarewickApp::ApplyRenderScaleLocked()) << "the same scale again";
  EXPECT_THAT(core.Texts(), ElementsAre("FWK: render scale 2x"));
}

// Start-up: the stored 0 becomes 1, resolution_scale is written, and vsync decides the Vulkan
// present modes.
TEST_F(DisplaySettingsTest, StartUpValues) {
  ASSERT_TRUE(SetFlagByName("fwk_render_scale", "0"));
  // Starts away from the expected 1, so the check below can pass only if start-up writes the flag.
  ASSERT_TRUE(SetFlagByName("resolution_scale", "3"));
  SetUpDisplayGeometryAtStart();
  EXPECT_EQ(GetFlagByName("fwk_render_scale"), "1");
  EXPECT_EQ(GetFlagByName("resolution_scale"), "1");

  struct Case {
    const char* vsync;
    const char* allow;
  };
  // With vsync on, the immediate and relaxed modes must be refused, since both can show a frame
  // outside the vertical blank. With it off, both are allowed.
  const Case cases[] = {{"true", "false"}, {"false", "true"}};
  for (const Case& c : cases) {
    ASSERT_TRUE(SetFlagByName("vsync", c.vsync));
    ApplyVulkanPresentModes("vulkan");
    EXPECT_EQ(GetFlagByName("vulkan_allow_present_mode_immediate"), c.allow) << c.vsync;
    EXPECT_EQ(GetFlagByName("vulkan_allow_present_mode_fifo_relaxed"), c.allow) << c.vsync;
  }
  // The last case left both mode flags "true". A Vulkan call with vsync on would turn them to
  // "false", so their staying "true" shows that the d3d12 call wrote nothing.
  ASSERT_TRUE(SetFlagByName("vsync", "true"));
  ApplyVulkanPresentModes("d3d12");
  EXPECT_EQ(GetFlagByName("vulkan_allow_present_mode_immediate"), "true") << "d3d12 leaves them";

  CategoryCapture core("core", spdlog::level::info);
  ASSERT_TRUE(SetFlagByName("fwk_gpu_backend", "vulkan"));
  // The probe reports d3d12 as available, yet the explicit flag wins. The choice is also kept in
  // g_resolvedGraphicsApi for later callers.
  EXPECT_EQ(ChooseGraphicsApiAtStart([] { return true; }), "vulkan");
  EXPECT_EQ(g_resolvedGraphicsApi, "vulkan");
  EXPECT_THAT(core.Texts(), ElementsAre("FWK: graphics API vulkan"));
}

// What a start makes of the display flags, whether the configuration file or the command line
// gave them: the window the framework opens from the flags is the one the start logs, and the
// resolution row shows its height.
TEST_F(DisplaySettingsTest, TheWindowOpenedIsTheOneLoggedAndShown) {
  struct Case {
    std::vector<std::pair<const char*, const char*>> flags;
    uint32_t width, height, row;
    const char* crop;
  };
  // A height given alone brings its own width: 1440 * 16 / 9 = 2560. Under 4:3 the window is 720 *
  // 4 / 3 = 960 wide by default and 1440 for a height of 1080, and that result is the same whether
  // or not the matching window size was already stored.
  const Case cases[] = {
      {{}, 1280, 720, 0, "0:0"},
      {{{"video_mode_width", "1920"}, {"video_mode_height", "1080"}}, 1920, 1080, 1, "0:0"},
      {{{"video_mode_height", "1440"}}, 2560, 1440, 2, "0:0"},
      {{{"window_height", "1080"}}, 1920, 1080, 1, "0:0"},
      {{{"fwk_aspect_ratio", "4:3"}}, 960, 720, 0, "4:3"},
      {{{"video_mode_width", "1920"},
        {"video_mode_height", "1080"},
        {"window_width", "1440"},
        {"window_height", "1080"},
        {"fwk_aspect_ratio", "4:3"}},
       1440,
       1080,
       1,
       "4:3"},
      {{{"video_mode_width", "1920"}, {"video_mode_height", "1080"}, {"fwk_aspect_ratio", "4:3"}},
       1440,
       1080,
       1,
       "4:3"},
  };
  for (const Case& c : cases) {
    // Flags belong to the whole process, so each case starts from the defaults and sees only the
    // flags it names, not what the previous start wrote.
    loom::cvar::Registry::Default().RestoreDefaults();
    std::string named;
    for (const auto& [name, value] : c.flags) {
      ASSERT_TRUE(SetFlagByName(name, value)) << name;
      named += std::string(name) + "=" + value + " ";
    }
    SCOPED_TRACE(named);
    CategoryCapture core("core", spdlog::level::info);
    SetUpDisplayGeometryAtStart();
    // Read through the runtime's own accessors, not the geometry result, because the window is
    // opened from the flags.
    EXPECT_EQ(loom::cvar::flags::WindowWidth(), c.width);
    EXPECT_EQ(loom::cvar::flags::WindowHeight(), c.height);
    EXPECT_EQ(CurrentResolutionIndex(), c.row);
    const std::string window =
        "window " + std::to_string(c.width) + "x" + std::to_string(c.height) + ", crop " + c.crop;
    // Only a part of one line is compared, so start-up may log other lines as well.
    EXPECT_THAT(core.Texts(), ::testing::Contains(::testing::HasSubstr(window)));
    EXPECT_EQ(GetFlagByName("present_crop_aspect_x") + ":" + GetFlagByName("present_crop_aspect_y"),
              c.crop);
  }
  loom::cvar::Registry::Default().RestoreDefaults();
}

}  // namespace
}  // namespace fwk

namespace fwk {
namespace {

// The graphics page's setters over an application with no window, no runtime and no
// configuration file: what they change is the runtime's flags.
class DisplaySettersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterStartupFlags();
    loom::cvar::Registry::Default().RestoreDefaults();
    // Must be set before the context is initialised, since SDL picks its video driver then; the
    // dummy driver needs no display.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_TRUE(context_.Initialize());
    app_ = std::make_unique<FlarewickApp>(context_);
    // The setters reach the application through this global, not through a parameter.
    g_flarewickApp = app_.get();
    // Set by hand because no start-up runs here; with "d3d12" the vsync setter would leave the
    // Vulkan present modes alone.
    g_resolvedGraphicsApi = "vulkan";
  }
  void TearDown() override {
    // Pending events are handled first, while the application still exists. The global is then
    // cleared before the application is destroyed, so it never points at a dead object.
    context_.PumpEventsFromUIThread();
    g_flarewickApp = nullptr;
    app_.reset();
    g_resolvedGraphicsApi.clear();
    loom::cvar::Registry::Default().RestoreDefaults();
  }

  // Declared before app_, which is built on it, so it is destroyed after the application.
  loom::ui::SDLWindowedAppContext context_;
  std::unique_ptr<FlarewickApp> app_;
};

TEST_F(DisplaySettersTest, VsyncWritesBothVulkanPresentModes) {
  // The result tells whether the setting changed, so the same value a second time gives false.
  EXPECT_TRUE(FlarewickApp::SetPcVsync(false));
  EXPECT_EQ(GetFlagByName("vsync"), "false");
  EXPECT_EQ(GetFlagByName("vulkan_allow_present_mode_immediate"), "true");
  EXPECT_EQ(GetFlagByName("vulkan_allow_present_mode_fifo_relaxed"), "true");
  EXPECT_FALSE(FlarewickApp::SetPcVsync(false)) << "no change the second time";
  EXPECT_TRUE(FlarewickApp::SetPcVsync(true));
  EXPECT_EQ(GetFlagByName("vulkan_allow_present_mode_immediate"), "false");
  EXPECT_EQ(GetFlagByName("vulkan_allow_present_mode_fifo_relaxed"), "false");
}

TEST_F(DisplaySettersTest, WindowSizeFollowsTheHeightAndTheAspectOnly) {
  ASSERT_TRUE(SetFlagByName("fwk_aspect_ratio", "4:3"));
  // The window takes its width from the height and the aspect, 1440 * 4 / 3 = 1920, while the
  // video mode keeps the wide 2560.
  FlarewickApp::ResizeWindow(2560, 1440);
  EXPECT_EQ(GetFlagByName("window_width"), "1920");
  EXPECT_EQ(GetFlagByName("window_height"), "1440");
  EXPECT_EQ(GetFlagByName("video_mode_width"), "2560");
  // The width argument has no influence, and a negative height is raised to the minimum of 480.
  FlarewickApp::ResizeWindow(9999, -5);
  EXPECT_EQ(GetFlagByName("window_height"), "480");
}

TEST_F(DisplaySettersTest, PcOptionChoicesSetTheirRowsFlag) {
  struct Case {
    uint32_t row;
    uint32_t choice;
    const char* flag;
    const char* value;  // after the call
  };
  // The choice is a position in the row's list, not the value stored: choice 2 of row 4 stores 3.
  // The cases run in order and share the flags, so the rejected choices expect what the earlier
  // valid ones left behind, such as "4" for row 7.
  const Case cases[] = {
      {4, 2, "fwk_render_scale", "3"},
      {5, 1, "present_effect", "fsr"},
      {6, 2, "swap_post_effect", "fxaa_extreme"},
      {7, 3, "anisotropic_override", "4"},
      {8, 1, "fwk_aspect_ratio", "4:3"},
      // A choice the row lacks, and rows outside the table, change nothing.
      {7, 5, "anisotropic_override", "4"},
      {8, 2, "fwk_aspect_ratio", "4:3"},
      {3, 0, "show_fps", "false"},
      {9, 0, "show_fps", "false"},
  };
  for (const Case& c : cases) {
    FlarewickApp::SetPcGraphicsChoice(c.row, c.choice);
    EXPECT_EQ(GetFlagByName(c.flag), c.value) << c.row << " " << c.choice;
  }
  // The aspect row does more than store its flag: at the default height of 720 the window becomes
  // 720 * 4 / 3 = 960 wide.
  EXPECT_EQ(GetFlagByName("window_width"), "960") << "the 4:3 aspect reshaped the window";
}

TEST_F(DisplaySettersTest, ResetDisplaySettingsPutsEveryRowBack) {
  // These values all differ from the defaults, so an expected value below can only come from the
  // reset.
  const std::pair<const char*, const char*> changed[] = {
      {"fwk_render_scale", "3"},
      {"present_effect", "cas"},
      {"swap_post_effect", "fxaa"},
      {"anisotropic_override", "5"},
      {"present_dither", "true"},
      {"present_cas_additional_sharpness", "0.5"},
      {"fwk_aspect_ratio", "4:3"},
      {"fullscreen", "true"},
      {"vsync", "false"},
      {"show_fps", "true"},
      {"video_mode_height", "1440"},
  };
  for (const auto& [flag, value] : changed) ASSERT_TRUE(SetFlagByName(flag, value)) << flag;
  RestoreDisplayDefaults();
  // The video width is checked too, although only the height was changed above: the two must end
  // as a matching 1280x720 pair.
  const std::pair<const char*, const char*> expected[] = {
      {"fwk_render_scale", "1"},    {"present_effect", "bilinear"},
      {"swap_post_effect", "none"}, {"anisotropic_override", "-1"},
      {"present_dither", "false"},  {"fwk_aspect_ratio", "16:9"},
      {"fullscreen", "false"},      {"vsync", "true"},
      {"show_fps", "false"},        {"video_mode_height", "720"},
      {"video_mode_width", "1280"},
  };
  for (const auto& [flag, value] : expected) EXPECT_EQ(GetFlagByName(flag), value) << flag;
}

TEST_F(DisplaySettersTest, WithoutTheApplicationTheSettersDoNothing) {
  // Only the global is cleared. The application object lives on in app_ until TearDown, so the
  // setters are stopped by the null pointer alone.
  g_flarewickApp = nullptr;
  SetPcFullscreen(true);
  SetVsync(false);
  SetShowFps(true);
  SetPcGraphicsOption(5, 2);
  // With the application present this would store a video height of 1080; the check below still
  // finds 720.
  FlarewickApp::ResizeWindow(0, 1080);
  EXPECT_EQ(GetFlagByName("fullscreen"), "false");
  EXPECT_EQ(GetFlagByName("vsync"), "true");
  EXPECT_EQ(GetFlagByName("show_fps"), "false");
  EXPECT_EQ(GetFlagByName("present_effect"), "bilinear");
  EXPECT_EQ(GetFlagByName("video_mode_height"), "720");
  EXPECT_TRUE(GetVsync()) << "the getters still read";
}

}  // namespace
}  // namespace fwk
