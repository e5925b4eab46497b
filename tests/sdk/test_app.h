// A LoomApp for the framework's tests: the test title's image, hooks that record their calls and
// can be given behaviour, message boxes answered and recorded, and the flags a test sets.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/cvar/cvar.h"
#include "runtime/logging/logging.h"
#include "runtime/ui/immediate_drawer.h"
#include "runtime/ui/message_box.h"
#include "runtime/ui/sdl_windowed_app_context.h"
#include "sdk/share/loomwork/gpu_plugin_flag.h"
#include "sdk/share/loomwork/immediate_exit.h"
#include "sdk/share/loomwork/log_capture_sink.h"
#include "sdk/share/loomwork/loom_app.h"
#include "tests/support/log_capture.h"
#include "tests/support/per_case.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_title.h"

namespace fwk::test {

// What the hooks of every TestApp of the case saw, in order (the app may be gone when a test
// looks: RunApp destroys it).
struct HookRecord {
  std::mutex mutex;
  std::vector<std::string> calls;

  void Add(std::string call) {
    std::lock_guard lock(mutex);
    calls.push_back(std::move(call));
  }
  std::vector<std::string> Calls() {
    std::lock_guard lock(mutex);
    return calls;
  }
  bool Has(const std::string& call) {
    const std::vector<std::string> all = Calls();
    return std::find(all.begin(), all.end(), call) != all.end();
  }
};

inline HookRecord& Hooks() { return PerCase<HookRecord>(); }

class TestApp : public loom::LoomApp {
 public:
  static constexpr std::string_view kName = "testapp";

  explicit TestApp(loom::ui::WindowedAppContext& context,
                   const loom::PPCImageInfo& image_info = TestTitleImageInfo())
      : loom::LoomApp(context, kName, image_info) {
    AddPositionalOption("first");
  }
  // Torn down as RunApp tears an app down, however the case ends: the window would otherwise
  // close under the dying app and reach the framework's immediate exit, and the binds it
  // registered would stay for the next case.
  ~TestApp() override {
    if (!destroyed_) {
      TestApp::OnDestroy();
    }
  }
  void OnDestroy() override {
    destroyed_ = true;
    loom::LoomApp::OnDestroy();
  }

  using loom::LoomApp::ConstructRuntime;
  using loom::LoomApp::LaunchModule;
  using loom::LoomApp::SetupEnvironment;
  using loom::LoomApp::SetupPresentation;

  // Behaviour a test gives the hooks.
  std::function<void(loom::PathConfig&)> configure_paths;
  std::function<void(loom::RuntimeConfig&)> pre_setup;
  std::function<void(std::string&)> resolve_entry_path;
  std::function<std::unique_ptr<loom::ui::ImmediateDrawer>()> fallback_drawer;
  std::function<void(TestApp&)> post_launch;
  // When set, ResolveLaunchPaths keeps the callback here and launches nothing.
  bool defer_launch = false;
  ResumeCallback resume;

  std::vector<loom::LogicalSize> logical_sizes;
  std::vector<loom::PhysicalSize> physical_sizes;
  std::vector<bool> focus_events;
  std::vector<float> dpi_scales;

 protected:
  void OnPreSetup(loom::RuntimeConfig& config) override {
    Hooks().Add("OnPreSetup");
    if (pre_setup) {
      pre_setup(config);
    }
  }
  void OnResolveEntryPath(std::string& entry_path) override {
    Hooks().Add("OnResolveEntryPath:" + entry_path);
    if (resolve_entry_path) {
      resolve_entry_path(entry_path);
    }
  }
  void OnPostSetup() override { Hooks().Add("OnPostSetup"); }
  void OnCreateDialogs(loom::ui::ImGuiDrawer*) override { Hooks().Add("OnCreateDialogs"); }
  void OnShutdown() override { Hooks().Add("OnShutdown"); }
  void OnConfigurePaths(loom::PathConfig& paths) override {
    Hooks().Add("OnConfigurePaths");
    if (configure_paths) {
      configure_paths(paths);
    }
  }
  std::optional<loom::PathConfig> ResolveLaunchPaths(const loom::PathConfig& paths,
                                                     ResumeCallback callback) override {
    if (defer_launch) {
      resume = std::move(callback);
      return std::nullopt;
    }
    return loom::LoomApp::ResolveLaunchPaths(paths, std::move(callback));
  }
  void OnLoggingReady() override { Hooks().Add("OnLoggingReady"); }
  void OnImageLoaded() override { Hooks().Add("OnImageLoaded"); }
  void OnPreLaunchModule() override { Hooks().Add("OnPreLaunchModule"); }
  void OnPostLaunchModule(loom::kernel::XThread*) override {
    Hooks().Add("OnPostLaunchModule");
    if (post_launch) {
      post_launch(*this);
    }
  }
  void OnGuestThreadExit(loom::kernel::XThread*) override { Hooks().Add("OnGuestThreadExit"); }
  std::unique_ptr<loom::ui::ImmediateDrawer> CreateFallbackImmediateDrawer() override {
    return fallback_drawer ? fallback_drawer() : nullptr;
  }
  void OnWindowResized(loom::LogicalSize size) override { logical_sizes.push_back(size); }
  void OnWindowResized(loom::PhysicalSize size) override { physical_sizes.push_back(size); }
  void OnWindowEvent(bool focused) override { focus_events.push_back(focused); }
  void OnWindowEvent(float dpi_scale) override { dpi_scales.push_back(dpi_scale); }
  void OnWindowEvent(loom::ui::Window&) override { Hooks().Add("OnWindowClosed"); }

 private:
  bool destroyed_ = false;
};

// Where each error line of `lines` whose text `matches` was logged from: "<file> <function>",
// the file without its folder.
inline std::vector<std::string> ErrorSites(const std::vector<CapturedLine>& lines,
                                           const ::testing::Matcher<std::string>& matches) {
  std::vector<std::string> sites;
  for (const CapturedLine& line : lines) {
    if (line.level == spdlog::level::err && matches.Matches(line.text)) {
      sites.push_back(std::filesystem::path(line.file).filename().string() + " " + line.function);
    }
  }
  return sites;
}

// Answers and records every message box while it lives.
class MessageBoxRecorder {
 public:
  MessageBoxRecorder()
      : handler_([this](loom::ui::SimpleMessageBoxType type, std::string_view message) {
          std::lock_guard lock(mutex_);
          boxes_.emplace_back(type, std::string(message));
        }) {}
  std::vector<std::pair<loom::ui::SimpleMessageBoxType, std::string>> Boxes() {
    std::lock_guard lock(mutex_);
    return boxes_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<loom::ui::SimpleMessageBoxType, std::string>> boxes_;
  loom::ui::ScopedMessageBoxHandler handler_;
};

// Stands in for the framework's immediate exit while it lives: a window close that would end the
// process (and the test binary with it, with status 0) fails the case instead, and the case goes
// on to its end.
class ImmediateExitGuard {
 public:
  ImmediateExitGuard()
      : previous_(loom::SetImmediateExit([](int status) {
          ADD_FAILURE() << "the framework would end the process here with status " << status
                        << " (a window closed outside a death test)";
        })) {}
  ~ImmediateExitGuard() { loom::SetImmediateExit(std::move(previous_)); }
  ImmediateExitGuard(const ImmediateExitGuard&) = delete;
  ImmediateExitGuard& operator=(const ImmediateExitGuard&) = delete;

 private:
  loom::ImmediateExit previous_;
};

// The per-test set-up every framework test wants: its own folder, the user folder and the log
// file inside it, the framework's flag registered, every message box answered and recorded, and
// no way out of the process. The test main puts flags, logging and the environment back after.
class FrameworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    loom::RegisterGpuPluginFlag();
    setenv("XDG_DATA_HOME", (folder_.path() / "xdg").c_str(), 1);
    SetFlag("log_file", (folder_.path() / "run.log").string());
  }

  static void SetFlag(std::string_view name, std::string_view value) {
    ASSERT_TRUE(loom::cvar::SetFlagByName(name, value)) << name << " = " << value;
  }
  static void UseVideoDriver(const char* driver) { setenv("SDL_VIDEODRIVER", driver, 1); }

  // Paths for ConstructRuntime: the game data given, user data and cache in the test's folder.
  loom::PathConfig PathsTo(const std::filesystem::path& game_data) const {
    loom::PathConfig paths;
    paths.game_data_root = game_data;
    paths.user_data_root = folder_.path() / "user";
    paths.cache_root = folder_.path() / "cache";
    return paths;
  }

  // The lines the app's console capture holds, formatted as the sink formats them.
  static std::vector<std::string> CapturedTexts(const loom::LoomApp& app) {
    std::vector<std::string> texts;
    for (const loom::ui::LogLine& line : app.log_capture_sink()->Lines()) {
      texts.push_back(line.text);
    }
    return texts;
  }

  TempFolder folder_;
  MessageBoxRecorder boxes_;
  ImmediateExitGuard exit_guard_;
};

}  // namespace fwk::test
