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
// Numbers truncated toward zero to 64 bits (saturating, NaN as the smallest value), then their
// low bits: -1 reads as 65535 and 4294967295, 4294967296 as 0.
uint16_t GetTableU16(lua_State* state, std::string_view key);
uint32_t GetTableU32(lua_State* state, std::string_view key);
// 1 for anything but nil and false (a missing key is 0).
uint8_t GetTableBool(lua_State* state, std::string_view key);
// The Lua type of t[key] (LUA_TNIL when missing), read through an __index metamethod: loaders
// use it to tell a missing field from a present one. 0 when the top is not a table.
int32_t GetTableFieldType(lua_State* state, std::string_view key);

// t[key] = value, raw, for the table on top; nothing when the top is not a table.
void SetTableInt(lua_State* state, std::string_view key, int32_t value);
void SetTableUInt(lua_State* state, std::string_view key, uint32_t value);
void SetTableFloat(lua_State* state, std::string_view key, float value);
void SetTableBool(lua_State* state, std::string_view key, uint8_t value);

// The text id of a string key: UIText[key] converted as GetTableInt (a key UIText lacks is 0,
// the first line), or -1 before the string table has made UIText.

// Lua type numbers GetTableFieldType returns.
constexpr int kLuaFieldNil = 0;
constexpr int kLuaFieldBoolean = 1;
constexpr int kLuaFieldNumber = 3;
constexpr int kLuaFieldString = 4;
constexpr int kLuaFieldTable = 5;

int32_t GetUITextId(lua_State* state, std::string_view key);

}  // namespace game
