// game/foundation/static_data_file.h: the colour table the fireworks pick their colours from,
// loaded once before the game's main function from a headless file of 3-byte cells.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace game {

struct StaticDataFile {
  // rowCount rows of columnCount colours, each 0xFF followed by the cell's three file bytes
  // (most significant first).
  std::vector<std::vector<uint32_t>> rows;
  uint32_t rowCount = 0;
  uint32_t columnCount = 0;

  void Free();
};

// g_staticDataFile.
StaticDataFile& StaticData();

// Fills `table` from the file: row after row, column after column, three bytes a cell. A file
// that cannot be opened or holds fewer bytes than the table ends in the disc-error path.
void LoadStaticDataFile(StaticDataFile& table, std::string_view name, uint32_t rows,
                        uint32_t columns);

}  // namespace game
