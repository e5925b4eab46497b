/*
 * Maps a library name to the function that opens it, through one constant table of seven Lua
 * libraries and six of the game's.
 */
#include "game/script/script_libraries.h"

#include <array>
#include <lua.hpp>
#include <utility>

namespace game {

LibraryOpener FindLibraryOpener(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, LibraryOpener>, 13> kLibraries = {{
      {"base", luaopen_base},
      {"package", luaopen_package},
      {"table", luaopen_table},
      {"io", luaopen_io},
      {"string", luaopen_string},
      {"math", luaopen_math},
      {"debug", luaopen_debug},
      {"Buttons", OpenButtonsLibrary},
      {"Game", OpenGameLibrary},
      {"Screen", OpenScreenLibrary},
      {"Misc", OpenMiscLibrary},
      {"Profile", OpenProfileLibrary},
      {"Leaderboard", OpenLeaderboardLibrary},
  }};
  for (const auto& [known, open] : kLibraries) {
    // The match is exact, case included: "Screen" is found, while "screen" gives null.
    if (known == name) return open;
  }
  return nullptr;
}

}  // namespace game
