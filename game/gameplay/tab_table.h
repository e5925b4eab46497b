// game/gameplay/tab_table.h: a song's chart as the disc stores it, a tab-separated text table
// with CR LF line ends, read whole into a grid of cell strings.
//
// The width is the largest number of cells on an LF-terminated line, the height the number of
// LFs. Cells are split at tabs and CRs (an LF after a CR is skipped), byte for byte, no trimming
// or quoting; a line shorter than the widest leaves its missing cells null, while an empty cell
// between two tabs is an empty string. A file whose lines end in LF alone does not split into
// rows: its cells run on to the next tab or CR.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace game {

class TabTable {
 public:
  // The cell's text, or null: past the grid, on a short line, or a negative row or column.
  const char* GetCell(int32_t row, int32_t column) const;
  // Releases the text and the cells; columns and rows keep their values.
  void Free();

  // Splits the file's bytes (`size` of them, followed by a NUL the caller put there) into the
  // grid, in place. False, with the table emptied and a warning naming `path`, for a grid too large for
  // the text to fill (more than 16 cells per byte, or more than 2^24 cells).
  bool Parse(std::unique_ptr<char[]> text, uint32_t size, std::string_view path);

  int32_t columns = 0;  // kept from the previous load when wider
  int32_t rows = 0;
  std::unique_ptr<char[]> text;  // the file's bytes, split into the cells' texts
  std::unique_ptr<const char*[]> cells;  // rows x columns, row-major, into `text`
};

// Replaces what the table held with the file at the console path. A file that cannot be opened
// or read in full is a damaged disc and does not return; false for a grid refused by Parse.
bool LoadTabTable(TabTable& table, std::string_view path);

}  // namespace game
