/*
 * Takes a TestApp through start-up in order: environment, presentation, ConstructRuntime,
 * LaunchModule, the UI loop and OnDestroy. The first fixture supplies the context and an app ready
 * for ConstructRuntime, a table of failures runs on top of it, and the launch tests add the loop.
 * Tests of the achievement toast use their own fixture because they need a video driver with
 * OpenGL. Outcomes are read from the recorded hook calls, the message boxes, the captured "core"
 * log and the test title's record of calls. A test that holds the title's entry has to release it
 * before running the loop, as the entry's end is what ends the loop.
 */
#include <fmt/core.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runtime/achievements/achievement_manager.h"
#include "runtime/input/input_system.h"
#include "runtime/kernel/kernel_state.h"
#include "runtime/system/graphics_system.h"
#include "runtime/ui/achievement_toast_dialog.h"
#include "runtime/ui/binds.h"
#include "runtime/ui/imgui_drawer.h"
#include "runtime/ui/immediate_drawer.h"
#include "runtime/ui/window.h"
#include "runtime/ui/windowed_app_context.h"
#include "runtime/xex/xex_module.h"
#include "sdk/share/loomwork/achievement_view.h"
#include "tests/sdk/test_app.h"
#include "tests/support/log_capture.h"

namespace fwk::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// An app on the dummy video driver (a window without OpenGL), environment and presentation
// done, before the runtime exists.
class ConstructRuntimeTest : public FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    // The driver has to be chosen first: initialising the context is what brings video up with it.
    UseVideoDriver("dummy");
    ASSERT_TRUE(context_.Initialize());
  }
  // The checks are EXPECT because gtest's fatal assertions cannot be used in a function that
  // returns a value. A failed step is therefore reported and the app is still handed back.
  std::unique_ptr<TestApp> MakeApp(const loom::PPCImageInfo& info = TestTitleImageInfo()) {
    auto app = std::make_unique<TestApp>(context_, info);
    EXPECT_TRUE(app->SetupEnvironment());
    EXPECT_TRUE(app->SetupPresentation());
    return app;
  }

  // The runtime ends up with this object's address. Apps are locals of the test bodies, so they
  // are gone before the fixture's members are.
  loom::ui::SDLWindowedAppContext context_;
};

TEST_F(ConstructRuntimeTest, BuildsTheRuntimeAndLoadsTheModule) {
  auto app = MakeApp();
  const loom::PathConfig paths = PathsTo(SyntheticGameData());
  // Taken before construction, because the roots given to ConstructRuntime replace the app's own.
  // The check that it is not empty keeps the later comparison from passing on two empty paths.
  const std::filesystem::path config_file = app->config_path();
  ASSERT_FALSE(config_file.empty());
  ASSERT_TRUE(app->ConstructRuntime(paths));
  loom::Runtime* runtime = app->runtime();
  ASSERT_NE(runtime, nullptr);
  EXPECT_EQ(runtime->game_data_root(), SyntheticGameData());
  EXPECT_EQ(runtime->cache_root(), folder_.path() / "cache");
  EXPECT_EQ(runtime->user_data_root(), folder_.path() / "user");
  // The given roots take effect whole; the configuration file stays the one that was read.
  EXPECT_EQ(app->cache_root(), folder_.path() / "cache");
  EXPECT_EQ(app->user_data_root(), folder_.path() / "user");
  EXPECT_EQ(app->config_path(), config_file);
  EXPECT_EQ(runtime->display_window(), app->window());
  EXPECT_EQ(runtime->app_context(), &context_);
  ASSERT_NE(runtime->module(), nullptr);
  // Written as eight hex digits, the same number names the shader folder and the achievement file
  // in the launch tests.
  EXPECT_EQ(runtime->kernel_state()->title_id(), 0x4E4D2017u);
  EXPECT_EQ(runtime->kernel_state(), loom::kernel::KernelState::current());
  ASSERT_NE(runtime->input_system(), nullptr);
  EXPECT_EQ(runtime->input_system()->window(), app->window());
  // The configuration went into the runtime.
  EXPECT_FALSE(app->runtime_config().kernel_initialiser);
  // Just the tail is compared, so hooks recorded during the earlier set-up steps do not matter.
  // Going back three from the end requires at least three recorded calls. The order shows that the
  // entry path is resolved before the image loads, and that OnPostSetup closes the construction.
  const std::vector<std::string> calls = Hooks().Calls();
  EXPECT_THAT(std::vector<std::string>(calls.end() - 3, calls.end()),
              ElementsAre("OnResolveEntryPath:game:\\default.xex", "OnImageLoaded", "OnPostSetup"));
  EXPECT_THAT(boxes_.Boxes(), IsEmpty());
}

// Notes every window it is given, whether the app still had its window when the driver was
// detached, and what it still held when it went.
class WindowWatchingDriver final : public loom::input::InputDriver {
 public:
  // Kept outside the driver because the input system takes ownership of the driver and destroys it
  // during teardown, while the test reads the results after that.
  struct Record {
    // In order of arrival, with a null entry for a detach.
    std::vector<loom::ui::Window*> attached;
    // Stays false if no detach comes, so a missing detach fails the test as well as a late one.
    bool window_alive_at_detach = false;
    bool ended = false;
    loom::ui::Window* held_at_end = nullptr;
  };
  WindowWatchingDriver(const TestApp& app, Record& record) : app_(app), record_(record) {}
  // Runs during the app's teardown. A window still held here would mean the driver went without
  // being detached.
  ~WindowWatchingDriver() override {
    record_.ended = true;
    record_.held_at_end = window_;
  }

  loom::Status Setup() override { return loom::status::kSuccess; }
  // The four device queries answer "not connected" for whatever user index is asked, so the driver
  // adds no input and serves just to watch AttachWindow.
  uint32_t GetCapabilities(uint32_t, uint32_t, loom::input::XInputCapabilities*) override {
    return loom::input::kInputDeviceNotConnected;
  }
  uint32_t GetState(uint32_t, loom::input::XInputState*) override {
    return loom::input::kInputDeviceNotConnected;
  }
  uint32_t SetState(uint32_t, const loom::input::XInputVibration&) override {
    return loom::input::kInputDeviceNotConnected;
  }
  uint32_t GetKeystroke(uint32_t, uint32_t, loom::input::XInputKeystroke*) override {
    return loom::input::kInputDeviceNotConnected;
  }
  // Null is the detach. The app is asked for its window at that very moment, because the order of
  // detaching and destroying could not be told from the state after teardown.
  void AttachWindow(loom::ui::Window* window) override {
    if (window == nullptr) {
      record_.window_alive_at_detach = app_.window() != nullptr;
    }
    // Null is stored too, so that the destructor sees the result of the latest call and not the
    // last real window.
    window_ = window;
    record_.attached.push_back(window);
  }

 private:
  const TestApp& app_;
  Record& record_;
  loom::ui::Window* window_ = nullptr;
};

TEST_F(ConstructRuntimeTest, TeardownDetachesTheInputDriversWhileTheWindowStillExists) {
  auto app = MakeApp();
  ASSERT_TRUE(app->ConstructRuntime(PathsTo(SyntheticGameData())));
  WindowWatchingDriver::Record record;
  ASSERT_EQ(app->runtime()->input_system()->AddDriver(
                std::make_unique<WindowWatchingDriver>(*app, record)),
            loom::status::kSuccess);
  // Saved for its address: after OnDestroy it is compared with the record and not dereferenced.
  loom::ui::Window* const window = app->window();
  ASSERT_NE(window, nullptr);

  app->OnDestroy();
  EXPECT_TRUE(record.ended);
  // The input system already has its window when the driver is added, so the driver hears of that
  // window once and then gets a single null from the teardown.
  EXPECT_THAT(record.attached, ElementsAre(window, nullptr));
  EXPECT_TRUE(record.window_alive_at_detach);
  EXPECT_EQ(record.held_at_end, nullptr);
}

// One row of the failure table. The members with defaults come last, so a row names them only when
// it differs.
struct ConstructFailure {
  const char* name;
  // Prepares the app and the folder; returns the paths to construct with and the text expected.
  std::function<std::pair<loom::PathConfig, std::string>(TestApp&, const TempFolder&)> arrange;
  // True when the logged text must also appear in an error box, false when no box may appear at
  // all.
  bool box;
  // Used to make the app, before arrange runs. A row that sets prefix_only has to spell this out
  // too, even with the default value, because it comes earlier in the aggregate.
  loom::PPCImageInfo info = TestTitleImageInfo();
  // The text ends in a status the loader chooses: only its beginning is compared.
  bool prefix_only = false;
};

// Found by gtest through argument-dependent lookup when it reports a row; without it the struct
// would be printed as raw bytes.
void PrintTo(const ConstructFailure& c, std::ostream* os) { *os << c.name; }

// Sets the game data root and leaves the other paths at their defaults.
loom::PathConfig GameDataAt(const std::filesystem::path& root) {
  loom::PathConfig paths;
  paths.game_data_root = root;
  return paths;
}

// The runtime's set-up turns this image info down; the RuntimeSetupFails row expects the status
// C000000D for it.
loom::PPCImageInfo WithoutFunctionTable() {
  loom::PPCImageInfo info = TestTitleImageInfo();
  info.function_table = nullptr;
  return info;
}

// The GuestHeapFails row pairs this with a heap size of 0, so that setting up the heap is the step
// that fails.
loom::PPCImageInfo WithGuestHeap() {
  loom::PPCImageInfo info = TestTitleImageInfo();
  info.guest_crt_heap = true;
  return info;
}

// The base fixture is already a gtest Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class ConstructRuntimeFailure : public ConstructRuntimeTest,
                                public ::testing::WithParamInterface<ConstructFailure> {};

TEST_P(ConstructRuntimeFailure, LogsAndShowsAsTheTableSays) {
  const ConstructFailure& c = GetParam();
  auto app = MakeApp(c.info);
  // Runs after environment and presentation but before construction, so a row may still place
  // files, change flags or set the app's hooks. The returned paths and text can depend on the
  // temporary folder.
  auto [paths, text] = c.arrange(*app, folder_);
  // Started after the arranging, so that the lines examined come from construction alone.
  CategoryCapture core("core");
  EXPECT_FALSE(app->ConstructRuntime(paths));
  // StartsWith and Eq yield different types; wrapping both in Matcher gives the conditional
  // operator one common type.
  const auto matches = c.prefix_only ? ::testing::Matcher<std::string>(::testing::StartsWith(text))
                                     : ::testing::Matcher<std::string>(::testing::Eq(text));
  EXPECT_THAT(core.Texts(), Contains(matches));
  // The line names where the failure was found, not the reporting helper.
  EXPECT_THAT(ErrorSites(core.Lines(), matches),
              ElementsAre("loom_app_launch.cpp ConstructRuntime"));
  // The box, if there is one, carries the same text as the log line, and there is exactly one.
  if (c.box) {
    EXPECT_THAT(boxes_.Boxes(),
                ElementsAre(::testing::Pair(loom::ui::SimpleMessageBoxType::kError, matches)));
  } else {
    EXPECT_THAT(boxes_.Boxes(), IsEmpty());
  }
  // OnPostSetup is the last hook of a successful construction, so a failure at any row's step must
  // leave it uncalled.
  EXPECT_FALSE(Hooks().Has("OnPostSetup"));
}

// The lambda at the end turns each row's name into the suffix of its test name. gtest therefore
// needs the names to be unique and made of letters, digits or underscores. RuntimeSetupFails and
// GuestHeapFails are the two rows that log without a box.
INSTANTIATE_TEST_SUITE_P(
    Rows, ConstructRuntimeFailure,
    ::testing::Values(
        ConstructFailure{"NoGameDataRoot",
                         [](TestApp&, const TempFolder&) {
                           // A default PathConfig has no game data root, which is reported
                           // differently from a root that is given but not there.
                           return std::pair(loom::PathConfig{},
                                            std::string("--game_data_root was not provided."));
                         },
                         true},
        ConstructFailure{"GameDataRootMissing",
                         [](TestApp&, const TempFolder& f) {
                           const auto root = f.path() / "missing";
                           return std::pair(GameDataAt(root),
                                            "--game_data_root does not exist: " + root.string());
                         },
                         true},
        ConstructFailure{"GameDataRootIsAFile",
                         [](TestApp&, const TempFolder& f) {
                           // The path exists but is a file. It gets the same text as a missing
                           // one, so the check has to be for a directory and not for mere
                           // existence.
                           const auto root = f.WriteFile("assets", "not a folder");
                           return std::pair(GameDataAt(root),
                                            "--game_data_root does not exist: " + root.string());
                         },
                         true},
        ConstructFailure{"RuntimeSetupFails",
                         [](TestApp&, const TempFolder&) {
                           // The paths are good here; the failure comes from the image info at the
                           // end of the row.
                           return std::pair(GameDataAt(SyntheticGameData()),
                                            std::string("Runtime setup failed: C000000D"));
                         },
                         false, WithoutFunctionTable()},
        ConstructFailure{"EntryFileMissing",
                         [](TestApp&, const TempFolder& f) {
                           std::filesystem::create_directories(f.path() / "assets");
                           return std::pair(GameDataAt(f.path() / "assets"),
                                            "Entrypoint XEX not found: " +
                                                (f.path() / "assets" / "default.xex").string());
                         },
                         true},
        ConstructFailure{"EntryIsADirectory",
                         [](TestApp&, const TempFolder& f) {
                           // Something with the right name exists, but as a folder. The text is
                           // that of a missing file with a suffix giving the reason.
                           std::filesystem::create_directories(f.path() / "assets" / "default.xex");
                           return std::pair(GameDataAt(f.path() / "assets"),
                                            "Entrypoint XEX not found: " +
                                                (f.path() / "assets" / "default.xex").string() +
                                                " (is a folder)");
                         },
                         true},
        ConstructFailure{"EntryLeadsOutsideTheRoot",
                         [](TestApp&, const TempFolder& f) {
                           // A whole module, but the game data folder only links to it.
                           const auto outside = WriteTestModule(f.path() / "elsewhere");
                           std::filesystem::create_directories(f.path() / "assets");
                           std::filesystem::create_symlink(outside,
                                                           f.path() / "assets" / "default.xex");
                           return std::pair(GameDataAt(f.path() / "assets"),
                                            std::string("Failed to load XEX (game:\\default.xex): "
                                                        "C0000022 (leads outside the game data "
                                                        "folder)"));
                         },
                         true},
        ConstructFailure{"UpperCaseDrivePrefixIsNotStripped",
                         [](TestApp& app, const TempFolder&) {
                           // The hook replaces the entry path before it is looked up. The drive
                           // prefix stays, the backslash becomes a slash and the result is joined
                           // to the root, so D:\default.xex is searched for as D:/default.xex
                           // below the game data folder.
                           app.resolve_entry_path = [](std::string& path) {
                             path = "D:\\default.xex";
                           };
                           return std::pair(GameDataAt(SyntheticGameData()),
                                            "Entrypoint XEX not found: " +
                                                (SyntheticGameData() / "D:/default.xex").string());
                         },
                         true},
        ConstructFailure{"ModuleDoesNotLoad",
                         [](TestApp&, const TempFolder& f) {
                           // The file exists, so the failure comes from the loader. The expected
                           // text stops after the first digit of the status, and any status
                           // starting with C fits.
                           f.WriteFile("assets/default.xex", "XEX2 but nothing more");
                           // A failure status of the loader's choosing.
                           return std::pair(
                               GameDataAt(f.path() / "assets"),
                               std::string("Failed to load XEX (game:\\default.xex): C"));
                         },
                         true, TestTitleImageInfo(), true},
        ConstructFailure{"GuestHeapFails",
                         [](TestApp&, const TempFolder&) {
                           // The flag changes after the app's environment is set up, so
                           // construction has to read its current value for this row to fail as
                           // expected.
                           EXPECT_TRUE(loom::cvar::SetFlagByName("loomcrt_heap_size_mb", "0"));
                           return std::pair(GameDataAt(SyntheticGameData()),
                                            std::string("Failed to initialize loomcrt heap"));
                         },
                         false, WithGuestHeap()}),
    [](const auto& info) { return std::string(info.param.name); });

// Runs the UI loop until the launch (and whatever it starts) asks it to quit.
class LaunchTest : public ConstructRuntimeTest {
 protected:
  // Blocks until something asks the loop to quit. Tests that must go on while the title is running
  // call ExecutePendingFunctionsFromUIThread instead.
  int RunLoop() { return context_.RunMainMessageLoop(); }
};

TEST_F(LaunchTest, ATitleWhoseEntryEndsEndsTheLoopThroughTheWatcher) {
  // Set before MakeApp, because presentation is where the plugin flag is turned into a graphics
  // system. On the dummy driver that system has no presenter, yet it still takes part in setting
  // up shader storage.
  SetFlag("gpu_plugin", "xenos");
  auto app = MakeApp();
  ASSERT_TRUE(app->ConstructRuntime(PathsTo(SyntheticGameData())));
  CategoryCapture core("core");
  app->LaunchModule();
  EXPECT_EQ(RunLoop(), 0);
  app->OnDestroy();
  EXPECT_FALSE(app->start_up_failed());
  EXPECT_THAT(TestTitle().Calls(), ElementsAre("entry"));
  const std::vector<std::string> texts = core.Texts();
  EXPECT_THAT(texts, Contains("Initializing shader storage for title 4E4D2017..."));
  EXPECT_THAT(texts, Contains("Execution complete"));
  // The folder sits under the cache root given to ConstructRuntime, which shows that the launch
  // uses the runtime's paths.
  EXPECT_TRUE(std::filesystem::is_directory(folder_.path() / "cache" / "shaders" / "4E4D2017"));
  // Read after OnDestroy, so that the closing hooks are in the list. The last four show the guest
  // thread's exit reported before the shutdown.
  const std::vector<std::string> calls = Hooks().Calls();
  EXPECT_THAT(
      std::vector<std::string>(calls.end() - 4, calls.end()),
      ElementsAre("OnPreLaunchModule", "OnPostLaunchModule", "OnGuestThreadExit", "OnShutdown"));
}

// The same launch with gpu_plugin left unset. Checking for "Execution complete" as well keeps the
// missing shader line from passing merely because nothing ran.
TEST_F(LaunchTest, WithoutAGraphicsSystemThereIsNoShaderStorage) {
  auto app = MakeApp();
  ASSERT_TRUE(app->ConstructRuntime(PathsTo(SyntheticGameData())));
  CategoryCapture core("core");
  app->LaunchModule();
  EXPECT_EQ(RunLoop(), 0);
  app->OnDestroy();
  EXPECT_THAT(core.Texts(), Not(Contains(HasSubstr("shader storage"))));
  EXPECT_THAT(core.Texts(), Contains("Execution complete"));
}

TEST_F(LaunchTest, NoMainThreadFailsTheLaunchAndEndsTheLoop) {
  loom::PPCImageInfo info = TestTitleImageInfo();
  // A table without the entry, not a null table: the null one already fails in ConstructRuntime,
  // while this one gets through and fails at the launch.
  info.function_table = kNoEntryFunctions;
  auto app = MakeApp(info);
  ASSERT_TRUE(app->ConstructRuntime(PathsTo(SyntheticGameData())));
  CategoryCapture core("core");
  app->LaunchModule();
  // The status is not checked. What counts is that the call returns, which needs the failed launch
  // to ask the loop to quit.
  RunLoop();
  EXPECT_TRUE(app->start_up_failed());
  EXPECT_THAT(core.Texts(), Contains("Failed to launch module"));
  EXPECT_FALSE(Hooks().Has("OnPostLaunchModule"));
  app->OnDestroy();
}

TEST_F(LaunchTest, ASecondWatcherIsRefusedAndTheFirstKeepsWatching) {
  // Holding the entry keeps the first title thread running, and with it the first watcher, while
  // the second launch is tried.
  TestTitle().hold = true;
  auto app = MakeApp();
  ASSERT_TRUE(app->ConstructRuntime(PathsTo(SyntheticGameData())));
  app->LaunchModule();
  // Handles the queued work and returns. The loop would block here, since the held title cannot
  // end.
  context_.ExecutePendingFunctionsFromUIThread();
  TestTitle().WaitForEntry();
  // A second launch of a fresh runtime: its thread runs, but no second watcher starts.
  ASSERT_TRUE(app->ConstructRuntime(PathsTo(SyntheticGameData())));
  CategoryCapture core("core");
  app->LaunchModule();
  context_.ExecutePendingFunctionsFromUIThread();
  EXPECT_THAT(core.Texts(), Contains("A module watcher is already running; not starting another"));
  // The unwatched thread must be done with its runtime before the runtime goes.
  TestTitle().WaitForEntry(2);
  // Lets both entries return. The first thread's watcher then ends the loop. Nothing watches the
  // second, so the loop may finish before it does, and WaitForReturns(2) closes that gap ahead of
  // OnDestroy.
  TestTitle().Release();
  EXPECT_EQ(RunLoop(), 0);
  TestTitle().WaitForReturns(2);
  app->OnDestroy();
}

TEST_F(LaunchTest, ALaterResumeThatCannotConstructAsksTheLoopToQuit) {
  // MakeApp is not used here: OnInitialize goes through the set-up steps itself. With the launch
  // deferred it succeeds without a runtime and leaves a resume callback to call later.
  auto app = std::make_unique<TestApp>(context_);
  app->defer_launch = true;
  app->configure_paths = [](loom::PathConfig& paths) { paths.game_data_root.clear(); };
  ASSERT_TRUE(app->OnInitialize());
  EXPECT_EQ(app->runtime(), nullptr);
  ASSERT_TRUE(app->resume);
  app->resume(loom::PathConfig{});
  // No loop runs in this test, so the request to quit is read from the context directly.
  EXPECT_TRUE(context_.HasQuitFromUIThread());
  EXPECT_TRUE(app->start_up_failed());
  app->OnDestroy();
}

TEST_F(LaunchTest, ALaterResumeLaunches) {
  auto app = std::make_unique<TestApp>(context_);
  app->defer_launch = true;
  ASSERT_TRUE(app->OnInitialize());
  // Resume both constructs the runtime from these paths and launches the module; from there the
  // loop ends as it does after a direct launch.
  app->resume(PathsTo(SyntheticGameData()));
  EXPECT_EQ(RunLoop(), 0);
  EXPECT_THAT(TestTitle().Calls(), ElementsAre("entry"));
  app->OnDestroy();
}

// With a presenter there are drawers, so the launch makes the achievement toast.
class PresentedLaunchTest : public FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    UseVideoDriver("offscreen");
    ASSERT_TRUE(context.Initialize());
    // Known only once the context is initialised. A skip in SetUp keeps gtest from running the
    // test body, so the tests can count on a presenter.
    if (!context.has_opengl()) {
      GTEST_SKIP() << "the offscreen video driver offers no OpenGL here";
    }
    SetFlag("gpu_plugin", "xenos");
  }
  loom::ui::SDLWindowedAppContext context;
};

TEST_F(PresentedLaunchTest, TheToastHearsUnlocksAndTheOverlayListsThem) {
  // The held entry keeps the title running, so the loop is not asked to quit while the toast and
  // the overlay are examined.
  TestTitle().hold = true;
  auto app = std::make_unique<TestApp>(context);
  ASSERT_TRUE(app->SetupEnvironment());
  ASSERT_TRUE(app->SetupPresentation());
  ASSERT_TRUE(app->ConstructRuntime(PathsTo(SyntheticGameData())));
  app->LaunchModule();
  context.ExecutePendingFunctionsFromUIThread();
  TestTitle().WaitForEntry();
  // The cast also checks the kind of dialog: a toast of another type gives null and stops the
  // test.
  auto* toast = dynamic_cast<loom::ui::AchievementToastDialog*>(app->achievement_toast());
  ASSERT_NE(toast, nullptr);
  loom::achievements::AchievementManager& manager = *app->runtime()->achievement_manager();
  // Two ids in one write must give two queued toasts, not one for the call.
  const uint32_t ids[] = {3, 5};
  EXPECT_EQ(manager.WriteAchievements(0, ids), loom::status::kSuccess);
  EXPECT_EQ(toast->queued_count(), 2u);
  EXPECT_TRUE(std::filesystem::exists(folder_.path() / "user" / "achievements" / "4E4D2017.toml"));

  // Goes straight to the bind handling, with no window or SDL event involved, so the overlay can
  // be checked as soon as the call returns.
  loom::ui::KeyEvent f7;
  f7.virtual_key = *loom::ui::VirtualKeyFromName("F7");
  loom::ui::ProcessKeyEvent(f7);
  EXPECT_NE(app->achievements_overlay(), nullptr);
  EXPECT_EQ(loom::MakeAchievementLister(manager)().size(), 2u);

  TestTitle().Release();
  EXPECT_EQ(context.RunMainMessageLoop(), 0);
  app->OnDestroy();
}

// Puts the toast and the manager together without an app or a runtime, so that the toast can go
// while the manager and its registration live on.
TEST_F(PresentedLaunchTest, ADestroyedToastIsNotReached) {
  auto window = loom::ui::Window::Create(context, "toast", 320, 200);
  ASSERT_NE(window, nullptr);
  loom::ui::ImGuiDrawer imgui(window.get(), 64);
  loom::ui::ImmediateDrawer immediate;
  auto toast = std::make_shared<loom::ui::AchievementToastDialog>(&imgui, &immediate);
  loom::achievements::AchievementManager manager(folder_.path(), 0x4E4D2017u);
  const uint64_t id = loom::RegisterAchievementToast(manager, toast);
  EXPECT_NE(id, 0u);
  const uint32_t first[] = {1};
  manager.WriteAchievements(0, first);
  EXPECT_EQ(toast->queued_count(), 1u);
  // Gives up the test's reference while the registration stays in place. The next write must still
  // succeed and record the unlock with no toast there to tell.
  toast.reset();
  const uint32_t second[] = {2};
  EXPECT_EQ(manager.WriteAchievements(0, second), loom::status::kSuccess);
  EXPECT_TRUE(manager.IsUnlocked(2));
}

}  // namespace
}  // namespace fwk::test
