/*
 * Checks how chart text becomes data: the header fills a tuning, and each row becomes times, a
 * kind, flags, lane codes, launch-point text and a camera distance. Tests build tab-separated
 * text, parse it into a table and read it with ReadChartHeader or ReadChartRow. The two readers
 * meet only through the tuning passed in, so row tests use the fixture's tuning and not the header
 * values in their own text. Keyword data, the services pointer and the session variant are shared
 * state, which the fixture sets before each test.
 */
#include "game/gameplay/chart.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/flow/session_settings.h"
#include "game/gameplay/chart_tuning.h"
#include "game/gameplay/gameplay_services.h"
#include "game/gameplay/tab_table.h"
#include "game/module_data.h"
#include "tests/support/log_capture.h"

namespace game {
namespace {

// Answers from a plain field at the moment of the call, so a test can flip the bit between two row
// reads.
class FakeServices final : public GameplayServices {
 public:
  bool IsCurrentSongBitSet() override { return songBitSet; }
  bool songBitSet = false;
};

// Hands Parse ownership of a buffer one byte longer than the text, for the closing NUL; the size
// passed leaves that byte out. A refused parse fails the test but still returns the table, since
// EXPECT_TRUE does not stop.
TabTable Table(const std::string& text) {
  auto bytes = std::make_unique<char[]>(text.size() + 1);
  std::memcpy(bytes.get(), text.data(), text.size());
  bytes[text.size()] = '\0';
  TabTable table;
  EXPECT_TRUE(table.Parse(std::move(bytes), static_cast<uint32_t>(text.size()), "chart"));
  return table;
}

// Five header rows and a blank row, then the given chart rows, CR LF throughout.
std::string Chart(const std::vector<std::string>& rows) {
  const auto& md = md::Data();
  std::string text = "title\r\n";
  text += md.kChartTempoKeyword + "\t120\r\n";
  text += md.kChartSecondKeyword + "\t2.5\r\n";
  text += md.kChartOffsetKeyword + "\t0.25\r\n";
  text += md.kChartWindowKeyword + "\t0.2\r\n";
  // Blank lines count as rows: title 0, keywords 1 to 4, this one 5, so the first given row is row
  // 6 counting from 0.
  text += "\r\n";
  for (const std::string& row : rows) text += row + "\r\n";
  return text;
}

class ChartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come first: Chart and the tests take their keywords from this data.
    md::LoadSynthetic();
    SetGameplayServices(&services_);
    // The session outlives a test, and the bonus test leaves the variant at 1.
    Session().onePlayerVariant = 0;
    tuning_ = ChartTuning{};
    // At 60 beats a minute and no offset a beat is one second, so times in cells read back
    // unchanged: "1.5" gives 1.5.
    tuning_.tempo = 60.0f;
  }
  // services_ dies with the fixture, so the shared pointer must be dropped before then.
  void TearDown() override { SetGameplayServices(nullptr); }

  // The row's launch-point text points into the table, which the fixture keeps until the next.
  ChartRow Row(const std::string& cells, bool readCameraDistance = true) {
    table_ = Table(Chart({cells}));
    ChartRow row;
    EXPECT_TRUE(ReadChartRow(table_, kFirstChartRow, tuning_, readCameraDistance, row)) << cells;
    return row;
  }

  FakeServices services_;
  TabTable table_;
  ChartTuning tuning_;
};

TEST_F(ChartTest, ManifestKeywordsKeepTheirLengthsAndOrder) {
  const auto& md = md::Data();
  EXPECT_EQ(md.kChartTempoKeyword.size(), 7u);
  EXPECT_EQ(md.kChartSecondKeyword.size(), 10u);
  EXPECT_EQ(md.kChartOffsetKeyword.size(), 10u);
  EXPECT_EQ(md.kChartWindowKeyword.size(), 11u);
  EXPECT_EQ(md.kChartPrefixKeyword.size(), 4u);
  const auto& kinds = md.kChartKindKeywords;
  bool someContainsALater = false;
  for (size_t a = 0; a < kinds.size(); ++a) {
    for (size_t b = a + 1; b < kinds.size(); ++b) {
      // The first keyword found in test order wins, so one contained in a later keyword would hide
      // it for good. The reverse is allowed, and the check after the loops demands at least one
      // such pair.
      EXPECT_EQ(kinds[b].find(kinds[a]), std::string::npos) << kinds[a] << " in " << kinds[b];
      someContainsALater |= kinds[a].find(kinds[b]) != std::string::npos;
    }
  }
  EXPECT_TRUE(someContainsALater) << "the order of the kind tests is not exercised";
}

TEST_F(ChartTest, HeaderSetsTheTuningByPrefix) {
  const auto& md = md::Data();
  ChartTuning tuning;
  tuning.tempo = 1.0f;
  tuning.windowSize = 9.0f;
  // Row 1 with text after the keyword still matches; row 4's keyword is wrong, so it stays.
  const TabTable table =
      Table("t\r\n" + md.kChartTempoKeyword + "xyz\t150.5\r\n" + md.kChartSecondKeyword +
            "\t3\r\n" + md.kChartOffsetKeyword + "\t-0.5\r\n" + "Window\t0.1\r\n");
  ReadChartHeader(table, tuning, "chart");
  EXPECT_EQ(tuning.tempo, 150.5f);
  EXPECT_EQ(tuning.at16, 3.0f);
  EXPECT_EQ(tuning.timeOffset, -0.5f);
  EXPECT_EQ(tuning.windowSize, 9.0f);
}

// A tempo or window that is not a positive number would drop every row or judge every press as
// NaN: it is refused, named with the file, and the field keeps the value it had.
TEST_F(ChartTest, AHeaderTempoOrWindowThatIsNotPositiveIsRefused) {
  const auto& md = md::Data();
  // 1e39 is beyond the float range (about 3.4e38), so it belongs with the infinities.
  for (const char* value : {"0", "-2", "nan", "inf", "1e39"}) {
    SCOPED_TRACE(value);
    ChartTuning tuning;
    tuning.tempo = 120.0f;
    tuning.windowSize = 0.2f;
    // The two blank rows keep the window keyword at row 4, its place in a full header. They draw
    // no warning themselves: exactly two lines are expected, one each for tempo and window.
    const TabTable table = Table(std::string("t\r\n") + md.kChartTempoKeyword + "\t" + value +
                                 "\r\n\r\n\r\n" + md.kChartWindowKeyword + "\t" + value + "\r\n");
    fwk::test::CategoryCapture log("game", spdlog::level::warn);
    ReadChartHeader(table, tuning, "game:\\Songs\\a.txt");
    EXPECT_EQ(tuning.tempo, 120.0f);
    EXPECT_EQ(tuning.windowSize, 0.2f);
    const std::vector<std::string> lines = log.Texts();
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string& line : lines) {
      EXPECT_NE(line.find("game:\\Songs\\a.txt"), std::string::npos) << line;
    }
  }
}

// The first chart after start finds both fields at 0: a refused or missing tempo or window must
// not leave them there (every press a miss, every beat a division by 0), and must say so.
TEST_F(ChartTest, AFreshTuningTakesTheDefaultsForATempoOrWindowItCannotUse) {
  const auto& md = md::Data();
  struct Case {
    const char* name;
    std::string header;  // rows 1 to 4
    float tempo;
    float window;
    std::vector<std::string> warned;  // the keys the warnings name
  };
  const std::string tempo = md.kChartTempoKeyword.substr(0, 7);
  const std::string window = md.kChartWindowKeyword.substr(0, 11);
  const std::vector<Case> cases = {
      {"zeros",
       tempo + "\t0\r\n\r\n\r\n" + window + "\t0\r\n",
       kDefaultChartTempo,
       kDefaultChartWindow,
       {tempo, window}},
      {"no rows", "\r\n\r\n\r\n\r\n", kDefaultChartTempo, kDefaultChartWindow, {tempo, window}},
      {"window only refused",
       tempo + "\t90\r\n\r\n\r\n" + window + "\t-1\r\n",
       90.0f,
       kDefaultChartWindow,
       {window}},
      {"both usable", tempo + "\t90\r\n\r\n\r\n" + window + "\t0.3\r\n", 90.0f, 0.3f, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChartTuning tuning;  // as at start: both 0
    const TabTable table = Table("t\r\n" + c.header);
    fwk::test::CategoryCapture log("game", spdlog::level::warn);
    ReadChartHeader(table, tuning, "pack4:\\tide_clock_easy.txt");
    EXPECT_EQ(tuning.tempo, c.tempo);
    EXPECT_EQ(tuning.windowSize, c.window);
    const std::vector<std::string> lines = log.Texts();
    // Stops the test on a mismatch, because the loop below indexes c.warned by log line. The order
    // counts too: tempo is named before window.
    ASSERT_EQ(lines.size(), c.warned.size()) << ::testing::PrintToString(lines);
    for (size_t k = 0; k < lines.size(); ++k) {
      EXPECT_NE(lines[k].find("pack4:\\tide_clock_easy.txt"), std::string::npos) << lines[k];
      EXPECT_NE(lines[k].find(c.warned[k]), std::string::npos) << lines[k];
    }
  }
}

TEST_F(ChartTest, BeatsBecomeSecondsWithOneRounding) {
  tuning_.tempo = 120.0f;
  tuning_.timeOffset = 0.1f;
  const float v = 7.3f;
  // The product and the offset are rounded together by fma; a separate multiply and add could
  // differ in the last bit and fail this exact comparison. Here 7.3 beats at 120 take about 3.65
  // s, plus 0.1 gives about 3.75 s.
  EXPECT_EQ(ChartBeatToSeconds(v, tuning_), std::fma(v / 120.0f, md::Data().kChartBeatScale, 0.1f));
  tuning_.tempo = 60.0f;
  tuning_.timeOffset = 0.0f;
  EXPECT_EQ(ChartBeatToSeconds(2.0f, tuning_), 2.0f);
}

TEST_F(ChartTest, RowsWithoutAHitTimeAreSkipped) {
  ChartRow row;
  // Three ways to lack a hit time: an empty column 1, a row that ends before it, and no row at
  // all.
  EXPECT_FALSE(ReadChartRow(Table(Chart({"1\t\t3"})), kFirstChartRow, tuning_, true, row));
  EXPECT_FALSE(ReadChartRow(Table(Chart({"1"})), kFirstChartRow, tuning_, true, row));
  EXPECT_FALSE(ReadChartRow(Table(Chart({})), kFirstChartRow, tuning_, true, row));
}

TEST_F(ChartTest, ReadsTimesColumnsAndDefaults) {
  const ChartRow full = Row("1.5\t2\t-3\t\tRuby\t\t\t");
  EXPECT_EQ(full.launchTime, 1.5f);
  EXPECT_EQ(full.hitTime, 2.0f);
  EXPECT_TRUE(full.HasLaunchTime());
  EXPECT_EQ(full.screenColumn, -3);
  EXPECT_EQ(full.kind, -1);
  EXPECT_EQ(full.flags, 0);
  EXPECT_EQ(full.laneCode, 0);
  EXPECT_EQ(full.secondLaneCode, 0);
  EXPECT_STREQ(full.launchPointText, "");
  EXPECT_EQ(full.cameraDistance, -1);

  // This call replaces the table, so full.launchPointText must not be read after it. The short row
  // also shows that a missing column differs from an empty one: column 6 gives nullptr here but ""
  // above, and the loader places the launch point differently for each.
  const ChartRow bare = Row("\t4");
  EXPECT_FALSE(bare.HasLaunchTime());
  EXPECT_EQ(bare.hitTime, 4.0f);
  EXPECT_EQ(bare.laneCode, -1);
  EXPECT_EQ(bare.secondLaneCode, -1);
  EXPECT_EQ(bare.launchPointText, nullptr);
}

TEST_F(ChartTest, KindsAndFlagsFromColumn3) {
  const auto& md = md::Data();
  const auto& k = md.kChartKindKeywords;
  const struct {
    std::string cell;
    int32_t kind;
    int32_t flags;
  } cases[] = {
      {k[7], 2, 0},
      // Kind A contains kind H and comes first in the order.
      {k[0], 11, 0},
      // Two keywords: the earlier in the test order wins, not the earlier in the text.
      {k[17] + k[1], 12, 0},
      {k[9], 3, 0},
      {k[10], 3, 0},
      {k[16], 10, 0},
      {"nothing", -1, 0},
      {md.kChartPrefixKeyword + k[3], 14, kChartFlagPrefixed},
      {"x" + md.kChartPrefixKeyword, -1, 0},
      {md.kChartBonusKeyword + md.kChartModifier4Keyword + md.kChartModifier8Keyword, -1,
       kChartFlagBonus | kChartFlagModifier4 | kChartFlagModifier8},
  };
  // Kind and flags are found independently: bonus and modifier keywords combine while the kind
  // stays -1. Two keywords may share a kind, as both 3s do. The prefix counts only at the start of
  // the cell, so an "x" before it leaves the flag clear.
  for (const auto& c : cases) {
    const ChartRow row = Row("\t1\t0\t" + c.cell);
    EXPECT_EQ(row.kind, c.kind) << c.cell;
    EXPECT_EQ(row.flags, c.flags) << c.cell;
  }
}

TEST_F(ChartTest, BonusOnlyWhileTheSongBitIsClearInVariant0) {
  const std::string cells = "\t1\t0\t" + md::Data().kChartBonusKeyword;
  EXPECT_EQ(Row(cells).flags, kChartFlagBonus);
  services_.songBitSet = true;
  EXPECT_EQ(Row(cells).flags, 0);
  // Cleared again so that the variant alone accounts for the missing flag below.
  services_.songBitSet = false;
  Session().onePlayerVariant = 1;
  EXPECT_EQ(Row(cells).flags, 0);
}

TEST_F(ChartTest, LaneCodesFromColumns4And5) {
  // Lane names must match whole, so "Rubyx" gives -1, unlike header keywords, which match by
  // prefix. An empty or unknown second cell takes the first lane's code: "Ruby" with "bad" gives 0
  // and 0. "All" is refused as a first lane, and a bad first lane does not spoil a good second
  // one.
  const struct {
    std::string lane;
    std::string second;
    int32_t laneCode;
    int32_t secondLaneCode;
  } cases[] = {
      {"Ruby", "", 0, 0},     {"Jade", "", 2, 2},       {"Blue", "", 4, 4},
      {"Gold", "", 6, 6},     {"Gold", "Ruby", 6, 0},   {"Ruby", "All", 0, 8},
      {"Ruby", "Pair", 0, 9}, {"Ruby", "Cross", 0, 10}, {"Ruby", "bad", 0, 0},
      {"All", "", -1, -1},    {"bad", "Blue", -1, 4},   {"Rubyx", "", -1, -1},
  };
  for (const auto& c : cases) {
    const ChartRow row = Row("\t1\t0\t\t" + c.lane + "\t" + c.second);
    EXPECT_EQ(row.laneCode, c.laneCode) << c.lane << "/" << c.second;
    EXPECT_EQ(row.secondLaneCode, c.secondLaneCode) << c.lane << "/" << c.second;
  }
}

TEST_F(ChartTest, CameraDistanceFromColumn7) {
  // A number is multiplied by 10, so "3" gives 30, and a cell starting with "T" selects the track
  // distance. The product wraps at 32 bits: 2147483647 times 10 is 5 times 2^32 less 10, which
  // leaves -10. With reading switched off, even "3" gives -1, the same as an empty cell.
  const struct {
    std::string cell;
    bool read;
    int32_t distance;
  } cases[] = {
      {"T", true, kTrackCameraDistance},
      {"Track", true, kTrackCameraDistance},
      {"3", true, 30},
      {"", true, -1},
      {"3", false, -1},
      {"2147483647", true, -10},
  };
  for (const auto& c : cases) {
    const ChartRow row = Row("\t1\t0\t\tRuby\t\tsite\t" + c.cell, c.read);
    EXPECT_EQ(row.cameraDistance, c.distance) << c.cell;
    EXPECT_STREQ(row.launchPointText, "site");
  }
}

}  // namespace
}  // namespace game
