/*
 * Clears the port's mouse state, then its options-menu state for the named script.
 */
#include "game/port/script_load.h"

#include "game/port/menu_mouse_hooks.h"
#include "game/port/options_menu.h"

namespace game {

void ResetUiScriptState(std::string_view scriptName) {
  MenuMouseResetHook();
  ResetOptionsMenuForScript(scriptName);
}

}  // namespace game
