#include "game/ui/string_table.h"

#include "game/foundation/not_built_yet.h"

namespace game {
namespace {

constexpr std::string_view kUi = "ui";

}  // namespace

void StringTable::Clear() { NotBuiltYet(kUi, "StringTable::Clear"); }

void StringTable::Load(lua_State*) { NotBuiltYet(kUi, "StringTable::Load"); }

void StringTable::LoadExtraFile(lua_State*, int32_t, std::string_view) {
  NotBuiltYet(kUi, "StringTable::LoadExtraFile");
}

StringTable& Strings() {
  static StringTable table;
  return table;
}

loom::kernel::CriticalSection& UICriticalSection() {
  static loom::kernel::CriticalSection section;
  return section;
}

}  // namespace game
