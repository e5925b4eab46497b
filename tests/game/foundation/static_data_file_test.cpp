/*
 * Checks the loader that turns a file of three-byte cells into rows of opaque colours, using files
 * held in memory. The fixture loads the synthetic module data first, and a test adds the bytes it
 * needs under a game path before it calls the loader.
 */
#include "game/foundation/static_data_file.h"

#include <gtest/gtest.h>

#include <string>

#include "game/module_data.h"
#include "tests/game/foundation/disc_error_expect.h"
#include "tests/game/foundation/memory_game_files.h"

namespace game {
namespace {

using testing::MemoryGameFiles;

class StaticDataFileTest : public ::testing::Test {
 protected:
  void SetUp() override { md::LoadSynthetic(); }
  MemoryGameFiles files_;
};

// Each byte is its own offset modulo 256, so a cell's colour follows from its index: cell 5 holds
// bytes 15, 16 and 17, which read as 0xFF0F1011.
std::string Cells(size_t count) {
  std::string bytes;
  for (size_t i = 0; i < count * 3; ++i) bytes += static_cast<char>(i & 0xFF);
  return bytes;
}

TEST_F(StaticDataFileTest, CellsBecomeOpaqueColoursInFileOrder) {
  std::string bytes = Cells(16 * 5);
  bytes[0] = '\xAB';
  bytes[1] = '\xCD';
  bytes[2] = '\xEF';
  bytes += "extra bytes beyond the table are not read";
  files_.Add("game:\\colours.bin", bytes);
  StaticDataFile table;
  LoadStaticDataFile(table, "game:\\colours.bin", 16, 5);
  EXPECT_EQ(table.rowCount, 16u);
  EXPECT_EQ(table.columnCount, 5u);
  ASSERT_EQ(table.rows.size(), 16u);
  ASSERT_EQ(table.rows[0].size(), 5u);
  EXPECT_EQ(table.rows[0][0], 0xFFABCDEFu);
  EXPECT_EQ(table.rows[0][1], 0xFF030405u);
  EXPECT_EQ(table.rows[1][0], 0xFF0F1011u);    // row 1 starts after the five cells of row 0
  EXPECT_EQ(table.rows[15][4], 0xFFED'EEEFu);  // cell 79: bytes 237, 238, 239

  table.Free();
  EXPECT_TRUE(table.rows.empty());
}

TEST_F(StaticDataFileTest, ExactSizeFileLoads) {
  files_.Add("game:\\colours.bin", Cells(2 * 3));
  StaticDataFile table;
  LoadStaticDataFile(table, "game:\\colours.bin", 2, 3);
  EXPECT_EQ(table.rows[1][2], 0xFF0F1011u);
}

TEST_F(StaticDataFileTest, MissingOrShortFileEndsInDiscError) {
  // A table of 16 by 5 cells needs 240 bytes, so this file lacks just the last byte of the last
  // cell.
  files_.Add("game:\\short.bin", Cells(16 * 5).substr(0, 239));
  EXPECT_DISC_ERROR(LoadStaticDataFile(StaticData(), "game:\\none.bin", 16, 5), "none\\.bin");
  EXPECT_DISC_ERROR(LoadStaticDataFile(StaticData(), "game:\\short.bin", 16, 5), "short\\.bin");
}

}  // namespace
}  // namespace game
