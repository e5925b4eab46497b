// The console system library's thread and event calls as the game's code makes them, with
// their results: handles are counted references (null for none, CloseHandle drops one), time-
// outs are milliseconds with kInfinite, waits answer kWaitObject0 / kWaitTimeout / kWaitFailed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/kernel/xevent.h"
#include "runtime/kernel/xthread.h"

namespace loom::xex {
struct XexModule;
}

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

// The console's language setting: 1 English, 3 German, 4 French, 5 Spanish, 6 Italian. From the
// `language` flag; `auto` (or a name not known) takes the host locale (LC_ALL, then
// LC_MESSAGES, then LANG), English when none names one of them.
constexpr uint32_t kLanguageEnglish = 1;
constexpr uint32_t kLanguageGerman = 3;
constexpr uint32_t kLanguageFrench = 4;
constexpr uint32_t kLanguageSpanish = 5;
constexpr uint32_t kLanguageItalian = 6;
uint32_t XGetLanguage();
// The language a flag value or locale text names (a locale "de_DE.UTF-8" names German); 0 for
// none.
uint32_t LanguageFromText(std::string_view text);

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

// The system tick count in milliseconds (the steady clock, or the performance counter on the
// fixed frame step; wraps after 49.7 days).
uint32_t GetTickCount();

// The title's module (name null: the one running), or null when none is loaded. A handle is
// only ever passed back to the calls below.
using ModuleHandle = const xex::XexModule*;
ModuleHandle GetModuleHandle(const char* name);
// The console address and size of the module's section `name`; false, and both 0, when the
// module has no such section.
bool XGetModuleSection(ModuleHandle module, const char* name, uint32_t* address, uint32_t* size);

uint32_t WaitForSingleObject(kernel::XObject* object, uint32_t timeout_ms);
uint32_t WaitForMultipleObjects(uint32_t count, kernel::XObject* const* objects, bool wait_all,
                                uint32_t timeout_ms);

// GPU-visible memory: page-aligned host memory here (the alignment is honoured when it is a
// larger power of two; the address limit and protection only matter to the console). Null when
// the memory cannot be had. XPhysicalFree takes what XPhysicalAlloc gave.
constexpr uint32_t kPageReadWrite = 0x04u;
constexpr uint32_t kPageWriteCombine = 0x400u;
constexpr uint32_t kMemLargePages = 0x20000000u;
void* XPhysicalAlloc(size_t size, uintptr_t max_address, uintptr_t alignment, uint32_t protect);
void XPhysicalFree(void* address);

template <typename T>
bool CloseHandle(kernel::object_ref<T>& handle) {
  if (!handle) {
    return false;
  }
  handle.reset();
  return true;
}

}  // namespace loom::kernel
