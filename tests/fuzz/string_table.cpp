// Language files come from the disc and from installed content: any bytes must parse into at
// most 1000 terminated texts without reading or writing past a buffer.
#include "game/ui/string_table.h"

#include <spdlog/spdlog.h>

#include <cstddef>
#include <cstdint>
#include <lua.hpp>
#include <span>

#include "game/module_data.h"
#include "game/ui/wide_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool loaded =
      (game::md::LoadSynthetic(), spdlog::set_level(spdlog::level::off), true);
  (void)loaded;
  static lua_State* const state = luaL_newstate();
  lua_settop(state, 0);
  lua_newtable(state);
  static game::StringTable table;
  table.Clear();
  table.Parse(state, std::span<const uint8_t>(data, size));
  if (table.count() > game::kStringTableSize) __builtin_trap();
  for (uint32_t id = 0; id < table.count(); ++id) {
    if (game::WideLength(table.GetTerminated(static_cast<int32_t>(id))) > game::kStringValueUnits) {
      __builtin_trap();
    }
  }
  lua_settop(state, 0);
  return 0;
}
