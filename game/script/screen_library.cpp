// The Screen library: screen changes, transition times and popups for the screen scripts.
#include <lua.hpp>

#include "game/script/popup_layer.h"
#include "game/script/screen_manager.h"
#include "game/script/script_libraries.h"
#include "game/script/script_system.h"

namespace game {
namespace {

int SwitchScreenBinding(lua_State* state) {
  // lua_tostring would also accept a number, so the type is tested first; a number or a missing
  // argument leaves the screen as it is.
  if (lua_type(state, 1) != LUA_TSTRING) return 0;
  Screens().SwitchScreen(lua_tostring(state, 1));
  return 0;
}

int SetNextScreenBinding(lua_State* state) {
  if (lua_type(state, 1) != LUA_TSTRING) return 0;
  Screens().SetNextScreen(lua_tostring(state, 1));
  return 0;
}

int SetTimersBinding(lua_State* state) {
  // Both arguments are checked before either is stored, so a call with one bad value keeps the old
  // pair of times whole.
  if (lua_type(state, 1) != LUA_TNUMBER || lua_type(state, 2) != LUA_TNUMBER) return 0;
  Screens().inTime = static_cast<float>(lua_tonumber(state, 1));
  Screens().outTime = static_cast<float>(lua_tonumber(state, 2));
  return 0;
}

int SetPopupTimersBinding(lua_State* state) {
  if (lua_type(state, 1) != LUA_TNUMBER || lua_type(state, 2) != LUA_TNUMBER) return 0;
  Popup().inTime = static_cast<float>(lua_tonumber(state, 1));
  Popup().outTime = static_cast<float>(lua_tonumber(state, 2));
  return 0;
}

int ShowPopupBinding(lua_State* state) {
  if (lua_type(state, 1) != LUA_TSTRING) return 0;
  // RunScript takes no name, so the name has to be in place before it is called.
  Popup().SetScriptName(lua_tostring(state, 1));
  Popup().RunScript();
  return 0;
}

int ClosePopupBinding(lua_State* state) {
  const int type = lua_type(state, 1);
  // ClosePopup() and ClosePopup(nil) both pass an empty name; an argument of another type, such as
  // a number, is ignored.
  if (type == LUA_TSTRING) {
    Popup().SetPendingScript(lua_tostring(state, 1));
  } else if (type == LUA_TNIL || type == LUA_TNONE) {
    Popup().SetPendingScript({});
  }
  return 0;
}

int GetCurrentScreenBinding(lua_State* state) {
  lua_pushlstring(state, Screens().currentScreen.data(), Screens().currentScreen.size());
  return 1;
}

// The table must outlive the Lua state: RegisterBindings stores the address of each entry in its
// closure.
constexpr Binding kScreenBindings[] = {
    {"SwitchScreen", SwitchScreenBinding},
    {"SetNextScreen", SetNextScreenBinding},
    {"SetTimers", SetTimersBinding},
    {"SetPopupTimers", SetPopupTimersBinding},
    {"ShowPopup", ShowPopupBinding},
    {"ClosePopup", ClosePopupBinding},
    {"GetCurrentScreen", GetCurrentScreenBinding},
};

}  // namespace

int OpenScreenLibrary(lua_State* state) {
  // RegisterBindings leaves the stack as it found it, so there is no result to return.
  RegisterBindings(state, "Screen", kScreenBindings);
  return 0;
}

}  // namespace game
