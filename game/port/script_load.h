// game/port/script_load.h: the port's reset at every script the loader is asked for by name.
#pragma once

#include <string_view>

namespace game {

// Forgets what the port kept of the elements and pointer of the screen the script replaces; a
// popup's script keeps the page under it.
void ResetUiScriptState(std::string_view scriptName);

}  // namespace game
