/*
 * Checks what SetupPresentation builds from the plugin flag and the video driver, and how the app
 * then reacts to its window and keys. Drawers, the FPS overlay and the binds depend on a presenter
 * or a fallback drawer; without either, the window opens bare. Tests choose the driver, initialise
 * the context, set flags and hooks, and then run environment and presentation in that order. The
 * binds sit in a list shared by the process, so an app with binds has to be taken down with
 * OnDestroy before the next test looks at them. Failures are read from the log, the message boxes
 * and the start-up status.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runtime/system/graphics_system.h"
#include "runtime/system/xenos_graphics_system.h"
#include "runtime/ui/binds.h"
#include "runtime/ui/console_dialog.h"
#include "runtime/ui/imgui_drawer.h"
#include "runtime/ui/immediate_drawer.h"
#include "runtime/ui/presenter.h"
#include "runtime/ui/window.h"
#include "tests/sdk/test_app.h"
#include "tests/support/fake_window.h"
#include "tests/support/log_capture.h"

namespace fwk::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Its Setup returns the status it was given, so a test picks the failure it wants. The other
// members return null or zero or do nothing.
class FailingGraphicsSystem final : public loom::system::GraphicsSystem {
 public:
  // The default reappears as "C0000017" in the text that the GraphicsSetupFails row expects.
  explicit FailingGraphicsSystem(loom::Status result = 0xC0000017u) : result_(result) {}
  loom::Status Setup(loom::ui::WindowedAppContext&) override { return result_; }
  loom::ui::Presenter* presenter() const override { return nullptr; }
  loom::system::ImmediateDrawerProvider* immediate_drawer_provider() override { return nullptr; }
  uint64_t frame_count() const override { return 0; }
  void InitializeShaderStorage(const std::filesystem::path&, uint32_t, bool) override {}

 private:
  loom::Status result_;
};

// Leaves initialising the context to each test, because some first switch to another driver and
// the NoWindow row needs a context that was never initialised.
class SetupPresentationTest : public FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    UseVideoDriver("dummy");
  }

  // Environment and presentation on a fresh app; the presentation's result.
  bool Present(TestApp& app) {
    // An EXPECT, as the function returns a value and a fatal assertion would not compile here.
    EXPECT_TRUE(app.SetupEnvironment());
    return app.SetupPresentation();
  }

  loom::ui::SDLWindowedAppContext context_;
};

TEST_F(SetupPresentationTest, WithoutAPluginTheWindowOpensWithoutOverlays) {
  ASSERT_TRUE(context_.Initialize());
  TestApp app(context_);
  ASSERT_TRUE(Present(app));
  ASSERT_NE(app.window(), nullptr);
  EXPECT_TRUE(app.window()->IsOpen());
  EXPECT_EQ(app.window()->title(), "testapp [loomwork-v0.9.0-Release]");
  EXPECT_EQ(app.imgui_drawer(), nullptr);
  EXPECT_EQ(app.fps_overlay(), nullptr);
  EXPECT_EQ(app.window()->presenter(), nullptr);
  // ListBinds takes no app, so an empty list also shows that earlier tests left no binds behind.
  EXPECT_THAT(loom::ui::ListBinds(), IsEmpty());
  // What the runtime's set-up will be given.
  EXPECT_TRUE(app.runtime_config().gpu_plugin.empty());
  EXPECT_EQ(app.runtime_config().graphics_system, nullptr);
  // The factories and the kernel initialiser are filled in even without graphics. ConstructRuntime
  // later hands the configuration to the runtime, after which the app's kernel_initialiser is
  // empty.
  EXPECT_TRUE(app.runtime_config().audio_system_factory);
  EXPECT_TRUE(app.runtime_config().input_system_factory);
  EXPECT_TRUE(app.runtime_config().kernel_initialiser);
  EXPECT_THAT(boxes_.Boxes(), IsEmpty());
}

TEST_F(SetupPresentationTest, AGraphicsSystemWithoutPresenterGivesAWindowWithoutDrawers) {
  ASSERT_TRUE(context_.Initialize());
  SetFlag("gpu_plugin", "xenos");
  TestApp app(context_);
  ASSERT_TRUE(Present(app));
  EXPECT_EQ(app.runtime_config().gpu_plugin, "xenos");
  ASSERT_NE(app.runtime_config().graphics_system, nullptr);
  // The dummy driver has no OpenGL, so the graphics system exists without a presenter. The missing
  // drawers show that they depend on the presenter and not on the plugin.
  EXPECT_EQ(app.runtime_config().graphics_system->presenter(), nullptr);
  EXPECT_TRUE(app.window()->IsOpen());
  EXPECT_EQ(app.immediate_drawer(), nullptr);
  EXPECT_EQ(app.imgui_drawer(), nullptr);
}

TEST_F(SetupPresentationTest, APresenterGetsTheDrawersTheFpsOverlayAndTheBinds) {
  // Replaces the dummy driver that SetUp chose, which works because the context is not initialised
  // yet.
  UseVideoDriver("offscreen");
  ASSERT_TRUE(context_.Initialize());
  if (!context_.has_opengl()) {
    GTEST_SKIP() << "the offscreen video driver offers no OpenGL here";
  }
  SetFlag("gpu_plugin", "xenos");
  TestApp app(context_);
  ASSERT_TRUE(Present(app));
  loom::ui::Presenter* presenter = app.runtime_config().graphics_system->presenter();
  ASSERT_NE(presenter, nullptr);
  EXPECT_EQ(app.window()->presenter(), presenter);
  ASSERT_NE(app.immediate_drawer(), nullptr);
  // The window, the immediate drawer and the ImGui drawer must share the graphics system's one
  // presenter; a separate one anywhere would draw to a different target.
  EXPECT_EQ(app.immediate_drawer()->presenter(), presenter);
  ASSERT_NE(app.imgui_drawer(), nullptr);
  EXPECT_EQ(app.imgui_drawer()->presenter(), presenter);
  EXPECT_EQ(app.imgui_drawer()->immediate_drawer(), app.immediate_drawer());
  EXPECT_NE(app.fps_overlay(), nullptr);
  // The FPS overlay is made with the drawers, while the debug overlay does not exist until its key
  // is pressed.
  EXPECT_EQ(app.debug_overlay(), nullptr);
  std::vector<std::string> binds;
  // Joins name, key and description into one string, so that a single comparison covers the three
  // and the order of the list.
  for (const loom::ui::BindInfo& bind : loom::ui::ListBinds()) {
    binds.push_back(bind.name + " " + bind.key + " " + bind.description);
  }
  EXPECT_THAT(binds, ElementsAre("bind_debug_overlay F3 Toggle debug overlay",
                                 "bind_console Backtick Toggle console overlay",
                                 "bind_settings F4 Toggle settings overlay",
                                 "bind_achievements F7 Toggle achievements overlay"));
  EXPECT_TRUE(Hooks().Has("OnCreateDialogs"));
  // Taking the app down has to remove its binds, or keys would still lead to an app that is gone.
  app.OnDestroy();
  EXPECT_THAT(loom::ui::ListBinds(), IsEmpty());
}

TEST_F(SetupPresentationTest, WithoutGraphicsAFallbackDrawerStillGetsTheOverlays) {
  ASSERT_TRUE(context_.Initialize());
  TestApp app(context_);
  // Supplies a drawer that has no presenter. That is enough for the ImGui drawer, the FPS overlay
  // and the same four binds.
  app.fallback_drawer = [] { return std::make_unique<loom::ui::ImmediateDrawer>(); };
  ASSERT_TRUE(Present(app));
  ASSERT_NE(app.imgui_drawer(), nullptr);
  EXPECT_EQ(app.imgui_drawer()->presenter(), nullptr);
  EXPECT_EQ(app.imgui_drawer()->immediate_drawer(), app.immediate_drawer());
  EXPECT_NE(app.fps_overlay(), nullptr);
  EXPECT_EQ(loom::ui::ListBinds().size(), 4u);
}

// A graphics system that finds no OpenGL 4.5 to draw with: a box and the log say so, and the
// start-up fails with the status of its own.
TEST_F(SetupPresentationTest, WithoutOpenGL45ABoxSaysSoAndTheStartUpStatusIsFive) {
  ASSERT_TRUE(context_.Initialize());
  TestApp app(context_);
  // The hook gets the configuration before the graphics system is set up, so the system placed
  // here is the one whose Setup is called.
  app.pre_setup = [](loom::RuntimeConfig& config) {
    config.graphics_system = std::make_unique<FailingGraphicsSystem>(loom::status::kNotSupported);
  };
  ASSERT_TRUE(app.SetupEnvironment());
  CategoryCapture core("core");
  // The status is the general failure value 1 until a step sets a more telling one, so the change
  // after SetupPresentation must come from that step.
  EXPECT_EQ(app.start_up_status(), 1);
  EXPECT_FALSE(app.SetupPresentation());
  EXPECT_EQ(app.start_up_status(), loom::kNoOpenGLStatus);
  // Fatal, because the lines below index the first box.
  ASSERT_EQ(boxes_.Boxes().size(), 1u);
  EXPECT_EQ(boxes_.Boxes()[0].first, loom::ui::SimpleMessageBoxType::kError);
  EXPECT_THAT(boxes_.Boxes()[0].second, ::testing::HasSubstr("no OpenGL 4.5"));
  // Log and box must carry the same text, not just similar wording.
  EXPECT_THAT(core.Texts(), Contains(boxes_.Boxes()[0].second));
}

// One row of the failure table. With box false, the text must be logged and no box may appear.
struct PresentationFailure {
  const char* name;
  // Runs before SetupEnvironment, so flags and hooks are in place by the time either step reads
  // them.
  std::function<void(TestApp&)> arrange;
  // False leaves the context uninitialised, and then creating the window is what fails.
  bool initialise_context;
  std::string text;
  bool box;
};

void PrintTo(const PresentationFailure& c, std::ostream* os) { *os << c.name; }

class SetupPresentationFailure : public SetupPresentationTest,
                                 public ::testing::WithParamInterface<PresentationFailure> {};

TEST_P(SetupPresentationFailure, LogsAndShowsAsTheTableSays) {
  const PresentationFailure& c = GetParam();
  if (c.initialise_context) {
    ASSERT_TRUE(context_.Initialize());
  }
  TestApp app(context_);
  c.arrange(app);
  ASSERT_TRUE(app.SetupEnvironment());
  CategoryCapture core("core");
  EXPECT_FALSE(app.SetupPresentation());
  EXPECT_THAT(core.Texts(), Contains(c.text));
  // The error has to be attributed to SetupPresentation itself, not to a helper that reports it.
  EXPECT_THAT(ErrorSites(core.Lines(), ::testing::Eq(c.text)),
              ElementsAre("loom_app_presentation.cpp SetupPresentation"));
  if (c.box) {
    EXPECT_THAT(boxes_.Boxes(),
                ElementsAre(std::pair(loom::ui::SimpleMessageBoxType::kError, c.text)));
  } else {
    EXPECT_THAT(boxes_.Boxes(), IsEmpty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SetupPresentationFailure,
    ::testing::Values(
        PresentationFailure{
            "UnknownPlugin",
            [](TestApp&) { ASSERT_TRUE(loom::cvar::SetFlagByName("gpu_plugin", "nope")); }, true,
            "Failed to load GPU plugin 'nope'. See log for details.", true},
        PresentationFailure{"GraphicsSetupFails",
                            [](TestApp& app) {
                              // This status gets the log line alone, whereas kNotSupported in the
                              // test above also brings up a box.
                              app.pre_setup = [](loom::RuntimeConfig& config) {
                                config.graphics_system = std::make_unique<FailingGraphicsSystem>();
                              };
                            },
                            true, "Graphics presentation setup failed: C0000017", false},
        // A context that never initialised makes no windows.
        PresentationFailure{"NoWindow", [](TestApp&) {}, false, "Failed to create window", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Presents an app with OpenGL and its binds, and feeds it keys without going through SDL events.
class BindTest : public SetupPresentationTest {
 protected:
  void SetUp() override {
    // The base chooses the dummy driver, so the offscreen one has to be set after this call and
    // before Initialize.
    SetupPresentationTest::SetUp();
    UseVideoDriver("offscreen");
    ASSERT_TRUE(context_.Initialize());
    if (!context_.has_opengl()) {
      GTEST_SKIP() << "the offscreen video driver offers no OpenGL here";
    }
    SetFlag("gpu_plugin", "xenos");
    app_ = std::make_unique<TestApp>(context_);
    ASSERT_TRUE(Present(*app_));
  }
  void TearDown() override {
    // gtest runs TearDown even when SetUp skipped, and in that case no app was made.
    if (app_) {
      app_->OnDestroy();
    }
    SetupPresentationTest::TearDown();
  }
  // A key-down as the window hands it to its input listeners.
  void Press(const char* key_name) { Press(*loom::ui::VirtualKeyFromName(key_name)); }
  // Calls through the listener interface directly, so the overlay has changed by the time this
  // returns.
  void Press(loom::ui::VirtualKey key) {
    loom::ui::KeyEvent e;
    e.window = app_->window();
    e.virtual_key = key;
    static_cast<loom::ui::WindowInputListener&>(*app_).OnKeyDown(e);
  }
  // Declared in the derived fixture, so it is destroyed before the base's context_, which the app
  // was built on.
  std::unique_ptr<TestApp> app_;
};

TEST_F(BindTest, EachBindTogglesItsOverlayAndANewOneOpensAfterwards) {
  struct Toggle {
    const char* key;
    // Looks the overlay up afresh on each call, since a toggle replaces the pointer. The common
    // const void* lets overlays of different types share one table.
    std::function<const void*()> overlay;
  };
  const Toggle toggles[] = {
      {"F3", [&] { return static_cast<const void*>(app_->debug_overlay()); }},
      {"Backtick", [&] { return static_cast<const void*>(app_->console_overlay()); }},
      {"F4", [&] { return static_cast<const void*>(app_->settings_overlay()); }},
  };
  // Goes through closed, open, closed and open again; the third press catches a bind that works
  // only once. The three overlays stay open for the check of IsInputActive that follows.
  for (const Toggle& toggle : toggles) {
    SCOPED_TRACE(toggle.key);
    ASSERT_EQ(toggle.overlay(), nullptr);
    Press(toggle.key);
    EXPECT_NE(toggle.overlay(), nullptr);
    Press(toggle.key);
    EXPECT_EQ(toggle.overlay(), nullptr);
    Press(toggle.key);
    EXPECT_NE(toggle.overlay(), nullptr);
  }
  // Overlays that do not want the input leave it to the game.
  EXPECT_TRUE(app_->IsInputActive());
  // Without a runtime there are no achievements to show.
  Press("F7");
  // SetUp stops after presentation, so there is no runtime and the key must do nothing.
  EXPECT_EQ(app_->achievements_overlay(), nullptr);
}

TEST_F(BindTest, TheConsoleShowsTheCapturedLog) {
  Press("Backtick");
  ASSERT_NE(app_->console_overlay(), nullptr);
  LOOM_LOG_INFO("core", "a line for the console");
  // No frame is drawn in this test, so the overlay is told to collect new lines by hand.
  app_->console_overlay()->FetchNewLines();
  bool found = false;
  for (const loom::ui::LogLine& line : app_->console_overlay()->lines()) {
    // Searches for a part of the line, so the test holds whatever else the line's text may carry.
    found = found || line.text.find("a line for the console") != std::string::npos;
  }
  EXPECT_TRUE(found);
}

using fwk::test::FakeWindow;

// Needs neither an initialised context nor a presented app: the notifications are sent by hand
// with a fake window as their source.
TEST_F(SetupPresentationTest, WindowNotificationsReachTheHooks) {
  TestApp app(context_);
  FakeWindow window(context_);
  loom::ui::WindowListener& listener = app;
  window.width = 1001;
  window.height = 601;
  window.dpi = 144;
  listener.OnResize(window);
  window.dpi = 0;  // a window that reports no DPI counts as the base DPI
  listener.OnResize(window);
  listener.OnDpiChanged(window);
  window.dpi = 144;
  listener.OnDpiChanged(window);
  listener.OnFocusGained(window);
  listener.OnFocusLost(window);
  listener.OnClosed(window);
  // Two resizes give two entries, so the DPI changes in between must not be reported as resizes.
  // Fatal, as the entries are indexed below.
  ASSERT_EQ(app.physical_sizes.size(), 2u);
  EXPECT_EQ(app.physical_sizes[0].width, 1001u);
  EXPECT_EQ(app.physical_sizes[0].height, 601u);
  ASSERT_EQ(app.logical_sizes.size(), 2u);
  // Logical units round up: 1001 * 96 / 144 = 667.3, 601 * 96 / 144 = 400.7.
  EXPECT_EQ(app.logical_sizes[0].width, 668u);
  EXPECT_EQ(app.logical_sizes[0].height, 401u);
  // With the DPI at 0, the base of 96 applies: 1001 * 96 / 96 = 1001, so the logical size equals
  // the physical one.
  EXPECT_EQ(app.logical_sizes[1].width, 1001u);
  EXPECT_EQ(app.logical_sizes[1].height, 601u);
  // A DPI of 0 counts as 96, giving 96 / 96 = 1.0, and 144 gives 144 / 96 = 1.5.
  EXPECT_THAT(app.dpi_scales, ElementsAre(1.0f, 1.5f));
  EXPECT_THAT(app.focus_events, ElementsAre(true, false));
  EXPECT_TRUE(Hooks().Has("OnWindowClosed"));
  EXPECT_TRUE(listener.CanClose(window));
}

// The window-closing path ends the process through the framework's immediate exit; a test puts
// its own in place and the case goes on.
TEST_F(SetupPresentationTest, ClosingTheWindowEndsThroughTheInstalledExit) {
  ASSERT_TRUE(context_.Initialize());
  TestApp app(context_);
  ASSERT_TRUE(Present(app));
  std::vector<int> statuses;
  // SetImmediateExit returns the exit that was in place before, which is kept here so that it can
  // be put back.
  const loom::ImmediateExit guard =
      loom::SetImmediateExit([&statuses](int status) { statuses.push_back(status); });
  CategoryCapture core("core");
  // The whole closing path runs inside this call: the status is checked straight afterwards,
  // without running the loop.
  app.window()->RequestClose();
  // Put back before the checks, because the installed exit refers to the local statuses and must
  // not outlive this body.
  loom::SetImmediateExit(guard);
  EXPECT_THAT(statuses, ElementsAre(0));
  EXPECT_TRUE(app.shutting_down());
  // An exact list, so any further line in the "core" category while the window closes would fail
  // the test.
  EXPECT_THAT(core.Texts(), ElementsAre("Window closing, shutting down...",
                                        "Title terminated; hard-exiting process."));
}

}  // namespace
}  // namespace fwk::test
