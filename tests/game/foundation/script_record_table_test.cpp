#include "game/foundation/script_record_table.h"

#include <gtest/gtest.h>

#include <lua.hpp>
#include <memory>
#include <string>

#include "game/foundation/colour_string.h"
#include "game/foundation/lua_table.h"
#include "game/module_data.h"

namespace game {
namespace {

class ScriptRecordTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    md::LoadSynthetic();
    state_.reset(luaL_newstate());
    luaopen_base(state_.get());
    lua_settop(state_.get(), 0);
  }

  // Runs a chunk in which `T`, `NAME`, `COLOUR`, `INT`, `X`, `Y`, `SX` and `SY` stand for the
  // module's global name and keys.
  void Run(std::string chunk) {
    const auto& md = md::Data();
    const std::pair<std::string, std::string> names[] = {
        {"T", md.kRecordTableName},  {"NAME", md.kRecordNameKey}, {"COLOUR", md.kRecordColourKey},
        {"INT", md.kRecordValueKey}, {"SX", md.kRecordFloatKey2}, {"SY", md.kRecordFloatKey3},
        {"X", md.kRecordFloatKey0},  {"Y", md.kRecordFloatKey1}};
    for (const auto& [from, to] : names) {
      for (size_t p = 0; (p = chunk.find("$" + from, p)) != std::string::npos;) {
        chunk.replace(p, from.size() + 1, to);
      }
    }
    ASSERT_EQ(luaL_dostring(state_.get(), chunk.c_str()), 0) << lua_tostring(state_.get(), -1);
  }

  lua_State* L() { return state_.get(); }

  struct Closer {
    void operator()(lua_State* s) const { lua_close(s); }
  };
  std::unique_ptr<lua_State, Closer> state_;
};

TEST_F(ScriptRecordTableTest, CopiesEveryRecord) {
  Run(R"($T = {
        { $NAME = "Title", $COLOUR = "255 128 0 64", $INT = 42, $X = 1.5, $Y = -2, $SX = 0.25, $SY = 4 },
        { $NAME = "Body" },
      })");
  std::vector<ScriptRecord> records;
  LoadScriptRecordTable(records, L());
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].name, "Title");
  EXPECT_EQ(records[0].colour, 0x40FF8000u);
  EXPECT_EQ(records[0].value, 42);
  EXPECT_EQ(records[0].numbers, (std::array<float, 4>{1.5f, -2.0f, 0.25f, 4.0f}));
  // Missing keys read as empty.
  EXPECT_EQ(records[1].name, "Body");
  EXPECT_EQ(records[1].colour, 0u);
  EXPECT_EQ(records[1].value, 0);
  EXPECT_EQ(records[1].numbers, (std::array<float, 4>{}));
  EXPECT_EQ(lua_gettop(L()), 0);
}

TEST_F(ScriptRecordTableTest, LongNamesAreCut) {
  Run(R"($T = { { $NAME = "abcdefghijklmnopqrstuvwxyz" }, { $NAME = "abcdefghijklmnopqrs" } })");
  std::vector<ScriptRecord> records;
  LoadScriptRecordTable(records, L());
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].name, "abcdefghijklmnopqrs");
  EXPECT_EQ(records[1].name, "abcdefghijklmnopqrs");
}

TEST_F(ScriptRecordTableTest, GlobalsThatAreNotRecordTablesLeaveTheRecords) {
  const char* chunks[] = {
      "",                                // no global
      "$T = 'a string'",                 // wrong type
      "$T = 12",                         // wrong type
      "$T = {}",                         // empty: nothing allocated
      "$T = { [2] = { $NAME = 'x' } }",  // no element 1
  };
  // A sparse table whose length is 2^25 with 26 entries: more records than the console's memory
  // holds.
  std::string sparse = "$T = {";
  for (int bit = 0; bit <= 25; ++bit) sparse += " [" + std::to_string(1 << bit) + "] = {},";
  sparse += " }";
  std::vector<std::string> all(std::begin(chunks), std::end(chunks));
  all.push_back(sparse);
  for (const std::string& chunk : all) {
    SCOPED_TRACE(chunk);
    SetUp();
    Run(chunk);
    std::vector<ScriptRecord> records(3);
    records[0].name = "kept";
    LoadScriptRecordTable(records, L());
    EXPECT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].name, "kept");
    EXPECT_EQ(lua_gettop(L()), 0);
  }
}

TEST_F(ScriptRecordTableTest, ElementsAndValuesOfTheWrongTypeReadAsEmpty) {
  Run(R"(
      local trap = setmetatable({}, { __index = function() error("must not be called") end })
      $T = {
        "not a table",
        { $NAME = 7, $COLOUR = {}, $INT = "12", $X = "x", $Y = true, $SX = 1e40, $SY = 0/0 },
        trap,
        { $INT = 1e12 },
        { $INT = -1e12 },
        { $INT = -2.9 },
      })");
  std::vector<ScriptRecord> records;
  LoadScriptRecordTable(records, L());
  ASSERT_EQ(records.size(), 6u);
  EXPECT_EQ(records[0].name, "");
  EXPECT_EQ(records[1].name, "7");  // a number reads as its text
  EXPECT_EQ(records[1].colour, 0u);
  EXPECT_EQ(records[1].value, 12);  // a numeric string reads as its number
  EXPECT_EQ(records[1].numbers[0], 0.0f);
  EXPECT_EQ(records[1].numbers[1], 0.0f);
  EXPECT_TRUE(std::isinf(records[1].numbers[2]));
  EXPECT_TRUE(std::isnan(records[1].numbers[3]));
  EXPECT_EQ(records[2].name, "");  // raw reads: the metamethod is never called
  EXPECT_EQ(records[3].value, 0x7FFFFFFF);
  EXPECT_EQ(records[4].value, static_cast<int32_t>(0x80000000u));
  EXPECT_EQ(records[5].value, -2);
  EXPECT_EQ(lua_gettop(L()), 0);
}

TEST_F(ScriptRecordTableTest, TableReadersLeaveTheStack) {
  Run("t = { s = 'text', n = 3.75 }");
  lua_getglobal(L(), "t");
  EXPECT_EQ(GetTableString(L(), "s"), "text");
  EXPECT_EQ(GetTableString(L(), "n"), "3.75");
  EXPECT_EQ(GetTableInt(L(), "n"), 3);
  EXPECT_EQ(GetTableFloat(L(), "n"), 3.75f);
  EXPECT_EQ(GetTableString(L(), "missing"), "");
  EXPECT_EQ(lua_gettop(L()), 1);
  lua_getfield(L(), -1, "n");
  EXPECT_EQ(lua_type(L(), -1), LUA_TNUMBER);  // reading it as text did not convert it
}

TEST(ColourStringTest, FourIntegersAsTheRunTimeScansThem) {
  const struct {
    const char* text;
    uint32_t colour;
  } cases[] = {
      {"255 255 255 255", 0xFFFFFFFFu},
      {"1 2 3 4", 0x04010203u},
      {"  10\t20\n30\r\n40 ", 0x280A141Eu},  // any blanks between and around
      {"+1 -0 2 3", 0x03010002u},
      {"1 2 3", 0x00010203u},             // missing numbers are 0
      {"12abc 5 6 7", 0x000C0000u},       // the second does not parse: it and the rest are 0
      {"1 2x 3 4", 0x00010200u},          // digits end a number, 'x' stops the next one
      {"1,2,3,4", 0x00010000u},           // no separator but blanks
      {"1 - 2 3", 0x00010000u},           // a sign needs its digits
      {"x y z w", 0x00000000u},           // nothing parses: every number is 0
      {"300 -5 7 999", 0xE72CFB07u},      // the low byte of each, not a clamp
      {"4294967551 0 0 0", 0x00FF0000u},  // 2^32 + 255: still its low byte
  };
  for (const auto& tc : cases) {
    uint32_t colour = 0xDAFDFEEDu;
    EXPECT_EQ(ParseColourString(colour, tc.text), tc.colour) << tc.text;
    EXPECT_EQ(colour, tc.colour) << tc.text;
  }
}

TEST(ColourStringTest, EmptyTextLeavesTheColour) {
  uint32_t colour = 0xDAFDFEEDu;
  EXPECT_EQ(ParseColourString(colour, ""), 0xDAFDFEEDu);
  EXPECT_EQ(ParseColourString(colour, std::string_view("\0 1 2 3", 8)), 0xDAFDFEEDu);
  EXPECT_EQ(ParseColourString(colour, " "), 0u);  // not empty: no number, every channel 0
}

}  // namespace
}  // namespace game
