#include "runtime/kernel/system_api.h"

#include "runtime/kernel/kernel_state.h"

namespace loom::kernel {
namespace {

system::XThread::CreateParams SystemApiThreadParams(uint32_t stack_size, uint32_t creation_flags) {
  system::XThread::CreateParams params;
  params.stack_size = stack_size;
  params.suspended = (creation_flags & kCreateSuspended) != 0;
  return params;
}

uint32_t SystemApiWaitResult(Status status) { return Failed(status) ? kWaitFailed : status; }

uint32_t SystemApiWait(std::span<system::XObject* const> objects, system::WaitType type,
                       uint32_t timeout_ms) {
  // Milliseconds become the console's relative 100-nanosecond time-out.
  const int64_t ticks = -static_cast<int64_t>(timeout_ms) * 10000;
  return SystemApiWaitResult(
      system::WaitMultiple(objects, type, timeout_ms == kInfinite ? nullptr : &ticks));
}

}  // namespace

system::object_ref<system::XThread> CreateThread(uint32_t stack_size,
                                                 system::XThread::HostEntry entry,
                                                 uint32_t creation_flags) {
  return system::XThread::Create(std::move(entry),
                                 SystemApiThreadParams(stack_size, creation_flags));
}

system::object_ref<system::XThread> CreateThread(uint32_t stack_size, uint32_t start_address,
                                                 uint32_t parameter, uint32_t creation_flags) {
  system::KernelState* kernel = system::KernelState::current();
  if (!kernel) {
    return {};
  }
  return system::XThread::CreateGuest(*kernel, start_address, parameter,
                                      SystemApiThreadParams(stack_size, creation_flags));
}

int32_t XSetThreadProcessor(system::XThread* thread, uint32_t processor) {
  return thread ? thread->SetProcessor(processor) : -1;
}

bool SetThreadPriority(system::XThread* thread, int32_t priority) {
  return thread && thread->SetPriority(priority);
}

uint32_t ResumeThread(system::XThread* thread) {
  uint32_t previous = 0;
  if (!thread || Failed(thread->Resume(&previous))) {
    return 0xFFFFFFFFu;
  }
  return previous;
}

bool GetExitCodeThread(system::XThread* thread, uint32_t* exit_code) {
  if (!thread || !exit_code) {
    return false;
  }
  *exit_code = thread->exit_code();
  return true;
}

uint32_t GetCurrentThreadId() { return system::XThread::GetCurrentThreadId(); }

system::object_ref<system::XEvent> CreateEvent(bool manual_reset, bool initial_state) {
  return system::XEvent::Create(manual_reset, initial_state);
}

bool SetEvent(system::XEvent* event) {
  if (!event) {
    return false;
  }
  event->Set();
  return true;
}

bool ResetEvent(system::XEvent* event) {
  if (!event) {
    return false;
  }
  event->Reset();
  return true;
}

uint32_t WaitForSingleObject(system::XObject* object, uint32_t timeout_ms) {
  return SystemApiWait(std::span<system::XObject* const>(&object, 1), system::WaitType::kAny,
                       timeout_ms);
}

uint32_t WaitForMultipleObjects(uint32_t count, system::XObject* const* objects, bool wait_all,
                                uint32_t timeout_ms) {
  if (!objects) {
    return kWaitFailed;
  }
  return SystemApiWait(std::span<system::XObject* const>(objects, count),
                       wait_all ? system::WaitType::kAll : system::WaitType::kAny, timeout_ms);
}

}  // namespace loom::kernel
