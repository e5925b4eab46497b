// game/ui/display_text.h: display keys: the texts element tables name by key that expand every
// frame into live game values (scores, times, names) or into string-table texts.
#pragma once

#include <string>
#include <string_view>

namespace game {

// The expansion of a display key; a key that names no value expands to nothing (plain texts
// are string-table ids). Results are cut at 255 units.
std::u16string FormatDisplayText(std::string_view key);

}  // namespace game
