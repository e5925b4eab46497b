// game/script/script_system.h: the game's script system, whose Lua state every call into the
// script globals goes through. The script layer makes the state; until it does there is none,
// and callers that would set a script global set nothing.
#pragma once

struct lua_State;

namespace game {

struct ScriptSystem {
  lua_State* state = nullptr;
};

// g_scriptSystem.
ScriptSystem& Scripts();

}  // namespace game
