/*
 * Carries an application from start-up to one of two endings. OnInitialize runs the set-up steps
 * in order and may stop short of the launch when no paths are given yet; the resume callback then
 * does the remaining two steps. OnClosing finishes the saves and ends the process without
 * teardown, whereas OnDestroy takes the parts down one by one after the UI loop. Window events
 * arrive through the listener methods, which pass them on to simpler hooks that a title can
 * override.
 */
#include "sdk/share/loomwork/loom_app.h"

#include "runtime/achievements/achievement_manager.h"
#include "runtime/input/input_system.h"
#include "runtime/kernel/kernel_state.h"
#include "runtime/kernel/xam_system.h"
#include "runtime/kernel/xam_ui.h"
#include "runtime/logging/logging.h"
#include "runtime/ui/achievement_toast_dialog.h"
#include "runtime/ui/binds.h"
#include "runtime/ui/console_dialog.h"
#include "runtime/ui/debug_overlay_dialog.h"
#include "runtime/ui/fps_overlay_dialog.h"
#include "runtime/ui/imgui_drawer.h"
#include "runtime/ui/immediate_drawer.h"
#include "runtime/ui/settings_dialog.h"
#include "runtime/ui/window.h"
#include "runtime/ui/x11_errors.h"
#include "sdk/share/loomwork/immediate_exit.h"
#include "sdk/share/loomwork/log_capture_sink.h"

namespace loom {
namespace {

// Logical units from physical pixels, rounded up so that nothing of the client area is lost.
uint32_t ToLogicalUnits(uint32_t physical, uint32_t dpi) {
  // Works in 64 bits so that the product cannot overflow; `dpi` must not be 0. If the base is 96,
  // 1001 pixels at 144 DPI make 667.33 units, returned as 668.
  return static_cast<uint32_t>((uint64_t{physical} * ui::Window::kBaseDpi + dpi - 1) / dpi);
}

}  // namespace

LoomApp::LoomApp(ui::WindowedAppContext& app_context, std::string_view name,
                 const PPCImageInfo& image_info, std::string_view usage)
    : ui::WindowedApp(app_context, name, usage), image_info_(image_info) {}

// Defined here, where the overlay and drawer types are complete, because the unique pointers need
// that to delete them.
LoomApp::~LoomApp() = default;

bool LoomApp::OnInitialize() {
  // A display that goes away (the X server ended, the session closed) ends the run as a closed
  // window does: the due saves written, the stores closed.
  ui::SetDisplayLostHandler([this] { OnClosing(0); });
  // The lambda brings the early returns together, so each failed step is recorded at one place
  // below.
  const bool ok = [this] {
    if (!SetupEnvironment() || !SetupPresentation()) {
      return false;
    }
    std::optional<PathConfig> paths = ResolveLaunchPaths(path_config_, MakeResumeCallback());
    if (!paths) {
      // Having no paths yet is not a failure: the UI loop starts and the resume callback launches
      // later.
      return true;
    }
    if (!ConstructRuntime(*paths)) {
      return false;
    }
    LaunchModule();
    return true;
  }();
  if (!ok) {
    start_up_failed_.store(true, std::memory_order_release);
  }
  return ok;
}

LoomApp::ResumeCallback LoomApp::MakeResumeCallback() {
  return [this](PathConfig paths) {
    // The callback may come late; once closing has begun, no new runtime may be built.
    if (shutting_down()) {
      return;
    }
    if (!ConstructRuntime(paths)) {
      // OnInitialize has already returned by now, so the failure is left in this flag and the loop
      // is ended; RunApp reads the flag afterwards.
      start_up_failed_.store(true, std::memory_order_release);
      app_context().QuitFromUIThread();
      return;
    }
    LaunchModule();
  };
}

void LoomApp::OnClosing(int status) {
  LOOM_LOG_INFO("core", "Window closing, shutting down...");
  // Set before any other step, so that the watcher and a late resume see the shutdown while the
  // title is being ended.
  shutting_down_.store(true, std::memory_order_release);
  OnEndingProcess();
  // The pads' motors run on after the process; the exit below skips the drivers' teardown.
  if (runtime_ && runtime_->input_system()) {
    runtime_->input_system()->StopAllVibration();
  }
  // A save the player started is given a moment to reach the disk.
  if (runtime_) {
    runtime_->WaitForSaves("window close");
  }
  if (runtime_ && runtime_->kernel_state()) {
    // Comes after the wait for saves, so a save in progress is not cut off by the title's end, and
    // before the stores are closed.
    runtime_->kernel_state()->TerminateTitle();
  }
  if (runtime_) {
    runtime_->CloseStores();
  }
  LOOM_LOG_INFO("core", "Title terminated; hard-exiting process.");
  // The exit below runs no destructors, so lines still buffered would be lost without this.
  logging::FlushLogging();
  ExitImmediately(status);
}

void LoomApp::OnDestroy() {
  // The handler captures `this`, so it is removed before anything it would use goes away.
  ui::SetDisplayLostHandler({});
  if (runtime_) {
    runtime_->WaitForSaves("quit");
    runtime_->CloseStores();
  }
  // Empty notifications stop flag changes from reaching display parts that are being taken down.
  cvar::SetChangeNotification("show_fps", {});
  cvar::SetChangeNotification("vsync", {});
  cvar::SetChangeNotification("present_crop_aspect_x", {});
  cvar::SetChangeNotification("present_crop_aspect_y", {});
  // Called while the runtime, the window and the drawers still exist, so a title's override can
  // use them.
  OnShutdown();
  loom::kernel::SetAchievementsScreen({});
  loom::kernel::SetTitleLaunch({});
  for (const char* bind :
       {"bind_debug_overlay", "bind_console", "bind_settings", "bind_achievements"}) {
    ui::UnregisterBind(bind);
  }
  // An id of 0 means nothing was registered. The manager is reached through the runtime, so this
  // must come before the runtime is released.
  if (achievement_callback_id_ != 0) {
    if (runtime_ && runtime_->kernel_state() && runtime_->achievement_manager()) {
      runtime_->achievement_manager()->UnregisterCallback(achievement_callback_id_);
    }
    achievement_callback_id_ = 0;
  }
  // The input system asks the predicate from the game's threads; it must not reach the drawer
  // or the overlays once they start to go.
  if (runtime_ && runtime_->input_system()) {
    runtime_->input_system()->SetActiveCallback({});
  }
  // These dialogs go before the ImGui drawer, which is released further down.
  achievement_toast_.reset();
  achievements_overlay_.reset();
  settings_overlay_.reset();
  console_overlay_.reset();
  debug_overlay_.reset();
  UpdateOpenOverlays();
  if (imgui_drawer_) {
    // The ImGui drawer lets go of the presenter and the immediate drawer first, since the
    // immediate drawer is destroyed right after it.
    imgui_drawer_->SetPresenter(nullptr);
    imgui_drawer_->SetImmediateDrawer(nullptr);
    imgui_drawer_.reset();
  }
  if (immediate_drawer_) {
    immediate_drawer_->SetPresenter(nullptr);
    immediate_drawer_.reset();
  }
  if (runtime_) {
    // The runtime outlives the window and the drawer, so its pointers to them are cleared here.
    runtime_->set_display_window(nullptr);
    runtime_->set_imgui_drawer(nullptr);
    // The input drivers listen to the window; they let go of it before it is destroyed below,
    // long before they go with the runtime.
    if (runtime_->input_system()) {
      runtime_->input_system()->AttachWindow(nullptr);
    }
  }
  if (window_) {
    window_->SetPresenter(nullptr);
  }
  if (module_watcher_.joinable()) {
    // A thread that joins itself gets an exception, and destroying a thread object that is still
    // joinable terminates the process, hence the detach.
    if (module_watcher_.get_id() == std::this_thread::get_id()) {
      LOOM_LOG_ERROR("core", "The module watcher cannot wait for itself; left running");
      module_watcher_.detach();
    } else {
      // Waits for the watcher while the runtime is still there, as the watcher holds one of its
      // threads.
      module_watcher_.join();
    }
  }
  if (window_) {
    // The window holds this object as a plain listener, so both registrations end before the
    // window does.
    window_->RemoveListener(this);
    window_->RemoveInputListener(this);
    window_.reset();
  }
  // Released last, after the window, the drawers and the watcher have let go of it.
  runtime_.reset();
}

void LoomApp::OnPreSetup(RuntimeConfig& config) { (void)config; }
void LoomApp::OnResolveEntryPath(std::string& entry_path) { (void)entry_path; }
void LoomApp::OnPostSetup() {}
void LoomApp::OnCreateDialogs(ui::ImGuiDrawer* imgui_drawer) { (void)imgui_drawer; }
void LoomApp::OnShutdown() {}
void LoomApp::OnConfigurePaths(PathConfig& paths) { (void)paths; }

std::optional<PathConfig> LoomApp::ResolveLaunchPaths(const PathConfig& paths,
                                                      ResumeCallback resume) {
  (void)resume;
  return paths;
}

void LoomApp::OnLoadFonts(ImFontAtlas& atlas) { (void)atlas; }
void LoomApp::OnLoggingReady() {}
void LoomApp::OnImageLoaded() {}
void LoomApp::OnPreLaunchModule() {}
void LoomApp::OnPostLaunchModule(kernel::XThread* main_thread) { (void)main_thread; }
void LoomApp::OnGuestThreadExit(kernel::XThread* main_thread) { (void)main_thread; }

std::unique_ptr<ui::ImmediateDrawer> LoomApp::CreateFallbackImmediateDrawer() { return nullptr; }

void LoomApp::OnWindowResized(LogicalSize size) { (void)size; }
void LoomApp::OnWindowResized(PhysicalSize size) { (void)size; }
bool LoomApp::CanClose() { return true; }
void LoomApp::OnWindowEvent(bool focused) { (void)focused; }
void LoomApp::OnWindowEvent(float dpi_scale) { (void)dpi_scale; }
void LoomApp::OnWindowEvent(ui::Window& window) { (void)window; }

void LoomApp::ForwardKeyEvent(ui::KeyEvent& e) { ui::ProcessKeyEvent(e); }

void LoomApp::OnEndingProcess() {}

void LoomApp::OnClosing(ui::Window& window) {
  (void)window;
  // Uses the default status 0, so a window closed by the user counts as a normal end. With the
  // standard exit this does not return.
  OnClosing();
}

// OnWindowEvent is overloaded by argument type: a window means closed, a bool means focus and a
// float means the DPI scale.
void LoomApp::OnClosed(ui::Window& window) { OnWindowEvent(window); }

bool LoomApp::CanClose(ui::Window& window) {
  (void)window;
  return CanClose();
}

void LoomApp::OnResize(ui::Window& window) {
  // The window reports 0 while it is not open.
  const PhysicalSize physical{window.GetActualPhysicalWidth(), window.GetActualPhysicalHeight()};
  OnWindowResized(physical);
  // A DPI of 0 is replaced by the base, which avoids a division by zero and makes the logical size
  // equal the physical one.
  const uint32_t dpi = window.GetDpi() != 0 ? window.GetDpi() : ui::Window::kBaseDpi;
  OnWindowResized(
      LogicalSize{ToLogicalUnits(physical.width, dpi), ToLogicalUnits(physical.height, dpi)});
}

void LoomApp::OnDpiChanged(ui::Window& window) {
  const uint32_t dpi = window.GetDpi() != 0 ? window.GetDpi() : ui::Window::kBaseDpi;
  // The casts give a fractional scale, such as 1.5 for 144 over a base of 96, and select the float
  // overload; an integer argument would be ambiguous between bool and float.
  OnWindowEvent(static_cast<float>(dpi) / static_cast<float>(ui::Window::kBaseDpi));
}

void LoomApp::OnFocusGained(ui::Window& window) {
  (void)window;
  OnWindowEvent(true);
}

void LoomApp::OnFocusLost(ui::Window& window) {
  (void)window;
  OnWindowEvent(false);
}

void LoomApp::OnKeyDown(ui::KeyEvent& e) { ForwardKeyEvent(e); }

}  // namespace loom
