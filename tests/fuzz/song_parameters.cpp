// Song parameter files come from the disc and from installed song-pack items: any bytes parse
// into a table whose count is the file's line feeds and whose points are all there.
#include "game/online/song_parameters.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "game/module_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool loaded = (game::md::LoadSynthetic(), true);
  (void)loaded;
  game::ParameterTable table;
  game::ParseSongParameters({data, size}, table);
  const auto lineFeeds = std::count(data, data + size, uint8_t{'\n'});
  if (table.pointCount != lineFeeds || table.points.size() != static_cast<size_t>(lineFeeds)) {
    __builtin_trap();
  }
  return 0;
}
