#include "runtime/kernel/system_api.h"

#include "runtime/kernel/kernel_state.h"

namespace loom::kernel {
namespace {

kernel::XThread::CreateParams SystemApiThreadParams(uint32_t stack_size, uint32_t creation_flags) {
  kernel::XThread::CreateParams params;
  params.stack_size = stack_size;
  params.suspended = (creation_flags & kCreateSuspended) != 0;
  return params;
}

uint32_t SystemApiWaitResult(Status status) { return Failed(status) ? kWaitFailed : status; }

uint32_t SystemApiWait(std::span<kernel::XObject* const> objects, kernel::WaitType type,
                       uint32_t timeout_ms) {
  // Milliseconds become the console's relative 100-nanosecond time-out.
  const int64_t ticks = -static_cast<int64_t>(timeout_ms) * 10000;
  return SystemApiWaitResult(
      kernel::WaitMultiple(objects, type, timeout_ms == kInfinite ? nullptr : &ticks));
}

}  // namespace

kernel::object_ref<kernel::XThread> CreateThread(uint32_t stack_size,
                                                 kernel::XThread::HostEntry entry,
                                                 uint32_t creation_flags) {
  return kernel::XThread::Create(std::move(entry),
                                 SystemApiThreadParams(stack_size, creation_flags));
}

kernel::object_ref<kernel::XThread> CreateThread(uint32_t stack_size, uint32_t start_address,
                                                 uint32_t parameter, uint32_t creation_flags) {
  kernel::KernelState* kernel = kernel::KernelState::current();
  if (!kernel) {
    return {};
  }
  return kernel::XThread::CreateGuest(*kernel, start_address, parameter,
                                      SystemApiThreadParams(stack_size, creation_flags));
}

int32_t XSetThreadProcessor(kernel::XThread* thread, uint32_t processor) {
  return thread ? thread->SetProcessor(processor) : -1;
}

bool SetThreadPriority(kernel::XThread* thread, int32_t priority) {
  return thread && thread->SetPriority(priority);
}

uint32_t ResumeThread(kernel::XThread* thread) {
  uint32_t previous = 0;
  if (!thread || Failed(thread->Resume(&previous))) {
    return 0xFFFFFFFFu;
  }
  return previous;
}

bool GetExitCodeThread(kernel::XThread* thread, uint32_t* exit_code) {
  if (!thread || !exit_code) {
    return false;
  }
  *exit_code = thread->exit_code();
  return true;
}

uint32_t GetCurrentThreadId() { return kernel::XThread::GetCurrentThreadId(); }

kernel::object_ref<kernel::XEvent> CreateEvent(bool manual_reset, bool initial_state) {
  return kernel::XEvent::Create(manual_reset, initial_state);
}

bool SetEvent(kernel::XEvent* event) {
  if (!event) {
    return false;
  }
  event->Set();
  return true;
}

bool ResetEvent(kernel::XEvent* event) {
  if (!event) {
    return false;
  }
  event->Reset();
  return true;
}

uint32_t WaitForSingleObject(kernel::XObject* object, uint32_t timeout_ms) {
  return SystemApiWait(std::span<kernel::XObject* const>(&object, 1), kernel::WaitType::kAny,
                       timeout_ms);
}

uint32_t WaitForMultipleObjects(uint32_t count, kernel::XObject* const* objects, bool wait_all,
                                uint32_t timeout_ms) {
  if (!objects) {
    return kWaitFailed;
  }
  return SystemApiWait(std::span<kernel::XObject* const>(objects, count),
                       wait_all ? kernel::WaitType::kAll : kernel::WaitType::kAny, timeout_ms);
}

}  // namespace loom::kernel
