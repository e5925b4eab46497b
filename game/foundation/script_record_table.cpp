#include "game/foundation/script_record_table.h"

#include <lua.hpp>
#include <new>

#include "game/foundation/colour_string.h"
#include "game/foundation/crt.h"
#include "game/foundation/lua_table.h"
#include "game/module_data.h"

namespace game {
namespace {
// The console's records are 64 bytes and its whole memory 512 MiB: a longer table could never
// have been allocated there.
constexpr size_t kScriptRecordCountMax = (size_t{512} << 20) / 64;
}  // namespace

void LoadScriptRecordTable(std::vector<ScriptRecord>& records, lua_State* state) {
  const auto& md = md::Data();
  lua_getfield(state, LUA_GLOBALSINDEX, md.kRecordTableName.c_str());
  if (!lua_istable(state, -1)) {
    lua_pop(state, 1);
    return;
  }
  // A script can make the length of a sparse table huge with a few entries; a count the
  // console could not have allocated is refused as its allocation would have been, and so is
  // one the host cannot allocate: the records stay as they were.
  const size_t count = lua_objlen(state, -1);
  std::vector<ScriptRecord> loaded;
  const auto allocate = [&] {
    if (count == 0 || count > kScriptRecordCountMax) return false;
    try {
      loaded.resize(count);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  };
  if (!allocate()) {
    lua_pop(state, 1);
    return;
  }
  const std::string* numberKeys[4] = {&md.kRecordFloatKey0, &md.kRecordFloatKey1,
                                      &md.kRecordFloatKey2, &md.kRecordFloatKey3};
  for (size_t i = 0; i < count; ++i) {
    lua_rawgeti(state, -1, static_cast<int>(i + 1));
    ScriptRecord& record = loaded[i];
    record.name = FormatOneString(md.kRecordNameFormat, GetTableString(state, md.kRecordNameKey),
                                  ScriptRecord::kNameCapacity);
    ParseColourString(record.colour, GetTableString(state, md.kRecordColourKey));
    record.value = GetTableInt(state, md.kRecordValueKey);
    for (int n = 0; n < 4; ++n) record.numbers[n] = GetTableFloat(state, *numberKeys[n]);
    lua_pop(state, 1);
  }
  lua_pop(state, 1);
  records = std::move(loaded);
}

}  // namespace game
