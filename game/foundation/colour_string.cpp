#include "game/foundation/colour_string.h"

#include <algorithm>

#include "game/foundation/crt.h"

namespace game {

uint32_t ParseColourString(std::string_view text) {
  uint32_t channel[4] = {};
  size_t p = 0;
  for (uint32_t& value : channel) {
    p = text.find_first_not_of(" \t", p);
    if (p == std::string_view::npos) break;
    const size_t end = std::min(text.find_first_of(" \t", p), text.size());
    value = static_cast<uint32_t>(std::clamp(CrtAtoi(text.substr(p, end - p)), 0, 255));
    p = end;
  }
  return channel[3] << 24 | channel[0] << 16 | channel[1] << 8 | channel[2];
}

}  // namespace game
