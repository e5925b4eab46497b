#include "game/gameplay/tab_table.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "game/module_data.h"
#include "tests/game/foundation/disc_error_expect.h"
#include "tests/game/foundation/memory_game_files.h"
#include "tests/support/log_capture.h"

namespace game {
namespace {

using testing::MemoryGameFiles;

// The grid as rows of cells, nullopt for a null cell.
using Grid = std::vector<std::vector<std::optional<std::string>>>;

Grid Dump(const TabTable& table) {
  Grid grid;
  for (int32_t r = 0; r < table.rows; ++r) {
    auto& row = grid.emplace_back();
    for (int32_t c = 0; c < table.columns; ++c) {
      const char* cell = table.GetCell(r, c);
      row.push_back(cell ? std::optional<std::string>(cell) : std::nullopt);
    }
  }
  return grid;
}

class TabTableTest : public ::testing::Test {
 protected:
  void SetUp() override { md::LoadSynthetic(); }

  TabTable Load(const std::string& bytes) {
    files_.Add("game:\\chart.txt", bytes);
    TabTable table;
    EXPECT_TRUE(LoadTabTable(table, "game:\\chart.txt"));
    return table;
  }

  MemoryGameFiles files_;
};

const std::nullopt_t null = std::nullopt;

TEST_F(TabTableTest, SplitsLinesIntoCells) {
  const struct {
    const char* name;
    std::string bytes;
    int32_t rows;
    int32_t columns;
    Grid grid;
  } cases[] = {
      {"empty file", "", 0, 0, {}},
      {"empty cell between tabs", "a\t\tb\r\n", 1, 3, {{"a", "", "b"}}},
      {"tab before the line end", "a\tb\t\r\n", 1, 3, {{"a", "b", ""}}},
      {"short lines leave null cells",
       "a\tb\tc\r\nd\r\ne\tf\r\n",
       3,
       3,
       {{"a", "b", "c"}, {"d", null, null}, {"e", "f", null}}},
      {"a last line without its end is not counted", "a\tb\r\nc\td\te", 1, 2, {{"a", "b"}}},
      {"LF alone ends a line as CR LF does", "a\nb\tc\n", 2, 2, {{"a", null}, {"b", "c"}}},
      {"LF and CR LF lines mixed", "a\t\nb\r\nc\td\n", 3, 2, {{"a", ""}, {"b", null}, {"c", "d"}}},
      {"bytes are kept as they are", " x \t\"q\"\\\r\n", 1, 2, {{" x ", "\"q\"\\"}}},
      {"a lone CR ends a row the count did not see", "a\rb\r\nc\r\n", 2, 1, {{"a"}, {"b"}}},
  };
  for (const auto& c : cases) {
    const TabTable table = Load(c.bytes);
    EXPECT_EQ(table.rows, c.rows) << c.name;
    EXPECT_EQ(table.columns, c.columns) << c.name;
    EXPECT_EQ(Dump(table), c.grid) << c.name;
  }
}

TEST_F(TabTableTest, GetCellOutsideTheGridIsNull) {
  const TabTable table = Load("a\tb\r\nc\td\r\n");
  for (const auto& [row, column] : std::vector<std::pair<int32_t, int32_t>>{
           {2, 0}, {0, 2}, {-1, 0}, {0, -1}, {INT32_MAX, INT32_MAX}}) {
    EXPECT_EQ(table.GetCell(row, column), nullptr) << row << "," << column;
  }
  EXPECT_STREQ(table.GetCell(1, 1), "d");
}

TEST_F(TabTableTest, ReloadReplacesTheCellsAndFreeKeepsTheSize) {
  files_.Add("game:\\wide.txt", "a\tb\tc\r\n");
  files_.Add("game:\\narrow.txt", "x\r\ny\r\n");
  TabTable table;
  ASSERT_TRUE(LoadTabTable(table, "game:\\wide.txt"));
  // The width starts from the table's previous width; the height is the new file's.
  ASSERT_TRUE(LoadTabTable(table, "game:\\narrow.txt"));
  EXPECT_EQ(table.columns, 3);
  EXPECT_EQ(table.rows, 2);
  EXPECT_EQ(Dump(table), (Grid{{"x", null, null}, {"y", null, null}}));
  table.Free();
  EXPECT_EQ(table.text, nullptr);
  EXPECT_EQ(table.cells, nullptr);
  EXPECT_EQ(table.columns, 3);
  EXPECT_EQ(table.rows, 2);
  EXPECT_EQ(table.GetCell(0, 0), nullptr);
}

// A few bytes of tabs and LFs name a grid of billions of cells: refused before any allocation,
// as a failed load that names the file.
TEST_F(TabTableTest, GridLargerThanItsTextIsRefused) {
  const std::string bytes = std::string(46340, '\t') + std::string(46341, '\n');
  files_.Add("game:\\huge.txt", bytes);
  TabTable table;
  EXPECT_FALSE(LoadTabTable(table, "game:\\huge.txt"));
  EXPECT_EQ(table.rows, 0);
  EXPECT_EQ(table.columns, 0);
  EXPECT_EQ(table.cells, nullptr);
  EXPECT_EQ(table.GetCell(0, 0), nullptr);
  // A dense table of the same order of size is fine.
  std::string dense;
  for (int r = 0; r < 300; ++r) dense += "1\t2\t3\t4\t5\t6\t7\t8\r\n";
  const TabTable ok = Load(dense);
  EXPECT_EQ(ok.rows, 300);
  EXPECT_EQ(ok.columns, 8);
  EXPECT_STREQ(ok.GetCell(299, 7), "8");
}

// A chart file of a gigabyte would cost its size in memory and seconds of reading before a row
// was looked at: it is refused by its size, named, and never read (a read here would fail).
TEST_F(TabTableTest, AFileLargerThanAnyChartIsRefusedUnread) {
  files_.Add("game:\\vast.txt", "a\tb\r\n",
             {.failReads = true, .reportedSize = uint64_t{kMaxTableBytes} + 1});
  files_.Add("game:\\gig.txt", "a\tb\r\n", {.failReads = true, .reportedSize = uint64_t{1} << 30});
  for (const char* path : {"game:\\vast.txt", "game:\\gig.txt"}) {
    SCOPED_TRACE(path);
    fwk::test::CategoryCapture log("game", spdlog::level::warn);
    TabTable table;
    EXPECT_FALSE(LoadTabTable(table, path));
    EXPECT_EQ(table.cells, nullptr);
    ASSERT_EQ(log.Texts().size(), 1u);
    EXPECT_NE(log.Texts()[0].find(path), std::string::npos) << log.Texts()[0];
  }
}

TEST_F(TabTableTest, UnreadableFileEndsInDiscError) {
  files_.Add("game:\\short.txt", "a\tb\r\n", {.shortReadBy = 2});
  TabTable table;
  EXPECT_DISC_ERROR(LoadTabTable(table, "game:\\none.txt"), "none\\.txt");
  EXPECT_DISC_ERROR(LoadTabTable(table, "game:\\short.txt"), "short\\.txt");
}

}  // namespace
}  // namespace game
