// Console threads: host threads that run a host callable or a game function found by console
// address, start suspended or at once, carry a name, a hardware-thread hint and a priority, and
// signal (as a waitable object) when their entry returns.
//
// Host threads are detached when they start and never joined: a game thread may wait for ever
// in its frame hand-shake, and closing the process must not wait for it. A running thread keeps
// its own reference, so releasing the last handle early is safe.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "runtime/kernel/host_thread.h"
#include "runtime/kernel/xobject.h"

namespace loom::kernel {

class KernelState;

class XThread final : public XObject {
 public:
  // The exit code of a thread that has not ended (also one that has not started).
  static constexpr uint32_t kStillActive = 259;
  // The console's highest hardware thread.
  static constexpr uint32_t kMaxProcessor = 5;

  using HostEntry = std::function<uint32_t()>;

  struct CreateParams {
    std::string name;
    // Kept for the record; host code needs more stack than the console's sizes allow (and
    // far more under sanitizers), so host threads get the host's default.
    uint32_t stack_size = 0;
    bool suspended = false;
    int32_t processor = -1;  // console hardware thread 0..5, or -1 for none
    int32_t priority = 0;
  };

  // Null (logged) only when the host cannot start a thread that is to run at once.
  static object_ref<XThread> Create(HostEntry entry, CreateParams params);
  // A game function by console address: the thunk from kernel's function table runs with r3 =
  // start_context and the kernel's guest memory base; its r3 at return is the exit code. Null
  // (logged) when no function is registered there.
  static object_ref<XThread> CreateGuest(KernelState& kernel, uint32_t entry_address,
                                         uint32_t start_context, CreateParams params);

  // Lowers the suspend count; the thread starts when it reaches 0. previous_suspend_count (may
  // be null) receives the count before the call; resuming a running thread changes nothing.
  Status Resume(uint32_t* previous_suspend_count = nullptr);

  // kStillActive until the entry has returned, then what it returned.
  uint32_t exit_code() const { return exit_code_.load(std::memory_order_acquire); }
  uint32_t thread_id() const { return thread_id_; }
  const std::string& name() const { return name_; }

  // The console's hint: returns the previous hint (0 when there was none), or -1 for a hardware
  // thread above kMaxProcessor, which is refused. The host pin (host::ProcessorForHint) is
  // applied at once while the thread runs, or when it starts; a refusal by the host is ignored.
  int32_t SetProcessor(uint32_t processor);
  int32_t processor() const;
  // Best effort: recorded, and passed to the host scheduler while the thread runs.
  bool SetPriority(int32_t priority);
  int32_t priority() const;

  // The console thread running the caller, or null on a thread the kernel did not create.
  static XThread* GetCurrentThread();
  // A non-zero id, unique in the process, for any thread that asks.
  static uint32_t GetCurrentThreadId();

 private:
  XThread(HostEntry entry, CreateParams params);
  bool StartLocked();
  void Run();
  void ApplyHostSettingsLocked();

  const HostEntry entry_;
  const std::string name_;
  const uint32_t thread_id_;
  std::atomic<uint32_t> exit_code_{kStillActive};

  mutable std::mutex lock_;  // guards what follows
  uint32_t suspend_count_ = 0;
  bool started_ = false;
  bool running_ = false;
  host::ThreadHandle host_;
  int32_t processor_ = -1;
  int32_t priority_ = 0;
};

}  // namespace loom::kernel
