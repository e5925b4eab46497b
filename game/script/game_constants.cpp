// The game's constant groups for the scripts (UIEnums) and the console language the scripts
// read from GameGlobals.
#include "game/script/game_constants.h"

#include <array>
#include <cstdint>
#include <lua.hpp>

#include "game/foundation/lua_table.h"
#include "game/module_data.h"
#include "runtime/kernel/system_api.h"

namespace game {
namespace {

struct EnumGroup {
  uint32_t count;
  std::array<int32_t, 10> values;
};

// Member counts and values in registration order; the names are module data.
constexpr std::array<EnumGroup, 9> kGameEnumGroups = {{
    {4, {0, 1, 2, 3}},
    {5, {61, 62, 63, 64, 65}},
    {10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
    {5, {0, 1, 2, 3, 4}},
    {3, {0, 1, 2}},
    {3, {0, 1, 2}},
    {3, {0, 1, 2}},
    {2, {249, 250}},
    {5, {0, 1, 2, 3, 4}},
}};

// The last group is the language; its name is also the GameGlobals field.
constexpr size_t kLanguageGroup = kGameEnumGroups.size() - 1;

}  // namespace

void RegisterGameEnums(lua_State* state) {
  const auto& md = md::Data();
  lua_getglobal(state, "UIEnums");
  if (!lua_istable(state, -1)) {
    lua_pop(state, 1);
    return;
  }
  size_t member = 0;
  for (size_t g = 0; g < kGameEnumGroups.size(); ++g) {
    const EnumGroup& group = kGameEnumGroups[g];
    lua_pushstring(state, md.kGameEnumGroupNames[g].c_str());
    lua_createtable(state, 0, 0);
    for (uint32_t i = 0; i < group.count; ++i, ++member) {
      SetTableInt(state, md.kGameEnumMemberNames[member], group.values[i]);
    }
    lua_rawset(state, -3);
  }
  lua_pop(state, 1);
}

int32_t ScriptLanguageValue(uint32_t consoleLanguage) {
  switch (consoleLanguage) {
    case 3:  // German
      return 3;
    case 4:  // French
      return 1;
    case 5:  // Spanish
      return 2;
    case 6:  // Italian
      return 4;
    default:
      return 0;
  }
}

void SetScriptConsoleSetting(lua_State* state) {
  const auto& md = md::Data();
  lua_getglobal(state, md.kGameGlobalsTable.c_str());
  if (lua_istable(state, -1)) {
    SetTableInt(state, md.kGameEnumGroupNames[kLanguageGroup],
                ScriptLanguageValue(loom::kernel::XGetLanguage()));
  }
  lua_pop(state, 1);
}

}  // namespace game
