/*
 * Answers Win32-style system calls by passing them to the runtime's threads, events and waits, and
 * gives failures in each call's own form, such as false, null, -1 or kWaitFailed. The helpers at
 * the top hold the conversions that both CreateThread forms and both wait calls share. Guest
 * threads and the module handle depend on KernelState::current() and come back empty without one.
 * The language is taken from the configuration first and the environment second, and physical
 * memory comes from the host's aligned allocator.
 */
#include "runtime/kernel/system_api.h"

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>

#include "runtime/cvar/runtime_flags.h"
#include "runtime/kernel/host_memory.h"
#include "runtime/kernel/kernel_state.h"
#include "runtime/kernel/performance_counter.h"
#include "runtime/logging/logging.h"
#include "runtime/xex/xex_module.h"

namespace loom::kernel {
namespace {

kernel::XThread::CreateParams SystemApiThreadParams(uint32_t stack_size, uint32_t creation_flags) {
  kernel::XThread::CreateParams params;
  params.stack_size = stack_size;
  params.suspended = (creation_flags & kCreateSuspended) != 0;
  return params;
}

// Folds every failed status into kWaitFailed; the others pass through unchanged as the wait's
// answer.
uint32_t SystemApiWaitResult(Status status) { return Failed(status) ? kWaitFailed : status; }

uint32_t SystemApiWait(std::span<kernel::XObject* const> objects, kernel::WaitType type,
                       uint32_t timeout_ms) {
  // Milliseconds become the console's relative 100-nanosecond time-out.
  const int64_t ticks = -static_cast<int64_t>(timeout_ms) * 10000;
  // A negative count means a time from now: 16 ms becomes -160000. Widening before the
  // multiplication keeps long time-outs from overflowing 32 bits. For kInfinite the count is
  // ignored and a null pointer asks for a wait without end.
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
  // A guest start address needs a kernel state to run in, so without a current one the handle is
  // empty; the host-entry form above has no such need.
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
    // All ones marks failure, since 0 is a valid previous suspend count.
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

uint32_t GetTickCount() {
  // On the fixed step the ticks must follow the presented frames like the performance counter
  // does. Dividing by the counts in a millisecond (1,000,000 at a frequency of 1,000,000,000)
  // gives milliseconds. Both paths cut the result to 32 bits, so it wraps after about 49.7 days
  // and callers should compare ticks by unsigned difference.
  if (kernel::FixedFrameStep()) {
    return static_cast<uint32_t>(kernel::QueryPerformanceCounter() /
                                 (kernel::QueryPerformanceFrequency() / 1000));
  }
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

ModuleHandle GetModuleHandle(const char* name) {
  const KernelState* state = KernelState::current();
  // Only the title's own module can be asked for, by a null name; any other name gives null.
  if (name != nullptr || state == nullptr) {
    return nullptr;
  }
  return state->module();
}

bool XGetModuleSection(ModuleHandle module, const char* name, uint32_t* address, uint32_t* size) {
  *address = 0;
  *size = 0;
  // Both results are already 0 here, so a missing module, name or section leaves an empty range.
  // The two output pointers themselves must not be null.
  const xex::Section* section =
      module != nullptr && name != nullptr ? module->FindSection(name) : nullptr;
  if (section == nullptr) {
    return false;
  }
  *address = section->address;
  *size = section->size;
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
  // The span covers the local parameter as an array of one, which lives until the wait returns.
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

// Gives the language for a full English name or a locale, ignoring case, and 0 when neither fits.
// "German", "de" and "de_DE.UTF-8" all give kLanguageGerman; "deutsch" gives 0, because its third
// character is not one that may follow a language code.
uint32_t LanguageFromText(std::string_view text) {
  std::string lower;
  for (char c : text)
    lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  struct Name {
    std::string_view word;
    std::string_view locale;
    uint32_t language;
  };
  static constexpr Name kNames[] = {{"english", "en", kLanguageEnglish},
                                    {"german", "de", kLanguageGerman},
                                    {"french", "fr", kLanguageFrench},
                                    {"spanish", "es", kLanguageSpanish},
                                    {"italian", "it", kLanguageItalian}};
  for (const Name& name : kNames) {
    if (lower == name.word) return name.language;
    // A locale: the language code, then the end or a territory, code set or modifier.
    if (lower.size() >= 2 && lower.compare(0, 2, name.locale) == 0 &&
        (lower.size() == 2 || lower[2] == '_' || lower[2] == '.' || lower[2] == '@')) {
      return name.language;
    }
  }
  return 0;
}

// Picks the language in order: a recognised setting, then English with a warning for an
// unrecognised one, then the environment for an empty setting or "auto". An unrecognised setting
// does not fall through to the environment.
uint32_t XGetLanguage() {
  const std::string setting = cvar::flags::Language();
  if (const uint32_t chosen = LanguageFromText(setting); chosen != 0) return chosen;
  if (!setting.empty() && setting != "auto") {
    // A typing slip in the configuration must not leave the player guessing why the game is
    // in English.
    // Once for each value, so a steady setting does not fill the log.
    static std::mutex lock;
    static std::string warned;
    // Guards the remembered value, as this may be called from several threads. A changed bad value
    // is logged again, since only the last one is kept.
    std::lock_guard guard(lock);
    if (warned != setting) {
      warned = setting;
      LOOM_LOG_WARN("core",
                    "language \"{}\" is not one of auto, english, german, french, spanish or "
                    "italian; the game runs in English",
                    setting);
    }
    return kLanguageEnglish;
  }
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0') continue;
    // The first variable set decides, as for the C library's own choice.
    const uint32_t language = LanguageFromText(value);
    // A set but unsupported locale ends the search: LC_ALL=C gives English even when LANG is
    // de_DE.
    return language != 0 ? language : kLanguageEnglish;
  }
  return kLanguageEnglish;
}

void* XPhysicalAlloc(size_t size, uintptr_t, uintptr_t alignment, uint32_t) {
  constexpr size_t kPage = 4096;
  size_t align = kPage;
  // A smaller alignment, or one that is not a power of two, falls back to a page: 16 and 12288
  // both become 4096, while 65536 is kept.
  if (alignment > kPage && (alignment & (alignment - 1)) == 0) align = alignment;
  // The upper bound keeps the rounding below from wrapping round to a small block.
  if (size == 0 || size > SIZE_MAX - align) return nullptr;
  // HostAlignedAlloc wants a multiple of the alignment: 5000 bytes become 8192 at page alignment
  // and 65536 at an alignment of 65536.
  const size_t rounded = (size + align - 1) / align * align;
  return HostAlignedAlloc(rounded, align);
}

void XPhysicalFree(void* address) { HostAlignedFree(address); }

}  // namespace loom::kernel
