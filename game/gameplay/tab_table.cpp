#include "game/gameplay/tab_table.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "game/foundation/data_file.h"
#include "runtime/logging/logging.h"

namespace game {
namespace {

// A grid is bounded by what its text can fill, so a few bytes of tabs and LFs can never ask for
// an allocation of gigabytes: each cell of a genuine table costs at least one byte of its line,
// and 16 per byte leaves room for the short lines that widen nothing.
constexpr uint64_t kCellsPerByte = 16;
constexpr uint64_t kMaxCells = uint64_t{1} << 24;

}  // namespace

const char* TabTable::GetCell(int32_t row, int32_t column) const {
  if (row < 0 || column < 0 || column >= columns || row >= rows || !cells) return nullptr;
  return cells[static_cast<size_t>(row) * static_cast<size_t>(columns) + column];
}

void TabTable::Free() {
  text.reset();
  cells.reset();
}

bool TabTable::Parse(std::unique_ptr<char[]> bytes, uint32_t size, std::string_view path) {
  Free();
  text = std::move(bytes);
  const char* data = text.get();

  // Counting pass. Tabs after the last LF are counted but never committed.
  int64_t width = columns;
  int64_t height = 0;
  int64_t tabs = 0;
  for (uint32_t p = 0; p < size; ++p) {
    if (data[p] == '\t') {
      ++tabs;
    } else if (data[p] == '\n') {
      width = std::max(width, tabs + 1);
      tabs = 0;
      ++height;
    }
  }
  const uint64_t cellCount = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  if (cellCount > kCellsPerByte * (uint64_t{size} + 1) || cellCount > kMaxCells) {
    LOOM_LOG_WARN("game",
                  "{}: a table of {} rows and {} columns is more than its {} bytes can hold", path,
                  height, width, size);
    Free();
    columns = 0;
    rows = 0;
    return false;
  }
  columns = static_cast<int32_t>(width);
  rows = static_cast<int32_t>(height);
  cells = std::make_unique<const char*[]>(cellCount);

  // Filling pass: a cell ends at a tab, a line end or the end of the text. A line ends at an LF,
  // at a CR and the LF after it, or at a lone CR, so charts saved with LF line ends read as the
  // game's CR LF ones do. The cells are the text's own bytes, each ended in place by a NUL over
  // its tab, CR or LF (the caller's NUL ends the last), so a chart of thousands of cells is one
  // allocation, not one per cell.
  char* split = text.get();
  uint64_t p = 0;
  uint64_t r = 0;
  uint64_t c = 0;
  while (p < size) {
    uint64_t end = p;
    while (end < size && data[end] != '\t' && data[end] != '\r' && data[end] != '\n') ++end;
    const uint64_t index = r * static_cast<uint64_t>(columns) + c;
    if (index >= cellCount) break;
    cells[index] = split + p;
    const char delimiter = end < size ? data[end] : '\0';
    split[end] = '\0';
    if (delimiter == '\t') {
      ++c;
    } else if (end < size) {
      ++r;
      c = 0;
    }
    p = end + 1;
    if (delimiter == '\r' && p < size && data[p] == '\n') ++p;
  }
  return true;
}

bool LoadTabTable(TabTable& table, std::string_view path) {
  table.Free();
  DataFile file(/*failIsFatal=*/true);
  if (!file.Open(path)) return false;
  const uint32_t size = file.size();
  if (size > kMaxTableBytes) {
    LOOM_LOG_WARN("game", "{}: a table of {} bytes is larger than the {} a chart may have", path,
                  size, kMaxTableBytes);
    return false;
  }
  auto text = std::make_unique<char[]>(size_t{size} + 1);
  if (!file.Read(text.get(), size)) {
    file.Close();
    table.text = std::move(text);
    return false;
  }
  file.Close();
  text[size] = '\0';
  return table.Parse(std::move(text), size, path);
}

}  // namespace game
