#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "runtime/logging/logging.h"
#include "runtime/ui/ui_log.h"
#include "runtime/ui/x11_errors.h"

namespace loom::ui {
namespace {

// Xlib's error event as its ABI lays it out (X11/Xlib.h, unchanged since X11R1); the header itself
// is not included, as its macros (Status, None, Bool) would clash with the names of the files
// built beside this one.
struct Display;
struct XErrorEvent {
  int type;
  Display* display;
  unsigned long resourceid;
  unsigned long serial;
  unsigned char error_code;
  unsigned char request_code;
  unsigned char minor_code;
};

using ErrorHandler = int (*)(Display*, XErrorEvent*);
using IOErrorHandler = int (*)(Display*);
using SetErrorHandlerFn = ErrorHandler (*)(ErrorHandler);
using SetIOErrorHandlerFn = IOErrorHandler (*)(IOErrorHandler);
using GetErrorTextFn = int (*)(Display*, int, char*, int);

// Error replies after this many are counted, not logged: a driver that fails every frame must not
// fill the log.
constexpr int kLoggedErrors = 50;

GetErrorTextFn g_getErrorText = nullptr;
std::atomic<int> g_errors{0};
std::mutex g_lostMutex;
std::function<void()> g_displayLost;
std::atomic<bool> g_lost{false};

int OnXError(Display* display, XErrorEvent* event) {
  const int count = g_errors.fetch_add(1, std::memory_order_relaxed) + 1;
  if (count > kLoggedErrors) return 0;
  char text[160] = "";
  if (g_getErrorText != nullptr) {
    g_getErrorText(display, event->error_code, text, static_cast<int>(sizeof(text)));
  }
  UiLogger().error(
      "X error {} ({}) in request {}.{} (resource 0x{:X}); the call failed and the "
      "game goes on{}",
      text, static_cast<int>(event->error_code), static_cast<int>(event->request_code),
      static_cast<int>(event->minor_code), event->resourceid,
      count == kLoggedErrors ? "; further X errors are not logged" : "");
  return 0;
}

// Xlib ends the process when this returns, so it does not: the display-lost handler ends it
// through the application's shutdown, or it ends here.
int OnXIOError(Display* /*display*/) {
  if (g_lost.exchange(true)) {
    // A second thread that found the connection gone waits for the first to end the process.
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  UiLogger().error("The connection to the X display was lost; the game ends");
  std::function<void()> lost;
  {
    std::lock_guard lock(g_lostMutex);
    lost = g_displayLost;
  }
  if (lost) lost();
  logging::FlushLogging();
  std::_Exit(1);
}

}  // namespace

void InstallX11ErrorHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The library SDL's X11 video loads; kept for the rest of the process.
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (xlib == nullptr) return;
    auto setError = reinterpret_cast<SetErrorHandlerFn>(dlsym(xlib, "XSetErrorHandler"));
    auto setIOError = reinterpret_cast<SetIOErrorHandlerFn>(dlsym(xlib, "XSetIOErrorHandler"));
    g_getErrorText = reinterpret_cast<GetErrorTextFn>(dlsym(xlib, "XGetErrorText"));
    if (setError != nullptr) setError(&OnXError);
    if (setIOError != nullptr) setIOError(&OnXIOError);
  });
}

void SetDisplayLostHandler(std::function<void()> handler) {
  std::lock_guard lock(g_lostMutex);
  g_displayLost = std::move(handler);
}

}  // namespace loom::ui
