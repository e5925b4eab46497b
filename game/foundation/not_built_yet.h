// game/foundation/not_built_yet.h: the one mark of a game service whose subsystem is not written
// yet. Such a service keeps its subsystem's name and signature, says so once, and then does the
// least its callers rely on (a neutral result, the state left as it is), so the game around it
// runs.
#pragma once

#include <string_view>

namespace game {

// Logs a warning in the "game" category the first time a pair is named; later calls for the
// same pair say nothing. Any thread.
void NotBuiltYet(std::string_view subsystem, std::string_view service);

}  // namespace game
