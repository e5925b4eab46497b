// game/foundation/not_built_yet.h: the one body of a service whose owner subsystem is not built
// yet. The service is declared in its owner's folder with its own name and signature; its body
// calls NotBuiltYet and then does the least its callers rely on. ARCHITECTURE.md lists such
// services; the work that builds the owner replaces the body.
#pragma once

#include <string_view>

namespace game {

// Logs, at warning level in the "game" category, that `service` of `subsystem` is not built
// yet: once per pair for the whole run, from any thread.
void NotBuiltYet(std::string_view subsystem, std::string_view service);

}  // namespace game
