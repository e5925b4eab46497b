#include "game/gameplay/chart.h"

#include <cmath>
#include <cstring>
#include <string_view>

#include "game/flow/session_settings.h"
#include "game/foundation/crt.h"
#include "game/gameplay/chart_tuning.h"
#include "game/gameplay/gameplay_services.h"
#include "game/gameplay/tab_table.h"
#include "game/module_data.h"
#include "runtime/logging/logging.h"

namespace game {
namespace {

// Kinds in the order their keywords are tested; the first found wins.
constexpr int32_t kKindOfKeyword[18] = {11, 12, 13, 14, 15, 16, 17, 2,  9,
                                        3,  3,  4,  5,  7,  6,  8,  10, 18};
// Lane codes of the lane keywords: column 4 takes the first four, column 5 all seven.
constexpr int32_t kLaneOfKeyword[7] = {0, 2, 4, 6, 8, 9, 10};

std::string_view CellText(const TabTable& table, int32_t row, int32_t column) {
  const char* cell = table.GetCell(row, column);
  return cell != nullptr ? std::string_view(cell) : std::string_view();
}

bool StartsWith(std::string_view cell, const std::string& keyword, size_t length) {
  return std::strncmp(keyword.c_str(), std::string(cell).c_str(), length) == 0;
}

bool Contains(std::string_view cell, const std::string& keyword) {
  return cell.find(keyword) != std::string_view::npos;
}

float ReadFloat(std::string_view text) { return static_cast<float>(CrtAtof(text)); }

void ReadHeaderRow(const TabTable& table, int32_t row, const std::string& keyword, size_t length,
                   float& field) {
  if (StartsWith(CellText(table, row, 0), keyword, length)) {
    field = ReadFloat(CellText(table, row, 1));
  }
}

bool Usable(float value) { return value > 0.0f && std::isfinite(value); }

// The tempo divides every beat and the window every accuracy: one that is not a positive number
// would drop every row or judge every press as NaN (a window of 0 makes every press a miss), so
// it is refused with a warning naming the chart and the key. The field keeps its value when that
// is usable (an earlier chart's) and otherwise takes `fallback`, as it does when the chart has
// no such row and nothing usable was there before.
void ReadPositiveHeaderRow(const TabTable& table, int32_t row, const std::string& keyword,
                           size_t length, float fallback, float& field, std::string_view path) {
  const std::string_view key = std::string_view(keyword).substr(0, length);
  const float kept = Usable(field) ? field : fallback;
  if (StartsWith(CellText(table, row, 0), keyword, length)) {
    const float value = ReadFloat(CellText(table, row, 1));
    if (Usable(value)) {
      field = value;
      return;
    }
    LOOM_LOG_WARN("game", "{}: the header's {} of {} is not a positive number; {} is kept", path,
                  key, value, kept);
  } else if (!Usable(field)) {
    LOOM_LOG_WARN("game", "{}: the header has no {}; {} is used", path, key, kept);
  }
  field = kept;
}

// The lane code of a whole-text match among the first `count` lane keywords, or -1.
int32_t MatchLane(std::string_view cell, size_t count) {
  const auto& keywords = md::Data().kChartLaneKeywords;
  for (size_t k = 0; k < count; ++k) {
    if (cell == keywords[k]) return kLaneOfKeyword[k];
  }
  return -1;
}

}  // namespace

bool ChartRow::HasLaunchTime() const { return launchTime != md::Data().kChartNoLaunchTime; }

void ReadChartHeader(const TabTable& table, ChartTuning& tuning, std::string_view path) {
  const auto& md = md::Data();
  ReadPositiveHeaderRow(table, 1, md.kChartTempoKeyword, 7, kDefaultChartTempo, tuning.tempo, path);
  ReadHeaderRow(table, 2, md.kChartSecondKeyword, 10, tuning.at16);
  ReadHeaderRow(table, 3, md.kChartOffsetKeyword, 10, tuning.timeOffset);
  ReadPositiveHeaderRow(table, 4, md.kChartWindowKeyword, 11, kDefaultChartWindow,
                        tuning.windowSize, path);
}

float ChartBeatToSeconds(float beats, const ChartTuning& tuning) {
  const float perTempo = beats / tuning.tempo;
  return std::fma(perTempo, md::Data().kChartBeatScale, tuning.timeOffset);
}

bool ReadChartRow(const TabTable& table, int32_t row, const ChartTuning& tuning,
                  bool readCameraDistance, ChartRow& out) {
  const auto& md = md::Data();
  const int32_t columns = table.columns;
  out = ChartRow{};
  if (columns < 2 || CellText(table, row, 1).empty()) return false;

  const std::string_view launch = CellText(table, row, 0);
  out.launchTime =
      launch.empty() ? md.kChartNoLaunchTime : ChartBeatToSeconds(ReadFloat(launch), tuning);
  out.hitTime = ChartBeatToSeconds(ReadFloat(CellText(table, row, 1)), tuning);

  if (columns >= 3 && !CellText(table, row, 2).empty()) {
    out.screenColumn = CrtAtoi(CellText(table, row, 2));
  }

  const std::string_view kind = CellText(table, row, 3);
  if (columns >= 4 && !kind.empty()) {
    if (StartsWith(kind, md.kChartPrefixKeyword, 4)) out.flags = kChartFlagPrefixed;
    if (Contains(kind, md.kChartBonusKeyword) && !Services().IsCurrentSongBitSet() &&
        Session().onePlayerVariant == 0) {
      out.flags |= kChartFlagBonus;
    }
    if (Contains(kind, md.kChartModifier4Keyword)) out.flags |= kChartFlagModifier4;
    if (Contains(kind, md.kChartModifier8Keyword)) out.flags |= kChartFlagModifier8;
    for (size_t k = 0; k < md.kChartKindKeywords.size(); ++k) {
      if (Contains(kind, md.kChartKindKeywords[k])) {
        out.kind = kKindOfKeyword[k];
        break;
      }
    }
  }

  if (columns >= 5 && table.GetCell(row, 4) != nullptr) {
    out.laneCode = out.secondLaneCode = MatchLane(CellText(table, row, 4), 4);
  }
  const std::string_view second = CellText(table, row, 5);
  if (columns >= 6 && !second.empty()) {
    if (const int32_t lane = MatchLane(second, 7); lane >= 0) out.secondLaneCode = lane;
  }
  if (columns >= 7) out.launchPointText = table.GetCell(row, 6);
  if (readCameraDistance && columns >= 8 && table.GetCell(row, 7) != nullptr) {
    const std::string_view distance = CellText(table, row, 7);
    if (!distance.empty() && distance.front() == 'T') {
      out.cameraDistance = kTrackCameraDistance;
    } else if (!distance.empty()) {
      // Wraps as the console's multiply does rather than overflowing.
      out.cameraDistance = static_cast<int32_t>(static_cast<uint32_t>(CrtAtoi(distance)) * 10u);
    }
  }
  return true;
}

}  // namespace game
