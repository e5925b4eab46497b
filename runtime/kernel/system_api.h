// The console system library's thread and event calls as the game's code makes them, with
// their results: handles are counted references (null for none, CloseHandle drops one), time-
// outs are milliseconds with kInfinite, waits answer kWaitObject0 / kWaitTimeout / kWaitFailed.
#pragma once

#include <cstdint>

#include "runtime/kernel/xevent.h"
#include "runtime/kernel/xthread.h"

namespace loom::kernel {

constexpr uint32_t kInfinite = 0xFFFFFFFFu;
constexpr uint32_t kWaitObject0 = 0x00000000u;
constexpr uint32_t kWaitTimeout = 0x00000102u;
constexpr uint32_t kWaitFailed = 0xFFFFFFFFu;
constexpr uint32_t kCreateSuspended = 0x00000004u;
constexpr uint32_t kStillActive = kernel::XThread::kStillActive;

// A host entry. Null when the thread cannot be made.
kernel::object_ref<kernel::XThread> CreateThread(uint32_t stack_size,
                                                 kernel::XThread::HostEntry entry,
                                                 uint32_t creation_flags);
// A game function by console address, resolved through the current kernel state's function
// table; the function receives parameter in r3. Null without a kernel state or a function there.
kernel::object_ref<kernel::XThread> CreateThread(uint32_t stack_size, uint32_t start_address,
                                                 uint32_t parameter, uint32_t creation_flags);

// The previous hint, or -1 for no thread or a hardware thread above 5.
int32_t XSetThreadProcessor(kernel::XThread* thread, uint32_t processor);
bool SetThreadPriority(kernel::XThread* thread, int32_t priority);
// The suspend count before the call, or 0xFFFFFFFF on failure.
uint32_t ResumeThread(kernel::XThread* thread);
// kStillActive while the thread runs (or has not started).
bool GetExitCodeThread(kernel::XThread* thread, uint32_t* exit_code);
uint32_t GetCurrentThreadId();

kernel::object_ref<kernel::XEvent> CreateEvent(bool manual_reset, bool initial_state);
bool SetEvent(kernel::XEvent* event);
bool ResetEvent(kernel::XEvent* event);

uint32_t WaitForSingleObject(kernel::XObject* object, uint32_t timeout_ms);
uint32_t WaitForMultipleObjects(uint32_t count, kernel::XObject* const* objects, bool wait_all,
                                uint32_t timeout_ms);

template <typename T>
bool CloseHandle(kernel::object_ref<T>& handle) {
  if (!handle) {
    return false;
  }
  handle.reset();
  return true;
}

}  // namespace loom::kernel
