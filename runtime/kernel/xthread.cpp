/*
 * Runs console threads on detached host threads. Create, or the Resume that brings the suspend
 * count to 0, calls StartLocked, which launches Run; Run applies the recorded processor and
 * priority, calls the entry, stores its result and signals waiters. lock_ guards the suspend count
 * and host settings, so a hint given before the start is only recorded, while one given during the
 * run also reaches the host.
 */
#include "runtime/kernel/xthread.h"

#include <system_error>
#include <thread>

#include "runtime/kernel/kernel_state.h"
#include "runtime/logging/logging.h"

namespace loom::kernel {
namespace {

thread_local XThread* t_currentThread = nullptr;
thread_local uint32_t t_currentThreadId = 0;

// Ids start at 1, which leaves 0 in t_currentThreadId to mean that none has been given yet.
uint32_t NextConsoleThreadId() {
  static std::atomic<uint32_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

XThread::XThread(HostEntry entry, CreateParams params)
    : XObject(Type::kThread),
      entry_(std::move(entry)),
      name_(std::move(params.name)),
      thread_id_(NextConsoleThreadId()),
      suspend_count_(params.suspended ? 1 : 0),
      processor_(params.processor >= 0 && static_cast<uint32_t>(params.processor) <= kMaxProcessor
                     ? params.processor
                     : -1),
      priority_(params.priority) {}

object_ref<XThread> XThread::Create(HostEntry entry, CreateParams params) {
  object_ref<XThread> thread(new XThread(std::move(entry), std::move(params)));
  // Declared after the handle, so on failure the mutex is unlocked before the handle drops the
  // last reference and destroys it.
  std::lock_guard<std::mutex> guard(thread->lock_);
  if (thread->suspend_count_ == 0 && !thread->StartLocked()) {
    return {};
  }
  return thread;
}

object_ref<XThread> XThread::CreateGuest(KernelState& kernel, uint32_t entry_address,
                                         uint32_t start_context, CreateParams params) {
  cpu::PPCFunc* const function = kernel.function_table().Find(entry_address);
  if (!function) {
    LOOM_LOG_ERROR("kernel", "Thread \"{}\" not created: no entry at {:08X}", params.name,
                   entry_address);
    return {};
  }
  uint8_t* const base = kernel.memory_base();
  // The callable captures the looked-up function and memory base, not the kernel object; the exit
  // code is the low 32 bits of r3.
  return Create(
      [function, base, start_context] {
        cpu::PPCContext ctx;
        ctx.r3 = start_context;
        function(ctx, base);
        return static_cast<uint32_t>(ctx.r3);
      },
      std::move(params));
}

bool XThread::StartLocked() {
  started_ = true;
  Retain();  // the running thread's own reference, dropped when it ends
  try {
    std::thread(&XThread::Run, this).detach();
  } catch (const std::system_error& e) {
    started_ = false;
    // Takes back the reference meant for the thread. The caller must hold its own, or this would
    // destroy the object while lock_ is held.
    Release();
    LOOM_LOG_ERROR("kernel", "Thread \"{}\" could not start: {}", name_, e.what());
    return false;
  }
  return true;
}

Status XThread::Resume(uint32_t* previous_suspend_count) {
  std::lock_guard<std::mutex> guard(lock_);
  if (previous_suspend_count) {
    *previous_suspend_count = suspend_count_;
  }
  if (suspend_count_ == 0) {
    return status::kSuccess;
  }
  // A count of 2 drops to 1 and nothing starts; a count of 1 drops to 0 and launches the thread.
  // If the launch fails, the count returns to 1 so a later Resume can try again.
  if (--suspend_count_ == 0 && !started_ && !StartLocked()) {
    suspend_count_ = 1;
    return status::kInsufficientResources;
  }
  return status::kSuccess;
}

void XThread::Run() {
  t_currentThread = this;
  t_currentThreadId = thread_id_;
  if (!name_.empty()) {
    host::SetCurrentThreadName(name_);
  }
  {
    // Waits here until the starter lets go of lock_. host_ is set before running_ becomes true,
    // because the setters use host_ whenever they see running_.
    std::lock_guard<std::mutex> guard(lock_);
    host_ = host::CurrentThreadHandle();
    running_ = true;
    ApplyHostSettingsLocked();
  }
  const uint32_t code = entry_();
  {
    // From here on nobody may touch the host thread: it is about to end.
    std::lock_guard<std::mutex> guard(lock_);
    running_ = false;
  }
  // Stored before signalling, so a waiter woken by this thread's end reads the real code and not
  // kStillActive.
  exit_code_.store(code, std::memory_order_release);
  {
    std::lock_guard<std::mutex> guard(DispatcherLock());
    SignalLocked();
  }
  t_currentThread = nullptr;
  // Must come last: this may be the final reference, and no member may be touched afterwards.
  Release();
}

void XThread::ApplyHostSettingsLocked() {
  if (processor_ >= 0) {
    host::PinThread(host_, host::ProcessorForHint(static_cast<uint32_t>(processor_),
                                                  host::AllowedProcessors()));
  }
  if (priority_ != 0) {
    host::SetThreadPriority(host_, priority_);
  }
}

int32_t XThread::SetProcessor(uint32_t processor) {
  if (processor > kMaxProcessor) {
    return -1;
  }
  std::lock_guard<std::mutex> guard(lock_);
  // No hint (-1) is reported as 0, since -1 means refusal: setting 3 and then 5 on a fresh thread
  // returns 0, then 3.
  const int32_t previous = processor_ < 0 ? 0 : processor_;
  processor_ = static_cast<int32_t>(processor);
  if (running_) {
    host::PinThread(host_, host::ProcessorForHint(processor, host::AllowedProcessors()));
  }
  return previous;
}

int32_t XThread::processor() const {
  std::lock_guard<std::mutex> guard(lock_);
  return processor_;
}

bool XThread::SetPriority(int32_t priority) {
  std::lock_guard<std::mutex> guard(lock_);
  priority_ = priority;
  if (running_) {
    host::SetThreadPriority(host_, priority);
  }
  return true;
}

int32_t XThread::priority() const {
  std::lock_guard<std::mutex> guard(lock_);
  return priority_;
}

XThread* XThread::GetCurrentThread() { return t_currentThread; }

uint32_t XThread::GetCurrentThreadId() {
  // Threads not started by Run draw an id on first request from the same counter, so it cannot
  // match an XThread's.
  if (t_currentThreadId == 0) {
    t_currentThreadId = NextConsoleThreadId();
  }
  return t_currentThreadId;
}

}  // namespace loom::kernel
