// game/script/options_rows.h: the two points where the port's options-page rows meet element
// creation and the selection read. They change the page's spinners and the port's page state
// (game/port/options_menu.h), never a binding's result.
#pragma once

#include <cstdint>

struct lua_State;

namespace game {

class UIElement;

// After Buttons.AddButton has loaded `element`; the element table is on top of the stack. On the
// options pages the anchor spinner gets the port's rows below it (created right after it, so they
// take the next ids); the calibration spinner is set to the saved timing offset.
void OnElementCreated(UIElement& element, uint32_t type, lua_State* state);
// Before Buttons.GetSelection reads a menu's selection: reading the calibration spinner saves the
// offset it shows.
void OnSelectionRead(const UIElement& element);

}  // namespace game
