// sdk/share/loomwork: the process entry's work, shared by the Windows entry (wWinMain) and the
// POSIX `main`: flags from the UTF-8 arguments, early logging, the windowed application context
// on the calling thread (the UI thread for the whole run), the application from the title's
// factory, then initialise, run the UI loop, destroy.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace loom {

namespace ui {
class WindowedApp;
class WindowedAppContext;
}  // namespace ui

// Makes the title's application for the context.
using AppFactory = void (*)(std::unique_ptr<ui::WindowedApp>& app,
                            ui::WindowedAppContext& app_context);

// What the host platform sets up on the UI thread once the context exists, and takes down at the
// end (COM on Windows). Either may be empty.
struct PlatformHooks {
  std::function<bool()> initialise;
  std::function<void()> uninitialise;
};

// `arguments` are the command line's, program first, one UTF-8 text each (empty ones included).
// Returns the process exit status: 1 when the context or the platform cannot be initialised, no
// application results, or start-up fails (the application's OnInitialize returns false, or a
// LoomApp's launch finds no main thread); otherwise the UI loop's exit code.
int RunApp(const std::vector<std::string>& arguments, AppFactory factory,
           const PlatformHooks& platform = {});

}  // namespace loom
