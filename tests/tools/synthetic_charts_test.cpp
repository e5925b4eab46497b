/*
 * Generates the text of the synthetic songs' charts, reads it back through the game's own table,
 * header and row readers, and checks what comes out. Summarise reduces a chart to a few totals and
 * sets of distinct values, and the tests compare most sets exactly, so an extra value fails as a
 * missing one does. The fixture loads the synthetic module data and installs the gameplay services
 * before each test. The last test checks the names of a song's track files instead.
 */
#include "tools/common/synthetic_charts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>

#include "game/flow/session_settings.h"
#include "game/gameplay/chart.h"
#include "game/gameplay/chart_tuning.h"
#include "game/gameplay/gameplay_services.h"
#include "game/gameplay/tab_table.h"

namespace tools {
namespace {

class NoSongBit final : public game::GameplayServices {
 public:
  bool IsCurrentSongBitSet() override { return false; }
};

// What a chart of the synthetic data holds, read as the game reads it.
struct ChartSummary {
  int rows = 0;
  float window = 0.0f;
  float lastHit = 0.0f;
  bool crlf = true;
  std::set<int32_t> kinds, lanes, secondLanes, flags, cameras;
  std::set<std::string> launchTexts;
};

ChartSummary Summarise(const std::string& text) {
  ChartSummary out;
  // A line feed at the very start counts as bare, since nothing stands before it.
  for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
    out.crlf = out.crlf && at > 0 && text[at - 1] == '\r';
  }
  // The extra byte takes along the string's terminating null, while the size handed to Parse
  // leaves it out. The table takes over the buffer.
  auto bytes = std::make_unique<char[]>(text.size() + 1);
  std::memcpy(bytes.get(), text.data(), text.size() + 1);
  game::TabTable table;
  EXPECT_TRUE(table.Parse(std::move(bytes), static_cast<uint32_t>(text.size()), "chart"));
  game::ChartTuning tuning;
  game::ReadChartHeader(table, tuning, "chart");
  out.window = tuning.windowSize;
  for (int32_t r = game::kFirstChartRow; r < table.rows; ++r) {
    game::ChartRow row;
    // A row the game refuses is not counted and adds nothing to the sets.
    if (!game::ReadChartRow(table, r, tuning, true, row)) continue;
    ++out.rows;
    out.lastHit = std::max(out.lastHit, row.hitTime);
    out.kinds.insert(row.kind);
    out.lanes.insert(row.laneCode);
    out.secondLanes.insert(row.secondLaneCode);
    // Splits the mask into its bits: flags of 5 add 1 and 4.
    for (int32_t flag : {1, 2, 4, 8}) {
      if ((row.flags & flag) != 0) out.flags.insert(flag);
    }
    out.cameras.insert(row.cameraDistance);
    // A null pointer is kept apart from an empty text. Whatever is neither of these nor "N" is
    // filed as "number" without being parsed.
    const std::string launchText = row.launchPointText != nullptr ? row.launchPointText : "(none)";
    out.launchTexts.insert(
        launchText == "N" || launchText.empty() || launchText == "(none)" ? launchText : "number");
  }
  return out;
}

class SyntheticChartsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game::md::LoadSynthetic();
    game::SetGameplayServices(&services_);
    game::Session().onePlayerVariant = 0;
  }
  // The services are a member of the fixture, so the game's pointer has to be cleared before they
  // are destroyed.
  void TearDown() override { game::SetGameplayServices(nullptr); }
  NoSongBit services_;
};

TEST_F(SyntheticChartsTest, EverySongsChartPlaysThroughItsMusic) {
  for (const SyntheticSong& song : kSyntheticSongs) {
    SCOPED_TRACE(song.baseName);
    const ChartSummary chart = Summarise(SyntheticChartOf(song));
    EXPECT_TRUE(chart.crlf);
    EXPECT_EQ(chart.window, 0.2f);
    EXPECT_GE(chart.rows, 2);
    EXPECT_FLOAT_EQ(chart.lastHit, static_cast<float>(song.lastHitSeconds));
    EXPECT_EQ(chart.lanes, (std::set<int32_t>{0, 2, 4, 6}));
    EXPECT_EQ(chart.kinds.count(-1), 0u);
  }
}

TEST_F(SyntheticChartsTest, TheRichChartsUseEveryKeyword) {
  int rich = 0;
  for (const SyntheticSong& song : kSyntheticSongs) {
    if (song.chart == SyntheticChart::kPlain) continue;
    SCOPED_TRACE(song.baseName);
    ++rich;
    const ChartSummary chart = Summarise(SyntheticChartOf(song));
    EXPECT_GE(chart.rows, 40);
    EXPECT_EQ(chart.kinds,
              (std::set<int32_t>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}));
    EXPECT_EQ(chart.secondLanes, (std::set<int32_t>{0, 2, 4, 6, 8, 9, 10}));
    EXPECT_EQ(chart.flags, (std::set<int32_t>{1, 2, 4, 8}));
    EXPECT_EQ(chart.cameras, (std::set<int32_t>{-2, -1, 30}));
    // "(none)" is not in the set, so each row read must have a launch text, even if an empty one.
    EXPECT_EQ(chart.launchTexts, (std::set<std::string>{"N", "number", ""}));
  }
  // Without this the test would pass with nothing checked if the songs were all plain.
  EXPECT_GE(rich, 2);
}

TEST_F(SyntheticChartsTest, EyeAndTargetTracksHaveTheirSideLists) {
  const auto files = SyntheticTrackFiles(kSyntheticSongs[0]);
  std::set<std::string> names;
  for (const auto& file : files) names.insert(file.name);
  EXPECT_EQ(names,
            (std::set<std::string>{"lantern_waltz_eye.txt", "lantern_waltz_eye_alt1.txt",
                                   "lantern_waltz_eye_alt2.txt", "lantern_waltz_target.txt",
                                   "lantern_waltz_target_alt1.txt", "lantern_waltz_target_alt2.txt",
                                   "lantern_waltz_sites.txt"}));
}

}  // namespace
}  // namespace tools
