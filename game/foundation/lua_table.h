// game/foundation/lua_table.h: reading fields of the table on top of the script stack. A
// missing key, a value of the wrong type, or a top that is not a table reads as empty text,
// 0 or 0.0; the stack is left as it was.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct lua_State;

namespace game {

std::string GetTableString(lua_State* state, std::string_view key);
// A number converted as the console converts floats to integers: truncated, saturated at the
// ends of the 32-bit range, NaN as 0x80000000.
int32_t GetTableInt(lua_State* state, std::string_view key);
float GetTableFloat(lua_State* state, std::string_view key);

}  // namespace game
