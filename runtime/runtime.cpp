/*
 * Brings the emulated console up in three stages and takes it down again. Setup checks the image
 * description and builds memory, kernel state and devices; LoadXexImage maps the game module and
 * opens the stores that need its title id; PrepareModuleLaunch makes the suspended main thread.
 * Each stage tests what the one before it left behind (set_up_, then module_) and refuses to run
 * twice after success. The kernel state sees the services only as raw pointers to objects owned
 * here, so they are installed again once the stores exist and cleared before those are freed.
 */
#include "runtime/runtime.h"

#include <fmt/core.h>

#include <limits>
#include <optional>
#include <span>
#include <utility>

#include "runtime/achievements/achievement_manager.h"
#include "runtime/audio/audio_engine.h"
#include "runtime/audio/audio_system.h"
#include "runtime/content/content_service.h"
#include "runtime/content/content_watcher.h"
#include "runtime/cpu/function_table.h"
#include "runtime/cvar/cvar.h"
#include "runtime/filesystem/save_folder.h"
#include "runtime/input/input_system.h"
#include "runtime/input/xinput_api.h"
#include "runtime/kernel/kernel_state.h"
#include "runtime/kernel/xam_ui.h"
#include "runtime/kernel/xnotify.h"
#include "runtime/kernel/xthread.h"
#include "runtime/logging/logging.h"
#include "runtime/memory/memory.h"
#include "runtime/online/online_service.h"
#include "runtime/profile/profile_store.h"
#include "runtime/system/function_dispatcher.h"
#include "runtime/system/graphics_system.h"
#include "runtime/system/launch_arguments.h"
#include "runtime/system/saves_in_flight.h"
#include "runtime/system/service_worker.h"
#include "runtime/ui/message_box.h"
#include "runtime/xex/xex_module.h"

namespace loom {
namespace {

// A plain function, so that its address can be given to the kernel as the disc-error screen.
void ShowDirtyDiscBox(std::string_view text) {
  ui::ShowSimpleMessageBox(ui::SimpleMessageBoxType::kError, text);
}

// A table without its zero pair would be read past its end; no title has anywhere near this many
// functions, so a walk that gets this far has missed the terminator.
constexpr size_t kMaxFunctionTableEntries = size_t{1} << 20;

// The span returned includes the zero pair: with the pair at index 3 it has 4 entries.
std::optional<std::span<const cpu::PPCFuncMapping>> FunctionTableWithTerminator(
    const cpu::PPCFuncMapping* table) {
  for (size_t i = 0; i < kMaxFunctionTableEntries; ++i) {
    // Both halves must be zero; an entry with only one of them zero does not end the walk.
    if (table[i].guest == 0 && table[i].host == nullptr) {
      return std::span<const cpu::PPCFuncMapping>(table, i + 1);
    }
  }
  return std::nullopt;
}

// Ranges are half-open, so neighbours do not overlap: 0x1000+0x1000 against 0x2000+0x1000 fails at
// 0x2000 < 0x2000. The 64-bit parameters keep the ends of 32-bit ranges from wrapping.
bool RangesOverlap(uint64_t a, uint64_t a_size, uint64_t b, uint64_t b_size) {
  return a < b + b_size && b < a + a_size;
}

}  // namespace

// The device table is built from roots_, not from `paths`, which has been moved from by then; this
// relies on roots_ being declared before devices_. The save counter exists from here on, so
// WaitForSaves can be called before Setup.
Runtime::Runtime(PathConfig paths)
    : roots_(std::move(paths)),
      devices_(std::make_shared<filesystem::DeviceTable>(roots_)),
      saves_in_flight_(std::make_unique<system::SavesInFlight>()) {
  // The kernel's dirty-disc screen is a box of the window layer; its exit ends the stores as the
  // window's close does.
  kernel::SetDirtyDiscScreen(&ShowDirtyDiscBox);
  // Saves are waited for first, so that they can finish before the stores close. The result of the
  // wait is ignored: the stores are closed even when a save is still in flight.
  kernel::SetDirtyDiscCleanup([this] {
    WaitForSaves("disc error");
    CloseStores();
  });
}

Runtime::~Runtime() {
  // The cleanup captured `this`, so it is withdrawn before any member it uses goes away.
  kernel::SetDirtyDiscCleanup({});
  // Services first: they may still reach the kernel state and guest memory while they stop. The
  // worker goes before the services its requests call.
  if (kernel_state_) kernel_state_->set_services({});
  service_worker_.reset();
  // The watcher was built with a reference to the kernel state, so it must go before it.
  content_watcher_.reset();
  online_service_.reset();
  content_service_.reset();
  // save_folder_ is not reset here: the stores hold its raw pointer, and it is freed with the
  // remaining members after this body has run.
  profile_store_.reset();
  achievement_manager_.reset();
  // The connection callback holds a raw kernel pointer, so the input system goes before the kernel
  // state.
  input_system_.reset();
  // The engine's output is detached first, so that it does not keep a pointer to the audio system
  // freed on the next line.
  if (audio_system_) audio::AttachEngineOutput(nullptr);
  audio_system_.reset();
  graphics_system_.reset();
  dispatcher_.reset();
  kernel_state_.reset();
  // Last of these, because the dispatcher and the kernel state were built on this memory.
  memory_.reset();
}

// Memory and kernel state are built in locals and become members only after the function table is
// registered. A failure up to that point leaves the object as it was, so Setup may be tried again.
Status Runtime::Setup(const PPCImageInfo& image_info, RuntimeConfig config) {
  if (set_up_) {
    LOOM_LOG_ERROR("core", "Runtime setup called twice");
    return status::kInvalidParameter;
  }
  // Summed in 64 bits: 0xFFFF0000+0x20000 gives 0x100010000 and is refused, where a 32-bit sum
  // would wrap to 0x10000 and look small.
  const uint64_t image_end = uint64_t{image_info.image_base} + image_info.image_size;
  const uint64_t code_end = uint64_t{image_info.code_base} + image_info.code_size;
  if (image_info.image_size == 0 || image_end > memory::Memory::kAddressSpaceSize ||
      image_info.code_base < image_info.image_base || code_end > image_end) {
    LOOM_LOG_ERROR("core",
                   "Game image description does not hold together: image {:08X}+{:X}, code "
                   "{:08X}+{:X}",
                   image_info.image_base, image_info.image_size, image_info.code_base,
                   image_info.code_size);
    return status::kInvalidParameter;
  }
  // The argument region is committed below, before the module is loaded, and PrepareModuleLaunch
  // writes into it, so it must not share addresses with the image.
  if (RangesOverlap(image_info.image_base, image_info.image_size, system::kLaunchArgumentsAddress,
                    system::kLaunchArgumentsSize)) {
    LOOM_LOG_ERROR("core", "Game image {:08X}+{:X} overlaps the launch arguments at {:08X}",
                   image_info.image_base, image_info.image_size, system::kLaunchArgumentsAddress);
    return status::kConflictingAddresses;
  }
  if (image_info.function_table == nullptr) {
    LOOM_LOG_ERROR("core", "Game image description has no function table");
    return status::kInvalidParameter;
  }
  const std::optional<std::span<const cpu::PPCFuncMapping>> table =
      FunctionTableWithTerminator(image_info.function_table);
  if (!table) {
    LOOM_LOG_ERROR("core", "Function table has no terminating zero pair within {} entries",
                   kMaxFunctionTableEntries);
    return status::kInvalidParameter;
  }

  auto memory = std::make_unique<memory::Memory>();
  if (!memory->valid()) {
    LOOM_LOG_ERROR("core", "The console address space could not be reserved");
    return status::kNoMemory;
  }
  if (!memory->Commit(system::kLaunchArgumentsAddress, system::kLaunchArgumentsSize,
                      memory::Protect::kReadWrite, "launch arguments")) {
    LOOM_LOG_ERROR("core", "The launch arguments region could not be committed");
    return status::kNoMemory;
  }
  // Keeps the raw address of the memory object, which stays the same when the owning pointer is
  // moved into memory_.
  auto kernel_state = std::make_unique<kernel::KernelState>(memory.get());
  // On a refusal the locals go in reverse order, the kernel state before the memory it points to.
  if (const Status result = kernel_state->function_table().Register(*table); Failed(result)) {
    return result;
  }

  image_info_ = image_info;
  memory_ = std::move(memory);
  kernel_state_ = std::move(kernel_state);
  dispatcher_ =
      std::make_unique<system::FunctionDispatcher>(kernel_state_->function_table(), *memory_);
  service_worker_ = std::make_unique<system::ServiceWorker>();
  // Installs the worker and the save counter; the title's stores are still null until LoadXexImage
  // installs the set again.
  InstallTitleServices();
  graphics_system_ = std::move(config.graphics_system);
  if (graphics_system_) {
    // Files the game names to graphics calls go through its devices like its own files, so no
    // console path reaches outside a root and no host path is taken as one.
    graphics_system_->SetPathResolver(
        [devices = devices_](std::string_view path) -> std::optional<std::filesystem::path> {
          std::filesystem::path host_path;
          if (Failed(devices->Resolve(path, host_path))) {
            return std::nullopt;
          }
          return host_path;
        });
  }
  // Set before the factories and the initialiser run, so the initialiser can already call
  // LoadXexImage on this object. It also means that a failed initialiser does not make a second
  // Setup possible.
  set_up_ = true;

  if (config.audio_system_factory) {
    audio_system_ = config.audio_system_factory(dispatcher_.get());
    // The game's audio engine renders this output's passes once the game starts it.
    audio::AttachEngineOutput(audio_system_.get());
    // A factory that returns null does not fail Setup; the null output has then been attached
    // above.
    if (!audio_system_) {
      LOOM_LOG_WARN("core", "No audio system; the game runs silent");
    }
  }
  if (config.input_system_factory) {
    // Headless is true when no window has been set, so the host must call set_display_window
    // before Setup for it to count.
    input_system_ = config.input_system_factory(display_window_ == nullptr);
    if (!input_system_) {
      LOOM_LOG_WARN("core", "No input system; the game gets no controller input");
    } else {
      input::SetCurrentInputSystem(input_system_.get());
      // The game learns of a controller plugged in or pulled out through the system's
      // notification; its parameter is the mask of the ports connected now.
      input_system_->SetConnectionCallback([kernel = kernel_state_.get()](uint32_t connected) {
        kernel->BroadcastNotification(kernel::kNotifyInputDevicesChanged, connected);
      });
    }
  }
  // Runs last, so it sees the graphics, audio and input systems in place; its failure becomes
  // Setup's answer.
  if (config.kernel_initialiser) {
    if (const Status result = config.kernel_initialiser(*this, *kernel_state_); Failed(result)) {
      LOOM_LOG_ERROR("core", "Kernel initialisation failed: {:08X}", result);
      return result;
    }
  }
  return status::kSuccess;
}

// module_ is assigned only at the end, so a failed load is not mistaken for a loaded module and
// may be tried again. Resolving, key, loading and placement are all checked before a store is
// opened.
Status Runtime::LoadXexImage(std::string_view module_path) {
  if (!set_up_) {
    LOOM_LOG_ERROR("core", "LoadXexImage before the runtime is set up");
    return status::kUnsuccessful;
  }
  if (module_) {
    LOOM_LOG_ERROR("core", "A game module is already loaded");
    return status::kConflictingAddresses;
  }
  std::filesystem::path host_path;
  if (const Status result = devices_->Resolve(module_path, host_path); Failed(result)) {
    LOOM_LOG_ERROR("core", "Module path {} does not resolve: {:08X}", module_path, result);
    return result;
  }
  xex::LoadOptions options;
  options.name = host_path.filename().string();
  // The key of an encrypted image is a setting of the player's, never logged.
  const std::string key_text = cvar::GetFlagByName("xex_image_key");
  // A key setting that does not parse ends the load before the module file is read.
  if (const Status result = xex::ParseImageKey(key_text, options.key); Failed(result)) {
    return result;
  }
  auto module = std::make_unique<xex::XexModule>();
  if (const Status result = xex::LoadXexFile(host_path, *memory_, options, *module);
      Failed(result)) {
    return result;
  }
  const uint64_t module_end = uint64_t{module->loadAddress} + module->imageSize;
  const uint64_t image_end = uint64_t{image_info_.image_base} + image_info_.image_size;
  // The base must match exactly, while the module may be smaller than the image: for an image of
  // 0x1000000 bytes, a module of 0xF00000 at the same base passes and one of 0x1000001 does not.
  if (module->loadAddress != image_info_.image_base || module_end > image_end) {
    LOOM_LOG_ERROR("core", "{} lies at {:08X}+{:X}, not in the title's image {:08X}+{:X}",
                   module_path, module->loadAddress, module->imageSize, image_info_.image_base,
                   image_info_.image_size);
    // The addresses are gathered first, so that no region is released while the region list is
    // being walked.
    std::vector<uint32_t> mapped;
    for (const memory::MemoryRegion& region : memory_->regions()) {
      // Regions are picked by their start address; one that starts exactly at module_end is not
      // the module's and stays.
      if (region.address >= module->loadAddress && region.address < module_end) {
        mapped.push_back(region.address);
      }
    }
    for (const uint32_t address : mapped) {
      memory_->Decommit(address);
    }
    return status::kInvalidImageFormat;
  }
  kernel_state_->set_title_id(module->execution.titleId);
  // Every store of the user data saves only while its folder is the one the run took.
  if (!roots_.user_data_root.empty()) {
    // Made before the stores, which take its raw pointer; without a user data root that pointer is
    // null.
    save_folder_ = std::make_unique<filesystem::SaveFolder>(roots_.user_data_root);
  }
  // Built with or without a user data root, unlike the profile and content stores, and before the
  // online service, which takes its pointer.
  achievement_manager_ = std::make_unique<achievements::AchievementManager>(
      roots_.user_data_root, module->execution.titleId, achievements::AchievementManager::Clock{},
      save_folder_.get());
  if (!roots_.user_data_root.empty()) {
    // Without a user data root this stays null, and otherwise valid profile calls answer
    // kErrorInvalidParameter.
    profile_store_ = std::make_unique<profile::ProfileStore>(
        roots_.user_data_root, module->execution.titleId, save_folder_.get());
    content_service_ = std::make_unique<content::ContentService>(
        roots_.user_data_root, module->execution.titleId, *devices_, save_folder_.get());
    // Needs the content service first, since that names the folder to watch.
    content_watcher_ = std::make_unique<content::ContentWatcher>(
        content_service_->TypeFolder(content::kContentTypeMarketplace), *kernel_state_);
    content_watcher_->Start();
  }
  // Without a user data root the statistics live in memory for the run.
  online_service_ =
      std::make_unique<online::OnlineService>(roots_.user_data_root, module->execution.titleId,
                                              achievement_manager_.get(), save_folder_.get());
  // The kernel state still has the null stores from Setup; until this call the game's requests
  // cannot reach the new ones.
  InstallTitleServices();
  module_path_ = std::string(module_path);
  // A command line set before the load is kept; one set later replaces this default, as long as
  // the launch has not been prepared.
  if (launch_command_line_.empty()) {
    launch_command_line_ = module_path_;
  }
  module_ = std::move(module);
  kernel_state_->set_module(module_.get());
  return status::kSuccess;
}

// Hands over the whole set each time, so a service left out of the list would go back to its
// default instead of keeping its earlier pointer. Call it again whenever one of these members is
// replaced.
void Runtime::InstallTitleServices() {
  kernel_state_->set_services({.service_worker = service_worker_.get(),
                               .profile_store = profile_store_.get(),
                               .content = content_service_.get(),
                               .saves_in_flight = saves_in_flight_.get(),
                               .online = online_service_.get()});
}

bool Runtime::WaitForSaves(std::string_view reason) const {
  return saves_in_flight_->WaitForNone(reason);
}

// Does nothing before a module is loaded, so an early exit may call it too.
void Runtime::CloseStores() {
  if (online_service_) online_service_->store().Close();
}

// Replaces the whole list. PrepareModuleLaunch copies it into the thread, so a later call does not
// reach a thread already prepared.
void Runtime::SetStaticInitialisers(std::vector<std::function<void()>> initialisers) {
  static_initialisers_ = std::move(initialisers);
}

void Runtime::SetLaunchCommandLine(std::string command_line) {
  launch_command_line_ = std::move(command_line);
}

// Everything that can be checked is checked here on the caller's thread, so a bad entry point or
// oversized arguments give a null result instead of a failure inside the game's thread.
kernel::object_ref<kernel::XThread> Runtime::PrepareModuleLaunch() {
  if (!module_) {
    LOOM_LOG_ERROR("core", "No game module is loaded");
    return {};
  }
  if (launch_prepared_) {
    LOOM_LOG_ERROR("core", "The game's main thread has already been prepared");
    return {};
  }
  if (module_->entryPoint == 0) {
    LOOM_LOG_ERROR("core", "{} names no entry point", module_path_);
    return {};
  }
  // Turns the module's guest entry address into the host function registered for it in Setup.
  cpu::PPCFunc* entry = kernel_state_->function_table().Find(module_->entryPoint);
  if (entry == nullptr) {
    LOOM_LOG_ERROR("core", "No title entry at the module's entry point {:08X}",
                   module_->entryPoint);
    return {};
  }
  const std::vector<std::string> arguments = system::SplitLaunchCommandLine(launch_command_line_);
  // Fills the region committed in Setup; the result carries the argument count and the guest
  // address of the vector, which the start-up passes on.
  const std::optional<system::GuestArguments> guest_arguments = system::WriteGuestArguments(
      *memory_, system::kLaunchArgumentsAddress, system::kLaunchArgumentsSize, arguments);
  if (!guest_arguments) {
    LOOM_LOG_ERROR("core", "The launch arguments do not fit their {} bytes",
                   system::kLaunchArgumentsSize);
    return {};
  }
  kernel::XThread::CreateParams params;
  params.name = "Main XThread";
  // Nothing of the title runs until the caller resumes the thread, the static initialisers
  // included.
  params.suspended = true;
  kernel::object_ref<kernel::XThread> thread = kernel::XThread::Create(
      // The start-up keeps what it needs itself: it may first run after the host has let go of
      // this runtime object.
      [initialisers = static_initialisers_, entry, base = memory_->base(),
       argc = guest_arguments->argc, argv = guest_arguments->argv] {
        for (const std::function<void()>& initialiser : initialisers) {
          // Empty entries are skipped, since calling an empty std::function throws.
          if (initialiser) {
            initialiser();
          }
        }
        cpu::PPCContext context;
        // r3 and r4 carry the first two arguments in the PowerPC calling convention, and r3 also
        // brings back the result read below.
        context.r3 = argc;
        context.r4 = argv;
        entry(context, base);
        return static_cast<uint32_t>(context.r3);
      },
      std::move(params));
  if (thread) {
    // Set only once a thread exists, so a launch that failed, for instance on arguments that were
    // too long, can be prepared again after a shorter command line is set.
    launch_prepared_ = true;
  }
  return thread;
}

}  // namespace loom
