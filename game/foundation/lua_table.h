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
// The number truncated to 64 bits, its low 32 bits kept (-1 gives 0xFFFFFFFF).
uint32_t GetTableU32(lua_State* state, std::string_view key);
// nil and false give false, anything else true.
bool GetTableBool(lua_State* state, std::string_view key);

// Lua type numbers GetTableFieldType returns.
constexpr int kLuaFieldNil = 0;
constexpr int kLuaFieldBoolean = 1;
constexpr int kLuaFieldNumber = 3;
constexpr int kLuaFieldString = 4;
constexpr int kLuaFieldTable = 5;
int GetTableFieldType(lua_State* state, std::string_view key);
// t[key] = value for the table on top (raw set); nothing when the top is not a table.
void SetTableInt(lua_State* state, std::string_view key, int32_t value);
// The string id stored under `key` in the global UIText; 0 when absent.
int32_t GetUITextId(lua_State* state, std::string_view key);

}  // namespace game
