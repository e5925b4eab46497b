// runtime/runtime.h: the emulated console as the host application builds it: the five data roots,
// the game image description and the runtime configuration, the set-up of memory, function table,
// kernel state, graphics, audio and input, the loading of the game module through the "game:"
// device, and the game's main thread with the module start-up it runs.
//
// The module start-up stands in for the start-up code that the console's system library links
// into every title: on the game's main thread it runs the title's static initialisers, in the
// order the title registered them, then the title's entry (the function-table thunk at the
// module's entry point) with the launch arguments, argc in r3 and the guest argument vector in r4.
// The thread's exit code is the entry's r3.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/cpu/ppc_context.h"
#include "runtime/filesystem/device_table.h"
#include "runtime/kernel/xobject.h"
#include "runtime/status.h"

namespace loom::achievements {
class AchievementManager;
}
namespace loom::audio {
class AudioSystem;
}
namespace loom::filesystem {
class SaveFolder;
}
namespace loom::online {
class OnlineService;
}
namespace loom::content {
class ContentService;
class ContentWatcher;
}  // namespace loom::content
namespace loom::input {
class InputSystem;
}
namespace loom::kernel {
class KernelState;
class XThread;
}  // namespace loom::kernel
namespace loom::memory {
class Memory;
}
namespace loom::profile {
class ProfileStore;
}
namespace loom::system {
class FunctionDispatcher;
class GraphicsSystem;
class SavesInFlight;
class ServiceWorker;
}  // namespace loom::system
namespace loom::ui {
class ImGuiDrawer;
class Window;
class WindowedAppContext;
}  // namespace loom::ui
namespace loom::xex {
struct XexModule;
}

namespace loom {

class Runtime;

// The paths a run uses: the five roots, then the configuration file.
using PathConfig = filesystem::PathConfig;

// Called with the kernel state once the runtime is set up, for titles that adjust it.
using KernelHook = void (*)(kernel::KernelState& kernel_state);

// The layout of the title's game image and the table of its functions.
struct PPCImageInfo {
  uint32_t code_base = 0;
  uint32_t code_size = 0;
  uint32_t image_base = 0;
  uint32_t image_size = 0;
  // Sorted by console address and ended by a zero pair.
  const cpu::PPCFuncMapping* function_table = nullptr;
  // Whether the title wants the guest C run-time heap (loom::system::InitHeap).
  bool guest_crt_heap = false;
  KernelHook kernel_hook = nullptr;
};

using AudioSystemFactory =
    std::function<std::unique_ptr<audio::AudioSystem>(system::FunctionDispatcher* dispatcher)>;
// `headless`: the run has no window, so no device needs one.
using InputSystemFactory = std::function<std::unique_ptr<input::InputSystem>(bool headless)>;
using KernelInitialiser =
    std::function<Status(Runtime& runtime, kernel::KernelState& kernel_state)>;

// What the host hands the runtime's set-up; moved into it.
struct RuntimeConfig {
  // Taken by the runtime when set; otherwise there is no GPU emulation.
  std::unique_ptr<system::GraphicsSystem> graphics_system;
  std::string gpu_plugin;
  AudioSystemFactory audio_system_factory;
  InputSystemFactory input_system_factory;
  KernelInitialiser kernel_initialiser;
  uint64_t reserved = 0;
};

class Runtime {
 public:
  // The roots of `paths` become the console devices; its configuration file is not used here.
  explicit Runtime(PathConfig paths);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // What the host gives before Setup (all may stay null: a headless run has no window).
  void set_app_context(ui::WindowedAppContext* app_context) { app_context_ = app_context; }
  void set_display_window(ui::Window* window) { display_window_ = window; }
  void set_imgui_drawer(ui::ImGuiDrawer* imgui_drawer) { imgui_drawer_ = imgui_drawer; }
  ui::WindowedAppContext* app_context() const { return app_context_; }
  ui::Window* display_window() const { return display_window_; }
  ui::ImGuiDrawer* imgui_drawer() const { return imgui_drawer_; }

  // Builds the console: the address space, the kernel state with the function table, the
  // launch-argument region, the graphics system of the configuration, the audio and input
  // systems from its factories, and the kernel initialiser. Once only.
  // Failures: kInvalidParameter for an image description that does not hold together (code
  // outside the image, no function table) or a second call; the function table's own refusal;
  // kNoMemory when the address space cannot be reserved; the kernel initialiser's failure.
  Status Setup(const PPCImageInfo& image_info, RuntimeConfig config);

  // Loads the game module named by a console path ("game:\default.xex") into guest memory,
  // takes its title id and opens the title's achievements and online statistics under the user
  // data root. The module must lie where the image description says (kInvalidImageFormat
  // otherwise, and nothing stays mapped).
  // Also fails with the device table's status for a path outside every device, and with the
  // loader's for a bad module.
  Status LoadXexImage(std::string_view module_path);

  // The title's static initialisers, run in this order by the module start-up. Before
  // PrepareModuleLaunch.
  void SetStaticInitialisers(std::vector<std::function<void()>> initialisers);
  // The command line the module start-up splits into the entry's arguments; the module's
  // console path unless set.
  void SetLaunchCommandLine(std::string command_line);

  // The game's main thread, created suspended: the caller resumes it. Null, with an error line,
  // before a module is loaded, when the module has no entry point, when the function table has
  // no function there, or when the launch arguments do not fit their region. Once per load.
  kernel::object_ref<kernel::XThread> PrepareModuleLaunch();

  kernel::KernelState* kernel_state() const { return kernel_state_.get(); }
  system::GraphicsSystem* graphics_system() const { return graphics_system_.get(); }
  input::InputSystem* input_system() const { return input_system_.get(); }
  audio::AudioSystem* audio_system() const { return audio_system_.get(); }
  // The loaded title's achievements; null before a module is loaded.
  achievements::AchievementManager* achievement_manager() const {
    return achievement_manager_.get();
  }
  // The thread that completes the console services' asynchronous requests; from Setup on.
  system::ServiceWorker* service_worker() const { return service_worker_.get(); }
  // The loaded title's profile settings and song-pack content; null before a module is loaded.
  profile::ProfileStore* profile_store() const { return profile_store_.get(); }
  content::ContentService* content_service() const { return content_service_.get(); }
  // The loaded title's online services (leaderboards, sessions); null before a module is loaded.
  online::OnlineService* online_service() const { return online_service_.get(); }
  // Player saves being written; every normal end of the process waits on it (WaitForSaves).
  system::SavesInFlight& saves_in_flight() const { return *saves_in_flight_; }
  // Waits, at most two seconds, until no save is in flight, logging the wait under `reason`.
  // True when none was left.
  bool WaitForSaves(std::string_view reason) const;
  // Closes the stores that keep files open (the statistics database, its log written into it);
  // every normal end of the process calls it after WaitForSaves, since the process ends without
  // destructors. Their later calls fail.
  void CloseStores();
  memory::Memory* memory() const { return memory_.get(); }
  const filesystem::DeviceTable& file_system() const { return *devices_; }
  // The loaded module, or null.
  const xex::XexModule* module() const { return module_.get(); }
  const PPCImageInfo& image_info() const { return image_info_; }

  const std::filesystem::path& game_data_root() const { return roots_.game_data_root; }
  const std::filesystem::path& user_data_root() const { return roots_.user_data_root; }
  const std::filesystem::path& update_data_root() const { return roots_.update_data_root; }
  const std::filesystem::path& cache_root() const { return roots_.cache_root; }
  const std::filesystem::path& metadata_root() const { return roots_.metadata_root; }

 private:
  void InstallTitleServices();

  PathConfig roots_;
  // Shared with the graphics system's resolver, which the game's device may keep past the end.
  std::shared_ptr<filesystem::DeviceTable> devices_;
  ui::WindowedAppContext* app_context_ = nullptr;
  ui::Window* display_window_ = nullptr;
  ui::ImGuiDrawer* imgui_drawer_ = nullptr;

  bool set_up_ = false;
  PPCImageInfo image_info_;
  std::unique_ptr<memory::Memory> memory_;
  std::unique_ptr<kernel::KernelState> kernel_state_;
  std::unique_ptr<system::FunctionDispatcher> dispatcher_;
  std::unique_ptr<system::GraphicsSystem> graphics_system_;
  std::unique_ptr<audio::AudioSystem> audio_system_;
  std::unique_ptr<input::InputSystem> input_system_;
  std::unique_ptr<filesystem::SaveFolder> save_folder_;  // before the stores that use it
  std::unique_ptr<achievements::AchievementManager> achievement_manager_;
  std::unique_ptr<system::SavesInFlight> saves_in_flight_;
  std::unique_ptr<profile::ProfileStore> profile_store_;
  std::unique_ptr<content::ContentService> content_service_;
  // Announces song packs added or removed while the title runs.
  std::unique_ptr<content::ContentWatcher> content_watcher_;
  std::unique_ptr<online::OnlineService> online_service_;
  // After the services it calls: it goes first, so no request it runs outlives them.
  std::unique_ptr<system::ServiceWorker> service_worker_;

  std::unique_ptr<xex::XexModule> module_;
  std::string module_path_;
  std::string launch_command_line_;
  bool launch_prepared_ = false;
  std::vector<std::function<void()>> static_initialisers_;
};

}  // namespace loom
