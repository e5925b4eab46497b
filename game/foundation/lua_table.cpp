#include "game/foundation/lua_table.h"

#include <lua.hpp>
#include <string>

#include "game/foundation/float_convert.h"

namespace game {
namespace {

// Pushes t[key] of the table on top, or nil when the top is not a table. Raw access: a
// metamethod of a script table could raise an error with nothing here to catch it.
void PushTableField(lua_State* state, std::string_view key) {
  if (!lua_istable(state, -1)) {
    lua_pushnil(state);
    return;
  }
  lua_pushlstring(state, key.data(), key.size());
  lua_rawget(state, -2);
}

}  // namespace

std::string GetTableString(lua_State* state, std::string_view key) {
  PushTableField(state, key);
  std::string text;
  if (lua_type(state, -1) == LUA_TSTRING) {
    size_t length = 0;
    const char* chars = lua_tolstring(state, -1, &length);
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

uint32_t GetTableU32(lua_State* state, std::string_view key) {
  PushTableField(state, key);
  const double value = lua_isnumber(state, -1) ? lua_tonumber(state, -1) : 0.0;
  lua_pop(state, 1);
  if (!(value > -9.2e18 && value < 9.2e18)) return value > 0 ? 0xFFFFFFFFu : 0u;  // NaN and beyond
  return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(value)));
}

bool GetTableBool(lua_State* state, std::string_view key) {
  PushTableField(state, key);
  const bool value = lua_toboolean(state, -1) != 0;
  lua_pop(state, 1);
  return value;
}

int GetTableFieldType(lua_State* state, std::string_view key) {
  PushTableField(state, key);
  const int type = lua_type(state, -1);
  lua_pop(state, 1);
  return type < 0 ? 0 : type;
}

void SetTableInt(lua_State* state, std::string_view key, int32_t value) {
  if (!lua_istable(state, -1)) return;
  lua_pushlstring(state, key.data(), key.size());
  lua_pushnumber(state, value);
  lua_rawset(state, -3);
}

int32_t GetUITextId(lua_State* state, std::string_view key) {
  lua_getglobal(state, "UIText");
  const int32_t id = GetTableInt(state, key);
  lua_pop(state, 1);
  return id;
}

}  // namespace game
