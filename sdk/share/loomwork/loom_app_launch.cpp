// LoomApp: runtime construction, the module launch and the module watcher.
#include <fmt/core.h>

#include <system_error>

#include "runtime/cvar/runtime_flags.h"
#include "runtime/filesystem/device_table.h"
#include "runtime/input/input_system.h"
#include "runtime/kernel/kernel_state.h"
#include "runtime/kernel/xthread.h"
#include "runtime/logging/logging.h"
#include "runtime/system/graphics_system.h"
#include "runtime/system/kernel_init.h"
#include "runtime/ui/achievement_toast_dialog.h"
#include "runtime/ui/imgui_drawer.h"
#include "runtime/ui/windowed_app_context.h"
#include "sdk/share/loomwork/achievement_view.h"
#include "sdk/share/loomwork/entry_path.h"
#include "sdk/share/loomwork/frame_stats_provider.h"
#include "sdk/share/loomwork/loom_app.h"
#include "sdk/share/loomwork/path_text.h"

namespace loom {
namespace {

// Builds the runtime from the chosen roots and then runs the game in it. Construction checks the
// game data root, sets the runtime up, connects input and frame statistics and loads the entry
// module; a step that fails reports through ReportFatal and returns false. The launch is posted to
// the UI thread, where the prepared main thread is resumed and handed to a watcher thread. The
// watcher waits for the game to end and posts the quit back to the UI thread. Construction has to
// come first: without a runtime the launch task fails and quits.
enum class PathCheck { kYes, kNo, kUnknown };

// Non-throwing: a check the host cannot make (a folder that may not be read) is logged with its
// reason and counts as a failed check.
template <typename Test>
PathCheck CheckPath(const std::filesystem::path& path, Test test) {
  std::error_code error;
  const bool result = test(path, error);
  // Absence can also arrive as an error code. It is a plain kNo without a warning; other errors,
  // such as a denied folder, give kUnknown.
  if (error && error != std::errc::no_such_file_or_directory) {
    LOOM_LOG_WARN("core", "Cannot check {}: {}", Utf8FromPath(path), error.message());
    return PathCheck::kUnknown;
  }
  return result ? PathCheck::kYes : PathCheck::kNo;
}

// kNo and kUnknown both come out as false, so a root that could not be checked is reported as not
// existing; the warning from CheckPath holds the reason.
bool IsExistingDirectory(const std::filesystem::path& path) {
  return CheckPath(path, [](const std::filesystem::path& p, std::error_code& e) {
           return std::filesystem::is_directory(p, e);
         }) == PathCheck::kYes;
}

// Follows symbolic links, so a link to a file passes even when its target lies outside the game
// data root.
bool IsExistingRegularFile(const std::filesystem::path& path) {
  return CheckPath(path, [](const std::filesystem::path& p, std::error_code& e) {
           return std::filesystem::is_regular_file(p, e);
         }) == PathCheck::kYes;
}

}  // namespace

// Needs SetupPresentation to have run, since the window, the drawer and the filled runtime_config_
// come from there. A false return after the runtime was made leaves runtime_ in place.
bool LoomApp::ConstructRuntime(const PathConfig& paths) {
  if (paths.game_data_root.empty()) {
    ReportFatal("--game_data_root was not provided.", true);
    return false;
  }
  if (!IsExistingDirectory(paths.game_data_root)) {
    ReportFatal(
        fmt::format("--game_data_root does not exist: {}", Utf8FromPath(paths.game_data_root)),
        true);
    return false;
  }
  // The roots given here take effect; the configuration file stays the one the environment read.
  std::filesystem::path config_file = std::move(in_effect_.config_file);
  // This overwrites the whole struct, which is why config_file was moved out first; a config_file
  // in paths is ignored.
  in_effect_ = paths;
  in_effect_.config_file = std::move(config_file);

  // Destroys an earlier runtime before the next is built; assigning alone would have both alive
  // during construction.
  runtime_.reset();
  runtime_ = std::make_unique<Runtime>(in_effect_);
  runtime_->set_app_context(&app_context());
  runtime_->set_display_window(window_.get());
  runtime_->set_imgui_drawer(imgui_drawer_.get());

  RuntimeConfig config = std::move(runtime_config_);
  // The member starts over with defaults. From here on the graphics system is found through
  // runtime_, as presenter() expects.
  runtime_config_ = RuntimeConfig{};
  if (const Status result = runtime_->Setup(image_info_, std::move(config)); Failed(result)) {
    ReportFatal(fmt::format("Runtime setup failed: {:08X}", result), false);
    return false;
  }

  // Looks the runtime up on each call instead of keeping a pointer to it, and gives no count while
  // there is no runtime or graphics system.
  SetFrameStatsProvider(MakeFrameStatsProvider([this]() -> std::optional<uint64_t> {
    if (!runtime_ || !runtime_->graphics_system()) {
      return std::nullopt;
    }
    return runtime_->graphics_system()->frame_count();
  }));

  input::InputSystem* input = runtime_->input_system();
  if (window_ && input) {
    input->AttachWindow(window_.get());
  }
  // Needs the kernel state that Setup made, and runs before the image is loaded.
  if (image_info_.kernel_hook) {
    image_info_.kernel_hook(*runtime_->kernel_state());
  }
  if (imgui_drawer_ && input) {
    input->SetActiveCallback([this] { return IsInputActive(); });
  }

  std::string entry_path(kDefaultEntryPath);
  OnResolveEntryPath(entry_path);
  const std::filesystem::path host_path = ResolveEntryHostPath(entry_path, paths.game_data_root);
  // Checked on the host first, so a missing file is reported with its full host path. A folder of
  // that name fails too and gets the suffix.
  if (!IsExistingRegularFile(host_path)) {
    ReportFatal(fmt::format("Entrypoint XEX not found: {}{}", Utf8FromPath(host_path),
                            IsExistingDirectory(host_path) ? " (is a folder)" : ""),
                true);
    return false;
  }
  if (const Status result = runtime_->LoadXexImage(entry_path); Failed(result)) {
    // The runtime refuses a module that a link keeps outside the game data root; its status
    // alone would not tell the player why.
    ReportFatal(fmt::format("Failed to load XEX ({}): {:08X}{}", entry_path, result,
                            filesystem::StaysInsideRoot(host_path, paths.game_data_root)
                                ? ""
                                : " (leads outside the game data folder)"),
                true);
    return false;
  }
  OnImageLoaded();

  if (image_info_.guest_crt_heap &&
      !system::InitHeap(cvar::flags::LoomcrtHeapSizeMb(), *runtime_->memory())) {
    ReportFatal("Failed to initialize loomcrt heap", false);
    return false;
  }
  OnPostSetup();
  return true;
}

// Returns before anything is launched; a failure shows only later, through start_up_failed_ and
// the quit.
void LoomApp::LaunchModule() {
  app_context().CallInUIThreadDeferred([this] { RunLaunchTask(); });
}

void LoomApp::RunLaunchTask() {
  if (!achievement_toast_) {
    achievement_toast_ = CreateAchievementToast();
  }
  // The id stays 0 until a registration is made, so a second launch does not register the toast
  // again.
  if (achievement_toast_ && achievement_callback_id_ == 0 && runtime_ && runtime_->kernel_state() &&
      runtime_->achievement_manager()) {
    achievement_callback_id_ =
        RegisterAchievementToast(*runtime_->achievement_manager(), achievement_toast_);
  }

  OnPreLaunchModule();

  kernel::object_ref<kernel::XThread> main_thread =
      runtime_ ? runtime_->PrepareModuleLaunch() : kernel::object_ref<kernel::XThread>();
  if (!main_thread) {
    LOOM_LOG_ERROR("core", "Failed to launch module");
    // Stored before the quit is requested, so the flag is already set when the application winds
    // down.
    start_up_failed_.store(true, std::memory_order_release);
    app_context().QuitFromUIThread();
    return;
  }

  system::GraphicsSystem* graphics = runtime_->graphics_system();
  // Done before the main thread resumes, so the game does not run ahead of this call. Without a
  // cache root or with a title id of 0 it is skipped.
  if (graphics && !runtime_->cache_root().empty()) {
    if (const uint32_t title_id = runtime_->kernel_state()->title_id(); title_id != 0) {
      LOOM_LOG_INFO("core", "Initializing shader storage for title {:08X}...", title_id);
      graphics->InitializeShaderStorage(runtime_->cache_root(), title_id, true);
    }
  }

  OnPostLaunchModule(main_thread.get());
  main_thread->Resume(nullptr);

  // One watcher per run: a second launch leaves the game thread it started unwatched rather
  // than ending the process.
  if (module_watcher_.joinable()) {
    LOOM_LOG_ERROR("core", "A module watcher is already running; not starting another");
    return;
  }
  try {
    // The reference moves into the watcher, which keeps the thread object alive until it has seen
    // it end.
    module_watcher_ = std::thread(&LoomApp::ModuleWatcherThread, this, std::move(main_thread));
  } catch (const std::system_error& error) {
    // The game keeps running in this case, but nothing posts the quit when its main thread ends.
    LOOM_LOG_ERROR("core", "The module watcher could not start: {}", error.what());
  }
}

// Runs on its own thread, and so does OnGuestThreadExit: an override that touches the UI has to
// post that work.
void LoomApp::ModuleWatcherThread(kernel::object_ref<kernel::XThread> main_thread) {
  main_thread->Wait(0, 0, false, nullptr);
  OnGuestThreadExit(main_thread.get());
  LOOM_LOG_INFO("core", "Execution complete");
  if (!shutting_down()) {
    // Posted, not waited for: the UI thread may be joining this thread already.
    app_context().CallInUIThreadDeferred([this] { app_context().QuitFromUIThread(); });
  }
  main_thread.reset();
}

}  // namespace loom
