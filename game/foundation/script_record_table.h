// game/foundation/script_record_table.h: a table of records that the UI's start-up script
// defines as a global, copied once into the text renderer's records.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct lua_State;

namespace game {

struct ScriptRecord {
  static constexpr size_t kNameCapacity = 20;  // the name holds at most 19 characters

  std::string name;
  int32_t value = 0;
  uint32_t colour = 0;  // ARGB
  std::array<float, 4> numbers{};
};

// Reads the global record table: element i of the array (keys 1..n) fills record i - 1. When
// the global is missing, not a table or empty, `records` is left as it was. The stack is left
// as it was.
void LoadScriptRecordTable(std::vector<ScriptRecord>& records, lua_State* state);

}  // namespace game
