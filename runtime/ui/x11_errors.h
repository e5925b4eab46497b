// runtime/ui/x11_errors.h: what becomes of errors on the X display. Xlib's own handlers end the
// process on the spot (an error reply with status 1, before anything is logged or saved; a lost
// connection at once, with the stores still open). The handlers installed here log an error reply
// and let the program go on (the call that caused it fails as it would), and hand a lost
// connection to the application's display-lost handler, which ends the process through its normal
// shutdown. Installed before SDL's video starts, so SDL's own safety net passes errors on to them.
// Nothing is installed where Xlib is not in the process (no X11); on Windows both calls do nothing.
#pragma once

#include <functional>

namespace loom::ui {

// Once per process; later calls do nothing.
void InstallX11ErrorHandlers();

// What a lost X connection runs, on whichever thread found it; it must end the process (Xlib
// cannot go on). Without one, or should it return, the process ends with status 1 after the line
// saying the display was lost. An empty handler removes the one set.
void SetDisplayLostHandler(std::function<void()> handler);

}  // namespace loom::ui
