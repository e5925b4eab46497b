// runtime/kernel: console threads, events, critical sections, waits and kernel objects, the
// kernel state of the running title, the performance counter and the console C run time's
// per-thread pieces.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "runtime/cpu/function_table.h"
#include "runtime/kernel/crt.h"
#include "runtime/kernel/xevent.h"

namespace loom::memory {
class Memory;
}
namespace loom::xex {
struct XexModule;
}
namespace loom::content {
class ContentService;
}
namespace loom::online {
class OnlineService;
}
namespace loom::profile {
class ProfileStore;
}
namespace loom::system {
class SavesInFlight;
class ServiceWorker;
}  // namespace loom::system

namespace loom::kernel {

// The runtime's console services of the running title, for the system calls that game code
// makes without a reference. Not owned: the runtime (or a test) owns them and keeps them alive
// while they are installed.
struct TitleServices {
  system::ServiceWorker* service_worker = nullptr;
  profile::ProfileStore* profile_store = nullptr;
  content::ContentService* content = nullptr;
  system::SavesInFlight* saves_in_flight = nullptr;
  online::OnlineService* online = nullptr;
};

class NotifyListener;

// The console state of one running title: its id, the function table threads and callbacks
// resolve through, the guest memory thunks receive, the exit table. The runtime owns one; the
// current-instance pointer is how code without a reference (the C run time's atexit, console
// calls made by game code) finds it, and tests install their own.
class KernelState {
 public:
  explicit KernelState(memory::Memory* memory = nullptr);
  ~KernelState();
  KernelState(const KernelState&) = delete;
  KernelState& operator=(const KernelState&) = delete;

  static KernelState* current() { return current_.load(std::memory_order_acquire); }
  // Installs this instance as the current one (a destroyed instance uninstalls itself).
  void MakeCurrent() { current_.store(this, std::memory_order_release); }

  memory::Memory* memory() const { return memory_; }
  // The host address of guest address 0, or null without guest memory.
  uint8_t* memory_base() const;
  // The title's own module once it is loaded (what GetModuleHandle(nullptr) names), else null.
  const xex::XexModule* module() const { return module_.load(std::memory_order_acquire); }
  void set_module(const xex::XexModule* module) {
    module_.store(module, std::memory_order_release);
  }
  cpu::FunctionTable& function_table() { return function_table_; }
  const cpu::FunctionTable& function_table() const { return function_table_; }
  kernel::crt::AtExitTable& atexit_table() { return atexit_table_; }

  // Set up before the title's threads run; read from any thread afterwards.
  const TitleServices& services() const { return services_; }
  void set_services(const TitleServices& services) { services_ = services; }

  uint32_t title_id() const { return title_id_.load(std::memory_order_relaxed); }
  void set_title_id(uint32_t id) { title_id_.store(id, std::memory_order_relaxed); }

  // Marks the title ended and signals title_terminated_event() (manual reset), so runtime
  // services waiting on it can stop. It never waits for game threads, which may be blocked
  // for ever in their frame hand-shakes: the host ends the process right after this call.
  void TerminateTitle();
  // Queues the notification with every listener of this title that hears its area; from any
  // thread.
  void BroadcastNotification(uint32_t id, uint32_t param);
  // A listener's own registration (its constructor and destructor).
  void AddNotifyListener(NotifyListener* listener);
  // Unregisters the listener from the kernel state it was made with, if that still exists.
  static void RemoveNotifyListener(NotifyListener* listener);

  bool is_title_terminated() const { return terminated_.load(std::memory_order_acquire); }
  XEvent& title_terminated_event() { return *terminated_event_; }

 private:
  static std::atomic<KernelState*> current_;

  memory::Memory* const memory_;
  cpu::FunctionTable function_table_;
  kernel::crt::AtExitTable atexit_table_;
  TitleServices services_;
  std::atomic<uint32_t> title_id_{0};
  std::atomic<const xex::XexModule*> module_{nullptr};
  std::atomic<bool> terminated_{false};
  object_ref<XEvent> terminated_event_;
  std::mutex listeners_lock_;
  std::vector<NotifyListener*> listeners_;
};

}  // namespace loom::kernel
