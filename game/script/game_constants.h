// game/script/game_constants.h: the game's constant groups in UIEnums and the console language
// in GameGlobals, set up once at UI start.
#pragma once

#include <cstdint>

struct lua_State;

namespace game {

// Adds the nine game groups to UIEnums; nothing when UIEnums is not a table.
void RegisterGameEnums(lua_State* state);
// GameGlobals.Language = the console language as a Language member; nothing without the table.
void SetScriptConsoleSetting(lua_State* state);
// The Language member of a console language value: German, French, Spanish and Italian have
// their own, everything else is English.
int32_t ScriptLanguageValue(uint32_t consoleLanguage);

}  // namespace game
