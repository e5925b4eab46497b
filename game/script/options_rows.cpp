#include "game/script/options_rows.h"

namespace game {

void OnElementCreated(UIElement& /*element*/, uint32_t /*type*/, lua_State* /*state*/) {}

void OnSelectionRead(const UIElement& /*element*/) {}

}  // namespace game
