/*
 * Fills a table of opaque ARGB colours from a disc file of three-byte cells stored row by row. The
 * caller supplies the dimensions, which alone decide how many bytes are read.
 */
#include "game/foundation/static_data_file.h"

#include <limits>

#include "game/foundation/data_file.h"
#include "game/foundation/disc_error.h"

namespace game {
namespace {
StaticDataFile g_staticDataFile;
}

StaticDataFile& StaticData() { return g_staticDataFile; }

void StaticDataFile::Free() {
  rows.clear();
  rows.shrink_to_fit();
}

void LoadStaticDataFile(StaticDataFile& table, std::string_view name, uint32_t rows,
                        uint32_t columns) {
  table.rows.clear();
  table.rowCount = rows;
  table.columnCount = columns;
  FileHandleSlot slot;
  OpenFileOrDie(slot, name, false);

  // Multiplied in 64 bits because 65536 x 65536 cells would wrap to 0 in 32.
  const uint64_t bytes = uint64_t{rows} * columns * 3;
  if (bytes > std::numeric_limits<uint32_t>::max()) DiscErrorLoop(name);
  std::vector<uint8_t> cells(bytes);
  ReadFileOrDie(slot, cells.data(), static_cast<uint32_t>(bytes));

  table.rows.assign(rows, std::vector<uint32_t>(columns));
  const uint8_t* cell = cells.data();
  for (auto& row : table.rows) {
    for (uint32_t& colour : row) {
      // Bytes 12, 34, 56 (hex) become 0xFF123456.
      colour = 0xFF000000u | uint32_t{cell[0]} << 16 | uint32_t{cell[1]} << 8 | cell[2];
      cell += 3;
    }
  }
}

}  // namespace game
