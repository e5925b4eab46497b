// Key-point lists come from the game's data folder: any bytes must give one key per line feed
// and never a read outside the text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "game/foundation/key_point_list.h"
#include "game/module_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool loaded = (game::md::LoadSynthetic(), true);
  (void)loaded;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  bool loop = false;
  std::vector<game::Vector3> keys;
  game::ParseVector3List(text, &loop, &keys);
  if (keys.size() != static_cast<size_t>(std::count(text.begin(), text.end(), '\n'))) {
    __builtin_trap();
  }
  return 0;
}
