#include "runtime/ui/x11_errors.h"

namespace loom::ui {

void InstallX11ErrorHandlers() {}

void SetDisplayLostHandler(std::function<void()> handler) { (void)handler; }

}  // namespace loom::ui
