// game/script/options_rows.h: the two points where the port's options-page rows meet element
// creation and the selection read. Both are empty calls for now: the rows and the timing offset
// they would handle are filled in later, and nothing here may change a binding's result.
#pragma once

#include <cstdint>

struct lua_State;

namespace game {

class UIElement;

// After Buttons.AddButton has loaded `element`; the element table is on top of the stack.
void OnElementCreated(UIElement& element, uint32_t type, lua_State* state);
// Before Buttons.GetSelection reads a menu's selection.
void OnSelectionRead(const UIElement& element);

}  // namespace game
