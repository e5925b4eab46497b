// game/gameplay/tab_table.h: a song's chart as the disc stores it, a tab-separated text table
// with CR LF line ends (LF alone reads the same), read whole into a grid of cell strings.
//
// The width is the largest number of cells on an LF-terminated line, the height the number of
// LFs. Cells are split at tabs and line ends (LF, CR LF, or a CR alone), byte for byte, no
// trimming or quoting; a line shorter than the widest leaves its missing cells null, while an
// empty cell between two tabs is an empty string.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace game {

// The largest table file read: a song of an hour at ten rows a second is about 2 MB, and a file
// past this would only cost its size in memory and time before its rows were looked at.
inline constexpr uint32_t kMaxTableBytes = 4u << 20;

class TabTable {
 public:
  // The cell's text, or null: past the grid, on a short line, or a negative row or column.
  const char* GetCell(int32_t row, int32_t column) const;
  // Releases the text and the cells; columns and rows keep their values.
  void Free();

  // Splits the file's bytes (`size` of them, followed by a NUL the caller put there) into the
  // grid, in place. False, with the table emptied and a warning naming `path`, for a grid too large
  // for the text to fill (more than 16 cells per byte, or more than 2^24 cells).
  bool Parse(std::unique_ptr<char[]> text, uint32_t size, std::string_view path);

  int32_t columns = 0;  // kept from the previous load when wider
  int32_t rows = 0;
  std::unique_ptr<char[]> text;          // the file's bytes, split into the cells' texts
  std::unique_ptr<const char*[]> cells;  // rows x columns, row-major, into `text`
};

// Replaces what the table held with the file at the console path. A file that cannot be opened
// or read in full is a damaged disc and does not return; false, with a warning naming the path
// and nothing read, for a file larger than kMaxTableBytes, and false for a grid refused by Parse.
bool LoadTabTable(TabTable& table, std::string_view path);

}  // namespace game
