#include "game/ui/string_slot_table.h"

#include <algorithm>
#include <cstring>

#include "game/foundation/not_built_yet.h"

namespace game {

// Stands in for the display-text module's table until it is built: it keeps the texts, which is
// all the song lists rely on.
bool StringSlotTable::Set(uint32_t slot, std::string_view text) {
  NotBuiltYet("ui", "StringSlotTable");
  if (slot >= kSlotCount) return false;
  auto& out = slots_[slot];
  const size_t length = std::min(text.size(), kSlotBytes - 1);
  std::memcpy(out.data(), text.data(), length);
  out[length] = '\0';
  return true;
}

const char* StringSlotTable::Get(uint32_t slot) const {
  return slot < kSlotCount ? slots_[slot].data() : nullptr;
}

StringSlotTable& StringSlots() {
  static StringSlotTable table;
  return table;
}

}  // namespace game
