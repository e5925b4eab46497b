// game/script/binding_args.h: how bindings read their arguments. Each argument is tested by its
// exact Lua type (a number held in a string is not a number); numbers convert as the table
// accessors convert fields: signed 32 bits by saturating truncation, unsigned 16 and 32 bits as
// the low bits of a saturating 64-bit truncation, floats by rounding.
#pragma once

#include <cstdint>
#include <lua.hpp>

#include "game/foundation/float_convert.h"

namespace game {

inline bool IsNumberArg(lua_State* state, int index) {
  return lua_type(state, index) == LUA_TNUMBER;
}
inline bool IsStringArg(lua_State* state, int index) {
  return lua_type(state, index) == LUA_TSTRING;
}
inline bool IsTableArg(lua_State* state, int index) { return lua_type(state, index) == LUA_TTABLE; }
inline bool IsBooleanArg(lua_State* state, int index) {
  return lua_type(state, index) == LUA_TBOOLEAN;
}
// A binding that takes no arguments acts only when given none at all (nil is an argument).
inline bool HasNoArgs(lua_State* state) { return lua_type(state, 1) == LUA_TNONE; }
// An optional flag counts only when it is the boolean true.
inline bool IsTrueArg(lua_State* state, int index) {
  return IsBooleanArg(state, index) && lua_toboolean(state, index) != 0;
}

inline int32_t IntArg(lua_State* state, int index) {
  return FloatToInt32Saturated(lua_tonumber(state, index));
}
inline uint32_t U32Arg(lua_State* state, int index) {
  return static_cast<uint32_t>(DoubleToInt64Saturated(lua_tonumber(state, index)));
}
inline uint16_t U16Arg(lua_State* state, int index) {
  return static_cast<uint16_t>(DoubleToInt64Saturated(lua_tonumber(state, index)));
}
inline float FloatArg(lua_State* state, int index) {
  return DoubleToFloat(lua_tonumber(state, index));
}

}  // namespace game
