// game/ui/string_slot_table.h: 128 narrow text slots of 256 bytes that the scripts fill (the
// song names of a group) and read back, and display texts insert.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace game {

class StringSlotTable {
 public:
  static constexpr uint32_t kSlotCount = 128;
  static constexpr size_t kSlotBytes = 256;

  // Copies `text` into `slot` (cut to 255 characters); false, nothing changed, for a slot of
  // 128 or more.
  bool Set(uint32_t slot, std::string_view text);
  // The slot's text, or null for a slot of 128 or more.
  const char* Get(uint32_t slot) const;

 private:
  std::array<std::array<char, kSlotBytes>, kSlotCount> slots_{};
};

// g_stringSlotTable.
StringSlotTable& StringSlots();

}  // namespace game
