/*
 * Connects the title to the runtime through the framework's hooks: the graphics API and display
 * flags are settled before set-up, and input, the second player, title start-up, music and the
 * frame-loop observer are installed after it. The observer drives automated runs: it counts
 * frames, dumps one, steps a UI walk and asks the UI thread to close the title with a status.
 * Several callbacks hold raw pointers to objects owned here or by the input system, so the order
 * of removal and replacement matters. Shutdown exits the process directly.
 */
#include "project/src/flarewick_app.h"

#include <imgui.h>

#include <optional>

#include "game/flow/game_main.h"
#include "game/foundation/display_targets.h"
#include "game/ui/text_renderer.h"
#include "project/generated/default/function_table.h"
#include "project/src/achievement_names.h"
#include "project/src/keyboard_driver.h"
#include "project/src/music_picker.h"
#include "project/src/port_adaptations.h"
#include "project/src/second_player.h"
#include "project/src/title_font.h"
#include "project/src/title_version.h"
#include "project/src/ui_walk.h"
#include "project/src/user_data_paths.h"
#include "project/src/visualiser_music.h"
#include "project/src/walk_window_input.h"
#include "project/src/window_icon.h"
#include "runtime/cvar/cvar.h"
#include "runtime/cvar/runtime_flags.h"
#include "runtime/filesystem/folders.h"
#include "runtime/filesystem/read_file.h"
#include "runtime/gpu/d3d_api.h"
#include "runtime/gpu/device.h"
#include "runtime/input/input_system.h"
#include "runtime/input/scripted_input_driver.h"
#include "runtime/input/xinput_records.h"
#include "runtime/logging/logging.h"
#include "runtime/runtime.h"
#include "runtime/system/gpu_plugin.h"
#include "runtime/system/graphics_system.h"
#include "runtime/ui/achievement_toast_dialog.h"
#include "runtime/ui/imgui_drawer.h"
#include "runtime/ui/window.h"
#include "runtime/ui/windowed_app_context.h"
#include "sdk/share/loomwork/immediate_exit.h"
#include "sdk/share/loomwork/path_text.h"

namespace fwk {

FlarewickApp* g_flarewickApp = nullptr;

namespace {

constexpr float kTitleFontPixels = 36.0f;

}  // namespace

loom::PPCImageInfo FlarewickImageInfo() {
  loom::PPCImageInfo info;
  info.code_base = 0x82060000u;
  info.code_size = 0x136B0Cu;
  info.image_base = 0x82000000u;
  info.image_size = 0x320000u;
  // Only a bare pointer is stored, so the table must outlive every use of this info.
  info.function_table = GuestFunctionTable().data();
  info.guest_crt_heap = false;
  info.kernel_hook = nullptr;
  return info;
}

FlarewickApp::FlarewickApp(loom::ui::WindowedAppContext& app_context)
    : loom::LoomApp(app_context, kName, FlarewickImageInfo(), "") {
  SetAchievementNamer(NameAchievementFromGameTexts);
}

FlarewickApp::~FlarewickApp() {
  // The installed callbacks hold a raw pointer to the music picker, which is destroyed with the
  // members after this body, so they are removed first.
  music::RemoveMusicHooks();
  title_version_.reset();
}

void FlarewickApp::OnPreSetup(loom::RuntimeConfig& config) {
  config.gpu_plugin = "xenos";
  // The API is settled first because both the plug-in load and the present-mode flags depend on
  // it.
  const std::string api = ChooseGraphicsApiAtStart(IsD3D12Available);
  // A failed load leaves no graphics system; the framework then tries again with "any".
  config.graphics_system = loom::system::LoadGpuPlugin("xenos", api);
  ApplyVulkanPresentModes(api);
  SetUpDisplayGeometryAtStart();
  loom::cvar::SetFlagByName("mnk_mode", "false");
}

void FlarewickApp::OnPostSetup() {
  AddKeyboardDriver();
  loom::input::InputSystem* input = runtime() ? runtime()->input_system() : nullptr;
  ConfigurePlayerTwoProfile(user_data_root(),
                            [input] {
                              loom::input::XInputCapabilities capabilities;
                              // GetCapabilities returns 0 on success, and port 1 is the second
                              // pad, counting from 0. The test is passed as a callable, so it
                              // reflects the pad's state whenever it is asked.
                              return input && input->GetCapabilities(1, 0, &capabilities) == 0;
                            },
                            {});
  InstallPlayerServiceOverrides();

  // Destroys any earlier start-up object before the new one is built; assignment alone would
  // construct the second while the first was still alive.
  title_startup_.reset();
  title_startup_ = std::make_unique<TitleStartup>(*runtime());
  InstallMusicPlayer();
  InstallFrameLoopExit();
}

void FlarewickApp::InstallMusicPlayer() {
  // Hooks from an earlier call point at the picker that is about to be replaced, so they must go
  // before it does.
  music::RemoveMusicHooks();
  music_picker_ = std::make_unique<music::MusicPicker>(
      [this](std::function<void()> work) {
        return app_context().CallInUIThreadDeferred(std::move(work));
      },
      [this] { return imgui_drawer(); });
  // The drawer is handed to the picker as a getter, but the input system is captured below as a
  // pointer, so it must live as long as the hooks do.
  loom::input::InputSystem* input = runtime() ? runtime()->input_system() : nullptr;
  music::PlayerServices services;
  services.key_down = [] { return g_xKeyDown.load() != 0; };
  services.pad_down = [input] {
    if (input == nullptr) return false;
    // Each port is polled, so X on any pad counts. A port whose GetState does not return 0 is
    // skipped, and its state is not looked at.
    for (uint32_t port = 0; port < loom::input::kMaxUsers; ++port) {
      loom::input::XInputState state;
      if (input->GetState(port, &state) == 0 &&
          (state.gamepad.buttons & loom::input::kButtonX) != 0) {
        return true;
      }
    }
    return false;
  };
  music::MusicPicker* picker = music_picker_.get();
  services.pick = [picker] { return picker->Pick(); };
  services.cancel_pick = [picker] { picker->End(); };
  music::InstallMusicHooks(std::move(services));
}

void FlarewickApp::OnEndingProcess() { music::EndMusicPicker(); }

void FlarewickApp::AddKeyboardDriver() {
  loom::input::InputSystem* input = runtime() ? runtime()->input_system() : nullptr;
  if (!input) return;
  // The predicate is true while no ImGui interface claims the input. A missing drawer counts as
  // not capturing, so keys still work before one exists.
  auto driver = std::make_unique<FwkKeyboardDriver>([this] {
    if (g_imguiWantsInput.load() != 0) return false;
    return !imgui_drawer() || !imgui_drawer()->IsCapturingInput();
  });
  // The window is attached while the driver is still owned here; the move in the next call leaves
  // `driver` null.
  driver->AttachWindow(window());
  input->AddDriver(std::move(driver));
}

void FlarewickApp::OnCreateDialogs(loom::ui::ImGuiDrawer* imgui_drawer) {
  // The old overlay is destroyed before its replacement is built, so the two never exist together.
  title_version_.reset();
  title_version_ = std::make_unique<FwkTitleVersion>(imgui_drawer, title_font_);
}

void FlarewickApp::OnShutdown() {
  LOOM_LOG_INFO("core", "FWK: OnShutdown");
  LOOM_LOG_INFO("core", "FWK: Guest shutdown complete; hard-exiting process");
  // Flushed by hand so that the lines just logged are written out before the process ends.
  loom::logging::FlushLogging();
  // A title that started ends with 0 whatever happened in it; one that never started (a game
  // module that would not load, no OpenGL 4.5) must not read as success to the launcher or a
  // script.
  loom::ExitImmediately(start_up_failed() ? start_up_status() : 0);
}

void FlarewickApp::OnConfigurePaths(loom::PathConfig& paths) {
  const std::filesystem::path executable_folder = loom::filesystem::GetExecutableFolder();
  const PortablePaths step = ConfigurePortablePaths(this, executable_folder, paths);
  if (step != PortablePaths::kReady) {
    // The run ends before the environment step opens the log: open it here, so the player's
    // logs folder says what was missing and where it was looked for.
    OpenLogFile();
    loom::logging::FlushLogging();
    // User data already in use has a status of its own, so the launching process can tell it from
    // the other path failures, which give 1.
    loom::ExitImmediately(step == PortablePaths::kUserDataInUse ? kUserDataInUseStatus : 1);
  }
}

void FlarewickApp::OnLoadFonts(ImFontAtlas& atlas) {
  ImFontConfig config;
  // Finer oversampling keeps the large title text smooth.
  config.OversampleH = 3;
  config.OversampleV = 2;
  // A missing font file is not an error: title_font_ is simply not assigned, and start-up goes on.
  if (const std::filesystem::path file = FindTitleFontFile(); !file.empty()) {
    title_font_ = atlas.AddFontFromFileTTF(loom::Utf8FromPath(file).c_str(), kTitleFontPixels,
                                           &config, atlas.GetGlyphRangesDefault());
  }
  // The achievement toast, in the interface's face with the accented letters of its languages.
  if (const std::filesystem::path file = FindInterfaceFontFile(); !file.empty()) {
    SetNoticeFont(atlas.AddFontFromFileTTF(loom::Utf8FromPath(file).c_str(),
                                           loom::ui::AchievementToastDialog::kFontPixels, &config,
                                           atlas.GetGlyphRangesDefault()));
  }
}

void FlarewickApp::OnPreLaunchModule() { LOOM_LOG_INFO("core", "FWK: OnPreLaunchModule"); }

void FlarewickApp::OnPostLaunchModule(loom::kernel::XThread* /*main_thread*/) {
  LOOM_LOG_INFO("core", "FWK: OnPostLaunchModule");
}

void FlarewickApp::OnGuestThreadExit(loom::kernel::XThread* /*main_thread*/) {
  LOOM_LOG_INFO("core", "FWK: OnGuestThreadExit");
}

std::string FlarewickApp::GetWindowTitle() { return "Flarewick"; }

bool FlarewickApp::SetupPresentation() {
  if (!LoomApp::SetupPresentation()) return false;
  const std::span<const uint8_t> icon = WindowIcon();
  // The icon is optional: without one, or without a window, presentation still counts as set up.
  if (!icon.empty() && window()) {
    window()->SetIcon(icon.data(), icon.size());
  }
  return true;
}

// The empty override drops the events forwarded here; the keyboard driver attached to the window
// in AddKeyboardDriver is the game's source of keys.
void FlarewickApp::ForwardKeyEvent(loom::ui::KeyEvent& /*e*/) {}

void FlarewickApp::EndTitleFromFrameLoop(int status, const char* why) {
  // Every frame handed to the device so far reaches the present target (and a frame dump)
  // before the title ends.
  loom::gpu::D3DDevice_BlockUntilIdle(game::Display().device);
  // Saves are waited for and the title is closed on the UI thread, not on the frame loop's. The
  // call is deferred, so more frames may run before it takes effect. `why` is captured as a bare
  // pointer and must outlive the deferred work; the callers pass string literals.
  app_context().CallInUIThreadDeferred([this, status, why] {
    runtime()->WaitForSaves(why);
    OnClosing(status);
  });
}

bool FlarewickApp::WritePresentedFrame(const std::filesystem::path& path) {
  // The frame just handed to the device reaches the present target first.
  loom::gpu::D3DDevice_BlockUntilIdle(game::Display().device);
  loom::system::GraphicsSystem* graphics = runtime() ? runtime()->graphics_system() : nullptr;
  // False covers both a missing graphics system and a write that failed.
  return graphics != nullptr && graphics->WriteLatestFrame(path);
}

void FlarewickApp::DumpPresentedFrame(const std::filesystem::path& path) {
  if (!WritePresentedFrame(path)) {
    LOOM_LOG_ERROR("gpu", "The frame loop's frame was not written to {}", path.string());
  }
}

// Reads the flags that control automated runs and installs one observer that serves the frame
// dump, the UI walk and the frame limit together.
void FlarewickApp::InstallFrameLoopExit() {
  const uint32_t frames = loom::cvar::flags::ExitAfterFrames();
  // The dumped frame is counted in the frame loop, as exit_after_frames is: the loading frames
  // before it vary from run to run, the frame loop's frames do not.
  uint32_t dumpFrame = loom::cvar::flags::GpuDumpFrame();
  const std::filesystem::path dumpPath = loom::cvar::flags::GpuDumpPath();
  if (dumpFrame != 0 && dumpPath.empty()) {
    LOOM_LOG_WARN("gpu", "gpu_dump_frame is {} but gpu_dump_path is empty; no frame is written",
                  dumpFrame);
    // Zero stands for no dump throughout, so clearing it also lets the check further down install
    // no observer.
    dumpFrame = 0;
  }
  // The walk holds a raw pointer to the window input, so it is dropped first.
  ui_walk_.reset();
  walk_window_input_.reset();
  game::Text().hideFontGlyphs = loom::cvar::flags::UiHideText();
  game::Text().recordLines = false;
  const std::string walkFile = loom::cvar::flags::UiWalk();
  if (!walkFile.empty()) {
    std::string error;
    std::optional<std::vector<WalkStep>> steps = ReadWalkFile(walkFile, &error);
    loom::input::InputSystem* input = runtime() ? runtime()->input_system() : nullptr;
    loom::input::ScriptedInputDriver* pads =
        input ? input->FindDriver<loom::input::ScriptedInputDriver>() : nullptr;
    // A scripted driver that is already registered is reused. A new one is added only when the
    // steps were read; the input system then owns it, and `pads` is a borrowed pointer taken
    // before the move.
    if (steps && input && !pads) {
      auto driver = std::make_unique<loom::input::ScriptedInputDriver>();
      pads = driver.get();
      input->AddDriver(std::move(driver));
    }
    if (!steps || !pads) {
      LOOM_LOG_ERROR("core", "ui_walk {}: {}", walkFile, steps ? "no input system" : error);
      // The title is not ended during set-up but from the frame loop, with the same status 4 as a
      // walk that fails.
      game::SetFrameLoopObserver([this](uint64_t) { EndTitleFromFrameLoop(4, "ui_walk"); });
      return;
    }
    LOOM_LOG_INFO("core", "ui_walk {}: {} steps", walkFile, steps->size());
    // A dumped frame's texts are written beside it.
    game::Text().recordLines = true;
    walk_window_input_ = std::make_unique<SdlWalkWindowInput>(app_context(), window());
    ui_walk_ = std::make_unique<UiWalk>(
        std::move(*steps), *pads,
        [this](const std::filesystem::path& path) { return WritePresentedFrame(path); },
        walk_window_input_.get());
  }
  if (frames == 0 && !ui_walk_ && dumpFrame == 0) {
    // An empty observer replaces any left from an earlier call.
    game::SetFrameLoopObserver({});
    return;
  }
  // A check that reads only the frames it writes has the others stepped without drawing.
  const bool drawReadFramesOnly = loom::cvar::flags::CheckDrawReadFrames();
  game::SetFrameLoopObserver([this, frames, dumpFrame, dumpPath, drawReadFramesOnly,
                              ended = false](uint64_t rendered) mutable {
    // This comes before the `ended` test, so the dump is not lost when a walk finishes first: if
    // the walk ends at frame 40 and the loop still reaches frame 42, a dump set for 42 is written.
    if (dumpFrame != 0 && rendered == dumpFrame) DumpPresentedFrame(dumpPath);
    if (ended) return;
    if (ui_walk_) {
      const WalkResult result = ui_walk_->Frame(UiWalk::Clock::now());
      if (result != WalkResult::kRunning) {
        // Closing is deferred, so the observer may be called again; the flag keeps it from
        // stepping a finished walk or asking for the end twice.
        ended = true;
        LOOM_LOG_INFO("core", "ui_walk {} after {} frames; ending the title",
                      result == WalkResult::kFinished ? "finished" : "failed", rendered);
        EndTitleFromFrameLoop(result == WalkResult::kFinished ? 0 : 4, "ui_walk");
        return;
      }
    }
    if (drawReadFramesOnly && game::Display().device != nullptr) {
      // This decides about the next frame, hence the + 1: with dumpFrame 100, drawing is switched
      // on in the call for frame 99.
      game::Display().device->SetDrawing((ui_walk_ && ui_walk_->ReadsNextFrame()) ||
                                         rendered + 1 == dumpFrame);
    }
    // Zero means no limit. With a walk running too, whichever ends first decides the status, so
    // reaching the limit gives 0 even if steps remain.
    if (frames == 0 || rendered != frames) return;
    ended = true;
    LOOM_LOG_INFO("core",
                  "The frame loop has presented {} frames (exit_after_frames); ending the "
                  "title",
                  rendered);
    EndTitleFromFrameLoop(0, "exit_after_frames");
  });
}

}  // namespace fwk
