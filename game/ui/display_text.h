// game/ui/display_text.h: display keys: the texts element tables name by key that expand every
// frame into live game values (scores, times, names, song records) or into string-table texts,
// and the 128 string slots the scripts fill for them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace game {

constexpr uint32_t kStringSlotCount = 128;
constexpr size_t kStringSlotBytes = 256;
// A display text holds at most this many units (the result buffer's 256 with its terminator).
constexpr size_t kDisplayTextUnits = 255;

// g_stringSlotTable: narrow texts a script binding fills (song names of a group, say) and the
// slot tokens show.
class StringSlotTable {
 public:
  // Slot `index` (below 128) takes `text`, cut at 255 characters; false for any other index.
  bool Set(uint32_t index, std::string_view text);
  // The slot's text, or null for an index of 128 or more.
  const char* Get(uint32_t index) const;

 private:
  std::array<std::array<char, kStringSlotBytes>, kStringSlotCount> slots_{};
};

StringSlotTable& StringSlots();

// A number in groups of three digits, however many (the largest, 9,223,372,036,854,775,807,
// has seven); below 1000 (negative numbers too) a plain number. The result is cut to
// bufferSize - 1 characters.
std::string FormatGroupedNumber(int64_t value, size_t bufferSize = 32);
// A clock text of a duration in seconds: minutes and seconds, or hours, minutes and seconds.
std::string FormatDuration(double seconds, size_t bufferSize = 32);
// The number (at most its first 8 digits) written right after `prefix` at the start of `text`,
// or -1 when text does not start with the prefix or no digit follows it.
int32_t ParseTokenNumber(std::string_view text, std::string_view prefix);

// The expansion of a display key; a key that names no value expands to nothing (plain texts
// are string-table ids). Results are cut at 255 units.
std::u16string FormatDisplayText(std::string_view key);

}  // namespace game
