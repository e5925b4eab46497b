// game/ui/text_style.h: the render state and corner colours of one state of a menu text.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "game/ui/ui_quad.h"

struct lua_State;

namespace game {

struct TextStyle {
  UIRenderState renderState{};
  std::array<uint32_t, 4> vertexColours{kUIDefaultColour};
};
static_assert(sizeof(TextStyle) == 32);

// Reads t[key] of the table on top of the stack (`colour`, `render_state`); false, changing
// nothing, when it is not a table.
bool LoadTextStyleFromTable(TextStyle& style, lua_State* state, std::string_view key);

}  // namespace game
