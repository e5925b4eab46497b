#include "game/script/script_libraries.h"

#include <array>
#include <lua.hpp>
#include <utility>

namespace game {

LibraryOpener FindLibraryOpener(std::string_view name) {
  // The game's own libraries join this list as they are built.
  static constexpr std::array<std::pair<std::string_view, LibraryOpener>, 8> kLibraries = {{
      {"base", luaopen_base},
      {"package", luaopen_package},
      {"table", luaopen_table},
      {"io", luaopen_io},
      {"string", luaopen_string},
      {"math", luaopen_math},
      {"debug", luaopen_debug},
      {"Screen", OpenScreenLibrary},
  }};
  for (const auto& [known, open] : kLibraries) {
    if (known == name) return open;
  }
  return nullptr;
}

}  // namespace game
