/*
 * Parses parameter files given as text and compares the whole resulting table, points and header
 * values, with what the format calls for. Cases() pairs each text with its expected points, and
 * the first test parses it into a table with old contents and into a fresh one. The second test
 * goes through LoadSongParameters with in-memory files. Scales, defaults and header keywords come
 * from the module data, so LoadSynthetic has to run before Cases() is called.
 */
#include "game/online/song_parameters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/module_data.h"
#include "tests/game/foundation/disc_error_expect.h"
#include "tests/game/foundation/memory_game_files.h"

namespace game {
namespace {

struct Point {
  float x, y, z;
};

// A point as the file writes it, scaled as the loader stores it.
Point Scaled(float x, float y, float z) {
  // x and y share one scale while z has its own.
  const auto& md = md::Data();
  return {x * md.kParameterScaleXY, y * md.kParameterScaleXY, z * md.kParameterScaleZ};
}

// What a point holds where its line gave no value, which differs from the 0 that an empty column
// gives.
Point Unset() {
  const float b = md::Data().kSongDefaultB;
  return {b, b, b};
}

struct ParameterCase {
  const char* name;
  std::string text;
  std::vector<Point> points;  // the whole table, count included
  // Header values as stored; nothing means the value before the load (set to 99 by the test).
  std::optional<float> header1 = std::nullopt;
  std::optional<float> header2 = std::nullopt;
  std::optional<float> header3 = std::nullopt;
};

// Adds no line end, so each case chooses its own: both characters, one of them or none.
std::string H1(std::string_view value) {
  return md::Data().kParameterHeaderKeyword1 + std::string(value);
}
std::string H2(std::string_view value) {
  return md::Data().kParameterHeaderKeyword2 + std::string(value);
}
std::string H3(std::string_view value) {
  return md::Data().kParameterHeaderKeyword3 + std::string(value);
}

std::vector<ParameterCase> Cases() {
  // 253 zeros, a 7 and 46 fives make 300 characters. The 7 is the 254th, so a cut there gives 7,
  // while one character more would give 75 and one fewer 0.
  const std::string longNumber = std::string(253, '0') + "7" + std::string(46, '5');
  // The number of points is the number of line feeds in the file, header lines included. Three
  // headers and one point line have four line feeds: "1 2 3" fills the first point and three stay
  // unset. In "1 2 3\n4 5 6" the single point is used up by the first line, so the second is
  // dropped. Headers ended by carriage returns alone add no points.
  return {
      {"no headers: one point a line feed", "1 2 3\n4 5 6\n", {Scaled(1, 2, 3), Scaled(4, 5, 6)}},
      {"all three headers: their line feeds count as points that stay unset",
       H1("1.5") + "\r\n" + H2("2") + "\r\n" + H3("3") + "\r\n1 2 3\n",
       {Scaled(1, 2, 3), Unset(), Unset(), Unset()},
       1.5f,
       2.0f,
       3.0f},
      {"a last line without a line feed is read only when a point is left for it",
       H1("1") + "\r\n7 8 9",
       {Scaled(7, 8, 9)},
       1.0f},
      {"a last line without a line feed and no point left is dropped",
       "1 2 3\n4 5 6",
       {Scaled(1, 2, 3)}},
      {"two spaces make an empty column", "1 2  3\n", {Scaled(1, 2, 0)}},
      {"short lines keep the rest unset",
       "1\n1\t2\n",
       {{Scaled(1, 0, 0).x, Unset().y, Unset().z},
        {Scaled(1, 2, 0).x, Scaled(1, 2, 0).y, Unset().z}}},
      {"a fourth number is ignored", "1 2 3 4\n", {Scaled(1, 2, 3)}},
      {"a header out of order is read as a point line",
       H2("2") + "\r\n" + H1("1") + "\r\n",
       {{0.0f, Unset().y, Unset().z}, Unset()},
       std::nullopt,
       2.0f},
      {"an empty file", "", {}},
      {"a last header without any line end", H1("2.5"), {}, 2.5f},
      {"headers ended by line feeds alone",
       H1("2") + "\n" + H2("3") + "\n" + H3("4") + "\n5 6 7\n",
       {Scaled(5, 6, 7), Unset(), Unset(), Unset()},
       2.0f,
       3.0f,
       4.0f},
      {"headers ended by carriage returns alone",
       H1("2") + "\r" + H2("3") + "\r1 2 3\n",
       {Scaled(1, 2, 3)},
       2.0f,
       3.0f},
      {"a number of 300 characters converts from its first 254",
       longNumber + " " + longNumber + "\n",
       {{Scaled(7, 7, 0).x, Scaled(7, 7, 0).y, Unset().z}}},
      {"a header value of 300 characters converts from its first 254",
       H1(longNumber) + "\r\n",
       {Unset()},
       7.0f},
  };
}

TEST(SongParametersTest, FilesFillTheTableAsTheFormatSays) {
  md::LoadSynthetic();
  for (const ParameterCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    ParameterTable table;
    // 99 occurs in none of the texts, so a header value that is still 99 was not written by the
    // parser.
    table.headerValue1 = table.headerValue2 = table.headerValue3 = 99.0f;
    table.points.assign(5, {});  // replaced by the load
    ParseSongParameters({reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size()}, table);
    // Both sizes are asserted first, because the loop indexes the points.
    ASSERT_EQ(table.pointCount, static_cast<int32_t>(c.points.size()));
    ASSERT_EQ(table.points.size(), c.points.size());
    for (size_t k = 0; k < c.points.size(); ++k) {
      // Exact comparison works because the expected value is the product of the same number and
      // scale.
      EXPECT_EQ(table.points[k].x, c.points[k].x) << k;
      EXPECT_EQ(table.points[k].y, c.points[k].y) << k;
      EXPECT_EQ(table.points[k].z, c.points[k].z) << k;
    }
    EXPECT_EQ(table.headerValue1, c.header1.value_or(99.0f));
    EXPECT_EQ(table.headerValue2, c.header2.value_or(99.0f));
    EXPECT_EQ(table.headerValue3, c.header3.value_or(99.0f));
    // Into a table with no room of its own: nothing is written past its points.
    ParameterTable fresh;
    ParseSongParameters({reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size()}, fresh);
    EXPECT_EQ(fresh.points.size(), c.points.size());
  }
}

TEST(SongParametersTest, TwoFilesFillTwoTablesAndAMissingFileIsADiscError) {
  md::LoadSynthetic();
  testing::MemoryGameFiles files;
  files.Add("game:\\Songs\\a.txt", "1 2 3\n");
  files.Add("game:\\Songs\\b.txt", "4 5 6\n7 8 9\n");
  std::array<ParameterTable, 2> tables;
  EXPECT_TRUE(LoadSongParameters(tables, "game:\\Songs\\a.txt", "game:\\Songs\\b.txt"));
  EXPECT_EQ(tables[0].pointCount, 1);
  EXPECT_EQ(tables[1].pointCount, 2);
  EXPECT_EQ(tables[1].points[1].x, Scaled(7, 8, 9).x);
  // With one path given, just the first table is loaded: its count goes from 1 to the 2 lines of
  // b.txt.
  EXPECT_TRUE(LoadSongParameters(tables, "game:\\Songs\\b.txt"));
  EXPECT_EQ(tables[0].pointCount, 2);
  // The expected message is a regular expression, so the backslashes and the dot in the path have
  // to be escaped.
  EXPECT_DISC_ERROR(LoadSongParameters(tables, "game:\\Songs\\missing.txt"),
                    testing::RegexEscape("game:\\Songs\\missing.txt"));
}

}  // namespace
}  // namespace game
