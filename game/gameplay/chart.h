// game/gameplay/chart.h: how a chart table reads. Rows 1 to 4 are the header, a keyword in
// column 0 and a number in column 1, setting the chart tuning; from row 6 on each row is one
// firework cue: launch and hit times (beats, or seconds at a tempo of the beat scale), screen
// column, flags and kind, lane codes, launch-point text and camera distance. Every keyword is
// module data, matched by fixed-length prefix, substring or whole text as each column wants.
#pragma once

#include <cstdint>
#include <string_view>

namespace game {

class TabTable;
struct ChartTuning;

inline constexpr int32_t kFirstChartRow = 6;
// A camera distance taken from the camera tracks rather than the chart.
inline constexpr int32_t kTrackCameraDistance = -2;

// Flags of a chart row.
inline constexpr int32_t kChartFlagBonus = 1;
inline constexpr int32_t kChartFlagPrefixed = 2;
inline constexpr int32_t kChartFlagModifier4 = 4;
inline constexpr int32_t kChartFlagModifier8 = 8;

struct ChartRow {
  float hitTime = 0.0f;
  float launchTime = 0.0f;  // the no-launch-time constant when the row has none
  int32_t screenColumn = 0;
  int32_t flags = 0;
  int32_t kind = -1;  // 2 to 18; -1 when no kind keyword matched
  int32_t laneCode = -1;
  int32_t secondLaneCode = -1;
  const char* launchPointText = nullptr;  // column 6, null when the table is narrower
  int32_t cameraDistance = -1;            // -1 leaves the camera alone

  bool HasLaunchTime() const;
};

// What a chart plays with when neither its header nor an earlier chart gave a usable tempo or
// window: a common tempo, and the window of the game's own charts (seconds).
inline constexpr float kDefaultChartTempo = 120.0f;
inline constexpr float kDefaultChartWindow = 0.2f;

// The header rows into the tuning; a row whose keyword does not match leaves its field. A tempo
// or window that is not a positive number is refused with a warning naming `path` and the key,
// and the field keeps its value; a tempo or window still not positive after the header (refused,
// or no row, on a fresh tuning) becomes the default above, with a warning.
void ReadChartHeader(const TabTable& table, ChartTuning& tuning, std::string_view path);

// A beat value of the chart in seconds, at the tuning's tempo and offset.
float ChartBeatToSeconds(float beats, const ChartTuning& tuning);

// Reads row `row`; false for a row that is skipped (no hit time, or a table of one column).
// `readCameraDistance` is off in two-player play, which keeps -1.
bool ReadChartRow(const TabTable& table, int32_t row, const ChartTuning& tuning,
                  bool readCameraDistance, ChartRow& out);

}  // namespace game
