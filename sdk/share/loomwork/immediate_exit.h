// sdk/share/loomwork: how the framework ends the process at once when the window closes. The
// game's threads are still running then and nothing may be torn down under them, so the process
// goes with `_Exit`: no destructor, no at-exit handler.
#pragma once

#include <functional>

namespace loom {

using ImmediateExit = std::function<void(int status)>;

// Ends the process with `status` through the installed exit; returns only when the installed
// one does (a test's).
void ExitImmediately(int status);

// Installs `exit` in place of `_Exit` (empty: `_Exit` again) and returns the one it replaces. A
// test installs one so that a window close ends the case, not the test binary with status 0.
ImmediateExit SetImmediateExit(ImmediateExit exit);

}  // namespace loom
