// game/ui/string_table.h: the per-language string table, the texts the UI draws by text id, and
// the UI frame's critical section. The table is the UI framework's; until it is built here its
// operations are not-built-yet bodies and the song pack's refresh reaches them only through
// these names.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/kernel/critical_section.h"

struct lua_State;

namespace game {

class StringTable {
 public:
  // Frees every text.
  void Clear();
  // Reads the language file and makes the script table of text ids.
  void Load(lua_State* state);
  // Adds the lines of a song-pack group's file (named from the group's folder, the language and
  // the group id) to the table and to the script table; a missing file ends in the disc-error
  // path.
  void LoadExtraFile(lua_State* state, int32_t groupId, std::string_view folder);
};

// g_stringTable.
StringTable& Strings();

// g_uiCriticalSection: held by the UI frame while it runs the screens and builds the draw list,
// and by whatever changes what the frame draws from (the song pack's string-table rebuild).
loom::kernel::CriticalSection& UICriticalSection();

}  // namespace game
