/*
 * Loads a menu text's corner colours and render state from a named sub-table of a script table,
 * then pops that sub-table again.
 */
#include "game/ui/text_style.h"

#include <lua.hpp>
#include <string>

#include "game/foundation/lua_table.h"
#include "game/ui/ui_element.h"

namespace game {

bool LoadTextStyleFromTable(TextStyle& style, lua_State* state, std::string_view key) {
  if (GetTableFieldType(state, key) != kLuaFieldTable) return false;
  lua_pushlstring(state, key.data(), key.size());
  lua_rawget(state, -2);
  if (GetTableFieldType(state, "colour") == kLuaFieldString) {
    ParseQuadColours(style.vertexColours, GetTableString(state, "colour"));
  }
  // A style without its own render_state table gets flags 0.
  ReadRenderStateFromTable(style.renderState, state);
  lua_pop(state, 1);
  return true;
}

}  // namespace game
