// game/foundation/colour_string.h: colours written as text, "red green blue alpha" as four
// integers ("255 255 255 255").
#pragma once

#include <cstdint>
#include <string_view>

namespace game {

// One 32-bit ARGB colour. A missing number counts as 0; each is held to 0..255.
uint32_t ParseColourString(std::string_view text);

}  // namespace game
