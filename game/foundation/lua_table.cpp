/*
 * Reads and writes fields of the Lua table on top of the stack, converting between Lua values and
 * C++ types. Most readers go through PushTableField, which leaves exactly one value for them to
 * convert and pop; the setters go through SetTableField. GetTableFieldType does its own lookup,
 * since it alone honours metamethods. GetUITextId first puts a global table on top and then reads
 * it like the others.
 */
#include "game/foundation/lua_table.h"

#include <cstdint>
#include <lua.hpp>
#include <string>

#include "game/foundation/float_convert.h"

namespace game {
namespace {

// Pushes t[key] of the table on top, or nil when the top is not a table. Raw access: a
// metamethod of a script table could raise an error with nothing here to catch it.
void PushTableField(lua_State* state, std::string_view key) {
  if (!lua_istable(state, -1)) {
    // The nil stands in for the field, so callers can pop one value whatever the top was.
    lua_pushnil(state);
    return;
  }
  lua_pushlstring(state, key.data(), key.size());
  // The key sits above the table, hence -2; the call replaces the key with the value.
  lua_rawget(state, -2);
}

double TableNumber(lua_State* state, std::string_view key) {
  PushTableField(state, key);
  // lua_isnumber also accepts a string that converts to a number, so a field holding "12" reads as
  // 12.
  const double value = lua_isnumber(state, -1) ? lua_tonumber(state, -1) : 0.0;
  lua_pop(state, 1);
  return value;
}

// `push` must leave exactly one value: lua_rawset expects table, key, value in that order and pops
// the last two.
template <typename Push>
void SetTableField(lua_State* state, std::string_view key, Push push) {
  if (!lua_istable(state, -1)) {
    return;
  }
  lua_pushlstring(state, key.data(), key.size());
  push();
  lua_rawset(state, -3);
}

}  // namespace

std::string GetTableString(lua_State* state, std::string_view key) {
  PushTableField(state, key);
  std::string text;
  if (lua_type(state, -1) == LUA_TSTRING) {
    size_t length = 0;
    const char* chars = lua_tolstring(state, -1, &length);
    // Copied before the pop, since Lua guarantees the characters only while the value is on the
    // stack; the length keeps embedded zero bytes.
    text.assign(chars, length);
  } else if (lua_type(state, -1) == LUA_TNUMBER) {
    lua_pushvalue(state, -1);  // converting in place would change the table's own value
    size_t length = 0;
    const char* chars = lua_tolstring(state, -1, &length);
    text.assign(chars, length);
    lua_pop(state, 1);
  }
  lua_pop(state, 1);
  return text;
}

int32_t GetTableInt(lua_State* state, std::string_view key) {
  PushTableField(state, key);
  const double value = lua_isnumber(state, -1) ? lua_tonumber(state, -1) : 0.0;
  lua_pop(state, 1);
  return FloatToInt32Saturated(value);
}

float GetTableFloat(lua_State* state, std::string_view key) {
  PushTableField(state, key);
  const double value = lua_isnumber(state, -1) ? lua_tonumber(state, -1) : 0.0;
  lua_pop(state, 1);
  return static_cast<float>(value);
}

uint16_t GetTableU16(lua_State* state, std::string_view key) {
  return static_cast<uint16_t>(DoubleToInt64Saturated(TableNumber(state, key)));
}

uint32_t GetTableU32(lua_State* state, std::string_view key) {
  // The 64-bit step lets 3000000000 through whole, where GetTableInt stops at 2147483647.
  return static_cast<uint32_t>(DoubleToInt64Saturated(TableNumber(state, key)));
}

uint8_t GetTableBool(lua_State* state, std::string_view key) {
  PushTableField(state, key);
  const uint8_t value = lua_toboolean(state, -1) ? 1 : 0;
  lua_pop(state, 1);
  return value;
}

int32_t GetTableFieldType(lua_State* state, std::string_view key) {
  if (!lua_istable(state, -1)) {
    return LUA_TNIL;
  }
  lua_pushlstring(state, key.data(), key.size());
  // This can run a script's __index function, and an error in it is raised through this call. A
  // field that only __index supplies has a type here but reads as missing in the raw readers.
  lua_gettable(state, -2);
  const int32_t type = lua_type(state, -1);
  lua_pop(state, 1);
  return type;
}

void SetTableInt(lua_State* state, std::string_view key, int32_t value) {
  SetTableField(state, key, [&] { lua_pushnumber(state, value); });
}

void SetTableUInt(lua_State* state, std::string_view key, uint32_t value) {
  // Pushed as a number, so values above 2147483647 stay positive.
  SetTableField(state, key, [&] { lua_pushnumber(state, value); });
}

void SetTableFloat(lua_State* state, std::string_view key, float value) {
  SetTableField(state, key, [&] { lua_pushnumber(state, value); });
}

void SetTableBool(lua_State* state, std::string_view key, uint8_t value) {
  // Stored as a Lua boolean, because a number 0 would count as true in a script.
  SetTableField(state, key, [&] { lua_pushboolean(state, value != 0); });
}

int32_t GetUITextId(lua_State* state, std::string_view key) {
  lua_getglobal(state, "UIText");
  if (!lua_istable(state, -1)) {
    lua_pop(state, 1);
    return -1;
  }
  // UIText is now the top, so GetTableInt reads it and not the caller's table.
  const int32_t id = GetTableInt(state, key);
  lua_pop(state, 1);
  return id;
}

}  // namespace game
