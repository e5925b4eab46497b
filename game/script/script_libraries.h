// game/script/script_libraries.h: the libraries the script state can open, by the names of the
// module's library list: Lua's own and the game's binding libraries.
#pragma once

#include <string_view>

struct lua_State;

namespace game {

using LibraryOpener = int (*)(lua_State*);

int OpenButtonsLibrary(lua_State* state);
int OpenGameLibrary(lua_State* state);
int OpenScreenLibrary(lua_State* state);
int OpenMiscLibrary(lua_State* state);
int OpenProfileLibrary(lua_State* state);
int OpenLeaderboardLibrary(lua_State* state);

// The opener of library `name`, or null when this build has none.
LibraryOpener FindLibraryOpener(std::string_view name);

}  // namespace game
