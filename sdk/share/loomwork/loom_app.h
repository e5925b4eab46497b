// sdk/share/loomwork: LoomApp, the application framework a title's host is built on. It owns the
// runtime, the window, the drawers and overlays, the console's log capture and the module
// watcher, and fixes the order of start-up and shutdown:
//   OnInitialize: SetupEnvironment (roots, configuration file, logging), SetupPresentation (GPU
//   plug-in, window, overlays and binds), ResolveLaunchPaths, ConstructRuntime (runtime set-up,
//   game module), LaunchModule (posted: the game's main thread and its watcher).
// A title derives from it and overrides the hooks; everything runs on the UI thread except the
// module watcher and the input-active predicate.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "runtime/kernel/xobject.h"
#include "runtime/runtime.h"
#include "runtime/ui/frame_stats.h"
#include "runtime/ui/window_listener.h"
#include "runtime/ui/windowed_app.h"
#include "sdk/share/loomwork/achievement_view.h"

struct ImFont;
struct ImFontAtlas;

namespace loom {

// The exit status of a run whose graphics driver offers no OpenGL 4.5 (a box says so): the game
// would run with nothing drawn.
inline constexpr int kNoOpenGLStatus = 5;

class LogCaptureSink;

namespace kernel {
class XThread;
}
namespace ui {
class AchievementNotificationDialog;
class ConsoleDialog;
class DebugOverlayDialog;
class FpsOverlayDialog;
class ImGuiDialog;
class SettingsDialog;
class ImGuiDrawer;
class ImmediateDrawer;
class Presenter;
class Window;
}  // namespace ui

// A window's client size in logical units (scaled by the DPI) and in physical pixels.
struct LogicalSize {
  uint32_t width = 0;
  uint32_t height = 0;
};
struct PhysicalSize {
  uint32_t width = 0;
  uint32_t height = 0;
};

class LoomApp : public ui::WindowedApp, public ui::WindowListener, public ui::WindowInputListener {
 public:
  // Launches with the paths it is given (framework use; see ResolveLaunchPaths).
  using ResumeCallback = std::function<void(PathConfig paths)>;

  // The console path of the game module before OnResolveEntryPath.
  static constexpr std::string_view kDefaultEntryPath = "game:\\default.xex";

  ~LoomApp() override;

  bool OnInitialize() override;
  void OnDestroy() override;

 protected:
  LoomApp(ui::WindowedAppContext& app_context, std::string_view name,
          const PPCImageInfo& image_info, std::string_view usage = {});

  // Hooks, in the order of the framework's table. The defaults do nothing unless said.
  virtual void OnPreSetup(RuntimeConfig& config);
  virtual void OnResolveEntryPath(std::string& entry_path);
  virtual void OnPostSetup();
  virtual void OnCreateDialogs(ui::ImGuiDrawer* imgui_drawer);
  virtual void OnShutdown();
  virtual void OnConfigurePaths(PathConfig& paths);
  // Launch now with the returned paths, or return nothing and call `resume` later. The default
  // returns a copy of `paths`.
  virtual std::optional<PathConfig> ResolveLaunchPaths(const PathConfig& paths,
                                                       ResumeCallback resume);
  virtual void OnLoadFonts(ImFontAtlas& atlas);
  virtual void OnLoggingReady();
  virtual void OnImageLoaded();
  virtual void OnPreLaunchModule();
  virtual void OnPostLaunchModule(kernel::XThread* main_thread);
  // On the module watcher thread, once the game's main thread has ended.
  virtual void OnGuestThreadExit(kernel::XThread* main_thread);
  // The drawer for overlays when there is no graphics system; none by default.
  virtual std::unique_ptr<ui::ImmediateDrawer> CreateFallbackImmediateDrawer();
  virtual void OnWindowResized(LogicalSize size);
  virtual void OnWindowResized(PhysicalSize size);
  // Whether a user's close request may close the window; true by default.
  virtual bool CanClose();
  // Focus gained (true) or lost (false).
  virtual void OnWindowEvent(bool focused);
  // The window's DPI over the base DPI.
  virtual void OnWindowEvent(float dpi_scale);
  // The window has closed.
  virtual void OnWindowEvent(ui::Window& window);
  // The process is about to end from OnClosing: what the title started outside the process
  // (a dialog of its own) is ended here, since nothing is torn down after it.
  virtual void OnEndingProcess();
  // The application name and the framework's version tag.
  virtual std::string GetWindowTitle();
  virtual std::unique_ptr<ui::ImGuiDialog> CreateAchievementsOverlay();
  virtual std::unique_ptr<ui::AchievementNotificationDialog> CreateAchievementToast();
  virtual bool SetupEnvironment();
  // Opens the log file as the environment step does (the log_file flag, else a new file in
  // `logs/` beside the executable) with per-category levels; the lines kept so far go in first.
  // A title that ends before that step (from OnConfigurePaths) calls it so its lines are kept.
  void OpenLogFile(const std::map<std::string, std::string>& category_levels = {});
  virtual bool ConstructRuntime(const PathConfig& paths);
  virtual bool SetupPresentation();
  // The driver offers no OpenGL 4.5: says so in a box and the log, sets kNoOpenGLStatus; false.
  bool ReportNoOpenGL();
  virtual void LaunchModule();
  // Key-downs of the window; the default hands them to the key binds (ui::ProcessKeyEvent).
  virtual void ForwardKeyEvent(ui::KeyEvent& e);

 public:
  // The window is closing (from the window's listener): terminates the title, flushes the logs
  // and ends the process at once with `status` (0 unless a headless check failed), with no
  // clean-up (ExitImmediately; it returns only where a test has installed an exit of its own).
  void OnClosing(int status = 0);

  void SetFrameStatsProvider(ui::FrameStatsProvider provider);

  // True once start-up has failed: OnInitialize returned false, or the launch found no main
  // thread. The process then ends with start_up_status(): 1, or kNoOpenGLStatus when the
  // graphics driver offers no OpenGL 4.5.
  bool start_up_failed() const { return start_up_failed_.load(std::memory_order_acquire); }
  int start_up_status() const { return start_up_status_.load(std::memory_order_acquire); }
  bool shutting_down() const { return shutting_down_.load(std::memory_order_acquire); }

  Runtime* runtime() const { return runtime_.get(); }
  ui::Window* window() const { return window_.get(); }
  ui::ImGuiDrawer* imgui_drawer() const { return imgui_drawer_.get(); }
  ui::ImmediateDrawer* immediate_drawer() const { return immediate_drawer_.get(); }
  const std::shared_ptr<LogCaptureSink>& log_capture_sink() const { return log_capture_sink_; }
  const PathConfig& path_config() const { return path_config_; }
  // The roots in effect and the configuration file the environment read.
  const PathConfig& paths_in_effect() const { return in_effect_; }
  const std::filesystem::path& config_path() const { return in_effect_.config_file; }
  const std::filesystem::path& game_data_root() const { return in_effect_.game_data_root; }
  const std::filesystem::path& user_data_root() const { return in_effect_.user_data_root; }
  const std::filesystem::path& update_data_root() const { return in_effect_.update_data_root; }
  const std::filesystem::path& cache_root() const { return in_effect_.cache_root; }
  const std::filesystem::path& metadata_root() const { return in_effect_.metadata_root; }
  const RuntimeConfig& runtime_config() const { return runtime_config_; }

  ui::DebugOverlayDialog* debug_overlay() const { return debug_overlay_.get(); }
  ui::FpsOverlayDialog* fps_overlay() const { return fps_overlay_.get(); }
  ui::ConsoleDialog* console_overlay() const { return console_overlay_.get(); }
  ui::SettingsDialog* settings_overlay() const { return settings_overlay_.get(); }
  ui::ImGuiDialog* achievements_overlay() const { return achievements_overlay_.get(); }
  ui::AchievementNotificationDialog* achievement_toast() const { return achievement_toast_.get(); }

  // Whether the game may have controller and keyboard input now (given to the input system).
  bool IsInputActive() const;

  // Names the title's achievements in the toast and the achievements overlay (set before the
  // launch); without it they are named by number.
  void SetAchievementNamer(AchievementNamer namer) { achievement_namer_ = std::move(namer); }
  // The face the achievement toast is written in (a font of the ImGui drawer's atlas, loaded at
  // ui::AchievementToastDialog::kFontPixels); ImGui's own when null.
  void SetNoticeFont(ImFont* font) { notice_font_ = font; }

 private:
  // ui::WindowListener
  void OnClosing(ui::Window& window) override;
  void OnClosed(ui::Window& window) override;
  bool CanClose(ui::Window& window) override;
  void OnResize(ui::Window& window) override;
  void OnDpiChanged(ui::Window& window) override;
  void OnFocusGained(ui::Window& window) override;
  void OnFocusLost(ui::Window& window) override;
  // ui::WindowInputListener
  void OnKeyDown(ui::KeyEvent& e) override;

  ResumeCallback MakeResumeCallback();
  void SetupOverlays(ui::Presenter* presenter, ui::ImmediateDrawer* immediate_drawer);
  // The frame-rate counter and the presenter's vertical sync follow their flags from now on.
  void FollowDisplayFlags();
  ui::Presenter* presenter() const;
  void RegisterOverlayBinds();
  void ToggleDebugOverlay();
  void ToggleConsoleOverlay();
  void ToggleSettingsOverlay();
  void ToggleAchievementsOverlay();
  void UpdateOpenOverlays();
  void RunLaunchTask();
  void ModuleWatcherThread(kernel::object_ref<kernel::XThread> main_thread);
  // Logs and shows a fatal start-up error; the line names the caller's file, line and function.
  void ReportFatal(const std::string& text, bool show_box, const char* file = __builtin_FILE(),
                   int line = __builtin_LINE(), const char* function = __builtin_FUNCTION());

  PPCImageInfo image_info_;
  PathConfig path_config_;
  RuntimeConfig runtime_config_;
  // Set by SetupEnvironment; its roots set again from the paths given to ConstructRuntime.
  PathConfig in_effect_;
  std::unique_ptr<Runtime> runtime_;
  std::unique_ptr<ui::Window> window_;
  std::thread module_watcher_;
  // Written on the UI thread, read by the watcher and the resume callback.
  std::atomic<bool> shutting_down_{false};
  std::unique_ptr<ui::ImmediateDrawer> immediate_drawer_;
  std::unique_ptr<ui::ImGuiDrawer> imgui_drawer_;
  std::shared_ptr<LogCaptureSink> log_capture_sink_;
  std::unique_ptr<ui::DebugOverlayDialog> debug_overlay_;
  std::unique_ptr<ui::FpsOverlayDialog> fps_overlay_;
  std::unique_ptr<ui::ConsoleDialog> console_overlay_;
  std::unique_ptr<ui::SettingsDialog> settings_overlay_;
  std::unique_ptr<ui::ImGuiDialog> achievements_overlay_;
  std::shared_ptr<ui::AchievementNotificationDialog> achievement_toast_;
  uint64_t achievement_callback_id_ = 0;
  AchievementNamer achievement_namer_;
  ImFont* notice_font_ = nullptr;
  ui::FrameStatsProvider frame_stats_provider_;

  // The input system asks from the game's threads; it reads these, never the overlay members.
  std::atomic<bool> toggled_overlay_open_{false};
  std::atomic<bool> start_up_failed_{false};
  std::atomic<int> start_up_status_{1};
};

}  // namespace loom
