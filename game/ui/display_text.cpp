#include "game/ui/display_text.h"

#include "game/foundation/not_built_yet.h"

namespace game {

std::u16string FormatDisplayText(std::string_view /*key*/) {
  NotBuiltYet("ui", "FormatDisplayText");
  return {};
}

}  // namespace game
