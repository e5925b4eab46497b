// LoomApp: presentation (GPU plug-in, window, drawers), the overlays and their binds.
#include <fmt/core.h>

#include "runtime/audio/sdl/sdl_audio_system.h"
#include "runtime/cvar/cvar.h"
#include "runtime/cvar/runtime_flags.h"
#include "runtime/input/input_system.h"
#include "runtime/kernel/kernel_state.h"
#include "runtime/kernel/performance_counter.h"
#include "runtime/kernel/xam_system.h"
#include "runtime/kernel/xam_ui.h"
#include "runtime/kernel/xnotify.h"
#include "runtime/logging/logging.h"
#include "runtime/system/gpu_plugin.h"
#include "runtime/system/graphics_system.h"
#include "runtime/system/kernel_init.h"
#include "runtime/ui/achievement_toast_dialog.h"
#include "runtime/ui/achievements_overlay_dialog.h"
#include "runtime/ui/binds.h"
#include "runtime/ui/console_dialog.h"
#include "runtime/ui/debug_overlay_dialog.h"
#include "runtime/ui/fps_overlay_dialog.h"
#include "runtime/ui/imgui_drawer.h"
#include "runtime/ui/immediate_drawer.h"
#include "runtime/ui/message_box.h"
#include "runtime/ui/presenter.h"
#include "runtime/ui/settings_dialog.h"
#include "runtime/ui/window.h"
#include "sdk/share/loomwork/achievement_view.h"
#include "sdk/share/loomwork/gpu_plugin_flag.h"
#include "sdk/share/loomwork/input_active.h"
#include "sdk/share/loomwork/log_capture_sink.h"
#include "sdk/share/loomwork/loom_app.h"

namespace loom {
namespace {

// Brings up the GPU plug-in, the window and the drawers, then the overlays on top of them.
// SetupPresentation fills runtime_config_, which ConstructRuntime later moves into the runtime;
// presenter() finds the graphics system on either side of that move. SetupOverlays makes the ImGui
// drawer that the dialogs are built on, then registers the key binds and flag callbacks. The
// toggles create or destroy a dialog and refresh toggled_overlay_open_, which IsInputActive passes
// on when it decides whether the game gets input. Flag changes are posted to the UI thread, where
// the dialogs live.
constexpr size_t kImGuiDrawerZOrder = 64;

// The settings overlay's view of every flag, read through the registry one by one so that no
// flag's storage is touched without its lock.
std::vector<ui::FlagView> ListFlagsForSettings() {
  std::vector<ui::FlagView> views;
  for (const cvar::FlagEntry& entry : cvar::Registry::Default().ListFlags()) {
    views.push_back(ui::FlagView{entry.group, entry.name, cvar::GetFlagByName(entry.name),
                                 entry.default_value, entry.description});
  }
  return views;
}

}  // namespace

// Only reports: the caller still has to return its failure. The file, line and function come in as
// parameters so that the log entry names the failing place and not this function.
void LoomApp::ReportFatal(const std::string& text, bool show_box, const char* file, int line,
                          const char* function) {
  static spdlog::logger* const core = logging::GetLoggerRaw("core");
  // The text goes in as an argument to "{}", so braces in it, for example in a path, are not read
  // as format fields.
  core->log(spdlog::source_loc{file, line, function}, spdlog::level::err, "{}", text);
  if (show_box) {
    ui::ShowSimpleMessageBox(ui::SimpleMessageBoxType::kError, text);
  }
}

// Returns false in every case, so SetupPresentation can return the call directly. The status is
// stored first and is therefore in place while the message box is open.
bool LoomApp::ReportNoOpenGL() {
  start_up_status_.store(kNoOpenGLStatus, std::memory_order_release);
  ReportFatal(
      "The graphics driver offers no OpenGL 4.5, which the game needs to draw; update the "
      "graphics driver (the log names what was missing).",
      true);
  return false;
}

// The runtime configuration comes first, then the graphics system, the window, and the drawers
// that need both. True does not promise overlays: without a presenter or an immediate drawer
// start-up goes on without them.
bool LoomApp::SetupPresentation() {
  // Before the audio output and the graphics device are made: both go by it.
  if (const uint32_t rate = cvar::flags::FixedFrameRate(); rate != 0) {
    // A rate of 60 moves the game's clocks by 1/60 s for each presented frame; 0 skips this call.
    kernel::UseFixedFrameStep(rate);
    LOOM_LOG_INFO("core",
                  "The game's clocks run on the fixed frame step: 1/{} s a presented "
                  "frame",
                  rate);
  }
  runtime_config_.gpu_plugin = GpuPluginName();
  // The factories only store how to make the audio and input systems; nothing is created here.
  runtime_config_.audio_system_factory =
      [](system::FunctionDispatcher* dispatcher) -> std::unique_ptr<audio::AudioSystem> {
    return audio::sdl::SDLAudioSystem::Create(dispatcher);
  };
  runtime_config_.input_system_factory = [](bool headless) {
    return input::CreateDefaultInputSystem(headless);
  };
  runtime_config_.kernel_initialiser = system::InitializeKernel;

  // Runs after the defaults are filled in, so an override can replace them, and before they are
  // used.
  OnPreSetup(runtime_config_);

  // A graphics system that OnPreSetup supplied wins over the plug-in. With neither a system nor a
  // plug-in name, graphics stays null and the fallback drawer below is used.
  if (!runtime_config_.graphics_system && !runtime_config_.gpu_plugin.empty()) {
    runtime_config_.graphics_system = system::LoadGpuPlugin(runtime_config_.gpu_plugin, "any");
    if (!runtime_config_.graphics_system) {
      ReportFatal(fmt::format("Failed to load GPU plugin '{}'. See log for details.",
                              runtime_config_.gpu_plugin),
                  true);
      return false;
    }
  }
  // Not an owner: runtime_config_ keeps the system until ConstructRuntime moves it on.
  system::GraphicsSystem* graphics = runtime_config_.graphics_system.get();
  if (graphics) {
    if (const Status result = graphics->Setup(app_context()); result == status::kNotSupported) {
      return ReportNoOpenGL();
    } else if (Failed(result)) {
      ReportFatal(fmt::format("Graphics presentation setup failed: {:08X}", result), false);
      return false;
    }
  }

  // OnPreSetup has set the display flags: the window opens at the size they give.
  window_ = ui::Window::Create(app_context(), GetName(), cvar::flags::WindowWidth(),
                               cvar::flags::WindowHeight());
  if (!window_) {
    ReportFatal("Failed to create window", false);
    return false;
  }
  window_->SetTitle(GetWindowTitle());
  // The listeners are added before Open, so events sent while the window opens can already reach
  // the app.
  window_->AddListener(this);
  window_->AddInputListener(this, 0);
  if (cvar::flags::Fullscreen()) {
    window_->SetFullscreen(true);
  }
  window_->Open();

  if (graphics) {
    ui::Presenter* presenter = graphics->presenter();
    // The window stays open, but no drawer or overlay is made, so imgui_drawer_ remains null and
    // later code has to check it.
    if (!presenter) {
      return true;
    }
    if (system::ImmediateDrawerProvider* provider = graphics->immediate_drawer_provider()) {
      immediate_drawer_ = provider->CreateImmediateDrawer();
    }
    if (immediate_drawer_) {
      immediate_drawer_->SetPresenter(presenter);
      SetupOverlays(presenter, immediate_drawer_.get());
    }
    // Has to come before the HasSurface check, because the surface belongs to the window attached
    // here. It happens even when no immediate drawer could be made.
    window_->SetPresenter(presenter);
    // A window whose OpenGL context is older than 4.5 (or none could be made) shows nothing.
    if (!presenter->HasSurface()) {
      return ReportNoOpenGL();
    }
    return true;
  }
  immediate_drawer_ = CreateFallbackImmediateDrawer();
  if (immediate_drawer_) {
    SetupOverlays(nullptr, immediate_drawer_.get());
  }
  return true;
}

// The presenter is null on the fallback path. The order matters: the dialogs take a pointer to the
// ImGui drawer, and FollowDisplayFlags uses fps_overlay_ without a check.
void LoomApp::SetupOverlays(ui::Presenter* presenter, ui::ImmediateDrawer* immediate_drawer) {
  imgui_drawer_ = std::make_unique<ui::ImGuiDrawer>(
      window_.get(), kImGuiDrawerZOrder, [this](ImFontAtlas& atlas) { OnLoadFonts(atlas); });
  imgui_drawer_->SetPresenter(presenter);
  imgui_drawer_->SetImmediateDrawer(immediate_drawer);
  // The runtime does not exist yet at this point; ConstructRuntime later passes in the provider
  // that reads its frame count through SetFrameStatsProvider.
  fps_overlay_ = std::make_unique<ui::FpsOverlayDialog>(imgui_drawer_.get(), frame_stats_provider_);
  RegisterOverlayBinds();
  FollowDisplayFlags();
  OnCreateDialogs(imgui_drawer_.get());
}

ui::Presenter* LoomApp::presenter() const {
  // The graphics system moves into the runtime when the runtime is set up; before that the
  // configuration holds it.
  system::GraphicsSystem* graphics =
      runtime_ ? runtime_->graphics_system() : runtime_config_.graphics_system.get();
  return graphics ? graphics->presenter() : nullptr;
}

// Applies the current values once and then registers for changes, since the callbacks alone would
// not bring in the values set at start-up.
void LoomApp::FollowDisplayFlags() {
  fps_overlay_->set_shown(cvar::flags::ShowFps());
  if (ui::Presenter* shown = presenter()) {
    shown->SetVerticalSyncFromUIThread(cvar::flags::Vsync());
    // The source reads both flags each time it is called, so a reload is enough to pick up a new
    // aspect.
    shown->SetGuestOutputPaintConfigSource([] {
      return ui::GuestOutputPaintConfig{cvar::flags::PresentCropAspectX(),
                                        cvar::flags::PresentCropAspectY()};
    });
  }
  // The settings change on the game's thread; the overlay and the presenter are the UI thread's.
  cvar::SetChangeNotification("show_fps", [this](std::string_view) {
    // The task reads the flag when it runs, not when it is posted: if show_fps goes on and off
    // again before the UI thread gets to it, both tasks apply off.
    app_context().CallInUIThreadDeferred([this] {
      if (fps_overlay_) fps_overlay_->set_shown(cvar::flags::ShowFps());
    });
  });
  cvar::SetChangeNotification("vsync", [this](std::string_view) {
    app_context().CallInUIThreadDeferred([this] {
      // Looked up again at this point, because the graphics system may have moved into the runtime
      // since the callback was registered.
      if (ui::Presenter* shown = presenter()) {
        shown->SetVerticalSyncFromUIThread(cvar::flags::Vsync());
      }
    });
  });
  // Either flag reloads the pair, so changing both, say from 16:9 to 4:3, posts two reloads.
  for (const char* crop : {"present_crop_aspect_x", "present_crop_aspect_y"}) {
    cvar::SetChangeNotification(crop, [this](std::string_view) {
      app_context().CallInUIThreadDeferred([this] {
        if (ui::Presenter* shown = presenter()) shown->ReloadGuestOutputPaintConfigFromUIThread();
      });
    });
  }
}

void LoomApp::RegisterOverlayBinds() {
  ui::RegisterBind("bind_debug_overlay", "F3", "Toggle debug overlay",
                   [this] { ToggleDebugOverlay(); });
  ui::RegisterBind("bind_console", "Backtick", "Toggle console overlay",
                   [this] { ToggleConsoleOverlay(); });
  ui::RegisterBind("bind_settings", "F4", "Toggle settings overlay",
                   [this] { ToggleSettingsOverlay(); });
  ui::RegisterBind("bind_achievements", "F7", "Toggle achievements overlay",
                   [this] { ToggleAchievementsOverlay(); });
  // The game's achievements panel opens the same overlay, on the UI thread.
  kernel::SetAchievementsScreen([this] {
    app_context().CallInUIThread([this] {
      // Only opens: a toggle while the overlay is up would close it.
      if (!achievements_overlay_) ToggleAchievementsOverlay();
    });
  });
  // A title that leaves for the system ends as a closed window does, saves waited for.
  kernel::SetTitleLaunch([this] { app_context().CallInUIThread([this] { OnClosing(0); }); });
}

// In all four toggles the dialog's existence is its open state: closing destroys it, and opening
// builds a new one. UpdateOpenOverlays has to come last, as it reads the pointers just changed.
void LoomApp::ToggleDebugOverlay() {
  if (debug_overlay_) {
    debug_overlay_.reset();
  } else {
    debug_overlay_ =
        std::make_unique<ui::DebugOverlayDialog>(imgui_drawer_.get(), frame_stats_provider_);
  }
  UpdateOpenOverlays();
}

void LoomApp::ToggleConsoleOverlay() {
  if (console_overlay_) {
    console_overlay_.reset();
  } else {
    // The sink was attached to the log in SetupEnvironment and is shared, so closing the overlay
    // does not end the capture.
    console_overlay_ = std::make_unique<ui::ConsoleDialog>(imgui_drawer_.get(), log_capture_sink_);
  }
  UpdateOpenOverlays();
}

void LoomApp::ToggleSettingsOverlay() {
  if (settings_overlay_) {
    settings_overlay_.reset();
  } else {
    // Passes the function itself and not a finished list, so the dialog can ask for the flag
    // values when it needs them.
    settings_overlay_ = std::make_unique<ui::SettingsDialog>(imgui_drawer_.get(), config_path(),
                                                             ListFlagsForSettings);
  }
  UpdateOpenOverlays();
}

void LoomApp::ToggleAchievementsOverlay() {
  if (achievements_overlay_) {
    achievements_overlay_.reset();
  } else {
    // May give null, for example before the runtime exists; the toggle then opens nothing and the
    // open state does not change.
    achievements_overlay_ = CreateAchievementsOverlay();
  }
  UpdateOpenOverlays();
}

// Covers the four toggled overlays; the frame rate overlay and the achievement toast do not count
// as open.
void LoomApp::UpdateOpenOverlays() {
  const bool open =
      debug_overlay_ || console_overlay_ || settings_overlay_ || achievements_overlay_;
  // The exchange yields the previous state, so only a real change is broadcast. Opening the
  // console while the settings are up goes from true to true and sends nothing; closing the last
  // overlay sends 0.
  const bool was = toggled_overlay_open_.exchange(open, std::memory_order_acq_rel);
  // The title hears the overlays as the console's system interface covering it.
  if (open != was && runtime_ && runtime_->kernel_state()) {
    runtime_->kernel_state()->BroadcastNotification(kernel::kNotifySystemUI, open ? 1 : 0);
  }
}

// Reads the atomic and not the overlay pointers, which change on the UI thread; the input system
// calls this through its own callback.
bool LoomApp::IsInputActive() const {
  return IsGameInputActive(imgui_drawer_.get(),
                           toggled_overlay_open_.load(std::memory_order_acquire));
}

std::string LoomApp::GetWindowTitle() { return GetName() + " [loomwork-v0.9.0-Release]"; }

std::unique_ptr<ui::ImGuiDialog> LoomApp::CreateAchievementsOverlay() {
  // The achievement manager belongs to the runtime, so there is no overlay to build until that has
  // been set up.
  if (!runtime_ || !runtime_->kernel_state() || !imgui_drawer_ || !immediate_drawer_ ||
      !runtime_->achievement_manager()) {
    return nullptr;
  }
  return std::make_unique<ui::AchievementsOverlayDialog>(
      imgui_drawer_.get(), immediate_drawer_.get(),
      MakeAchievementLister(*runtime_->achievement_manager(), achievement_namer_));
}

// RunLaunchTask calls this again on a later launch if an earlier attempt gave null.
std::unique_ptr<ui::AchievementNotificationDialog> LoomApp::CreateAchievementToast() {
  if (!imgui_drawer_ || !immediate_drawer_ || !runtime_) {
    return nullptr;
  }
  auto toast =
      std::make_unique<ui::AchievementToastDialog>(imgui_drawer_.get(), immediate_drawer_.get());
  toast->set_font(notice_font_);
  toast->set_namer(achievement_namer_);
  return toast;
}

// The stored copy serves a debug overlay opened later, which takes it on creation; dialogs that
// already exist are updated here.
void LoomApp::SetFrameStatsProvider(ui::FrameStatsProvider provider) {
  frame_stats_provider_ = std::move(provider);
  if (debug_overlay_) {
    debug_overlay_->SetFrameStatsProvider(frame_stats_provider_);
  }
  if (fps_overlay_) {
    fps_overlay_->SetFrameStatsProvider(frame_stats_provider_);
  }
}

}  // namespace loom
