// The Misc library: running another script, the widescreen flag, the string slots and clearing
// the UI particles.
#include <lua.hpp>

#include "game/script/binding_args.h"
#include "game/script/script_libraries.h"
#include "game/script/script_system.h"
#include "game/ui/display_text.h"
#include "game/ui/ui_draw_list.h"
#include "game/ui/ui_particle_pool.h"

namespace game {
namespace {

int RunScript(lua_State* state) {
  if (!IsStringArg(state, 1)) return 0;
  Scripts().RunFile(lua_tostring(state, 1));
  return 0;
}

int IsWidescreen(lua_State* state) {
  lua_pushboolean(state, DrawList().widescreen != 0 ? 1 : 0);
  return 1;
}

int GetStringSlot(lua_State* state) {
  if (!IsNumberArg(state, 1)) return 0;
  // A negative slot wraps to a large unsigned one and reads as no slot.
  const char* text = StringSlots().Get(U32Arg(state, 1));
  if (text == nullptr) {
    lua_pushnil(state);
  } else {
    lua_pushstring(state, text);
  }
  return 1;
}

int ClearParticles(lua_State* state) {
  if (!HasNoArgs(state)) return 0;
  UIParticles().Clear();
  return 0;
}

constexpr Binding kMiscBindings[] = {
    {"RunScript", RunScript},
    {"IsWidescreen", IsWidescreen},
    {"GetStringSlot", GetStringSlot},
    {"ClearParticles", ClearParticles},
};

}  // namespace

int OpenMiscLibrary(lua_State* state) {
  RegisterBindings(state, "Misc", kMiscBindings);
  return 0;
}

}  // namespace game
