// game/foundation/colour_string.h: colours written as text, "red green blue alpha" as four
// decimal integers ("255 255 255 255").
#pragma once

#include <cstdint>
#include <string_view>

namespace game {

// Reads the four integers as the run time's sscanf("%d %d %d %d") does: blanks skipped, each an
// optional sign and digits, reading stops at the first that does not parse and the missing ones
// count as 0. Stores the low byte of each: alpha (the fourth) in bits 24-31, red, green and blue
// below it. Empty text leaves `out` as it was.
uint32_t& ParseColourString(uint32_t& out, std::string_view text);

}  // namespace game
