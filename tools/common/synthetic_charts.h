// tools/common/synthetic_charts.h: the charts and camera tracks of the synthetic songs. A full
// chart has CR LF line ends, a 0.2 s window and at least 40 rows that use every kind keyword,
// every lane of columns 4 and 5, the prefix, bonus and modifier keywords, launch-point texts "N",
// a number and none, and camera distances "T" and a number; a plain chart is a few hits over every
// lane. The tracks are straight lines: the eye behind and above the look-at point, launch sites
// on the ground. Keywords come from the module data, which must be loaded.
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "game/module_data.h"
#include "tools/common/synthetic_songs.h"

namespace tools {

struct SyntheticChartRow {
  double hit = 0.0;
  double launch = -1.0;  // below 0: column 0 left empty
  int screenColumn = 0;
  std::string kind;      // column 3
  std::string lane;      // column 4
  std::string lane2;     // column 5
  std::string launchAt;  // column 6
  std::string camera;    // column 7
};

inline std::string SyntheticNumber(double value) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.3f", value);
  return text;
}

// Rows 0 to 5 (title, the four header rows at a tempo of 60, so beats are seconds, and the column
// headings), then the rows.
inline std::string SyntheticChartText(const std::string& title, double window,
                                      const std::vector<SyntheticChartRow>& rows) {
  const auto& md = game::md::Data();
  std::string text = "Chart\t" + title + "\r\n";
  text += md.kChartTempoKeyword + "\t60\r\n";
  text += md.kChartSecondKeyword + "\t2\r\n";
  text += md.kChartOffsetKeyword + "\t0\r\n";
  text += md.kChartWindowKeyword + "\t" + SyntheticNumber(window) + "\r\n";
  text += "Launch\tHit\tColumn\tKind\tLane\tSecond\tFrom\tCamera\r\n";
  for (const SyntheticChartRow& row : rows) {
    text += (row.launch < 0.0 ? std::string() : SyntheticNumber(row.launch)) + "\t" +
            SyntheticNumber(row.hit) + "\t" + std::to_string(row.screenColumn) + "\t" + row.kind +
            "\t" + row.lane + "\t" + row.lane2 + "\t" + row.launchAt + "\t" + row.camera + "\r\n";
  }
  return text;
}

// `count` rows from 1.5 s to the last hit, cycling through the keywords from `phase` on.
inline std::vector<SyntheticChartRow> SyntheticFullRows(double lastHit, int count, int phase) {
  const auto& md = game::md::Data();
  const auto& kinds = md.kChartKindKeywords;
  const auto& lanes = md.kChartLaneKeywords;
  std::vector<SyntheticChartRow> rows;
  const double first = 1.5;
  for (int i = 0; i < count; ++i) {
    const int k = i + phase;
    SyntheticChartRow row;
    row.hit = first + (lastHit - first) * i / (count - 1);
    row.launch = k % 5 == 4 ? -1.0 : row.hit - 1.25;
    row.screenColumn = k % 7 - 3;
    const std::string& kind = kinds[static_cast<size_t>(k % 18)];
    switch (k % 6) {
      case 1:
        row.kind = md.kChartPrefixKeyword + kind;
        break;
      case 2:
        row.kind = kind + md.kChartBonusKeyword;
        break;
      case 3:
        row.kind = kind + md.kChartModifier4Keyword;
        break;
      case 4:
        row.kind = kind + md.kChartModifier8Keyword;
        break;
      case 5:
        row.kind = md.kChartPrefixKeyword + kind + md.kChartBonusKeyword +
                   md.kChartModifier4Keyword + md.kChartModifier8Keyword;
        break;
      default:
        row.kind = kind;
        break;
    }
    row.lane = lanes[static_cast<size_t>(k % 4)];
    switch (k % 8) {
      case 1:
        row.lane2 = lanes[4];
        break;
      case 2:
        row.lane2 = lanes[5];
        break;
      case 3:
        row.lane2 = lanes[6];
        break;
      case 5:
        row.lane2 = lanes[static_cast<size_t>((k + 1) % 4)];
        break;
      case 6:
        row.lane2 = lanes[static_cast<size_t>((k + 3) % 4)];
        break;
      default:
        break;
    }
    switch (k % 4) {
      case 0:
        row.launchAt = "N";
        break;
      case 1:
        row.launchAt = std::to_string(k % 3);
        break;
      default:
        break;
    }
    if (k % 5 == 0) row.camera = "T";
    if (k % 5 == 1) row.camera = "3";
    rows.push_back(row);
  }
  return rows;
}

// A hit a second from 2 s to the last hit, over every lane and the first kinds.
inline std::vector<SyntheticChartRow> SyntheticPlainRows(double lastHit) {
  const auto& md = game::md::Data();
  std::vector<SyntheticChartRow> rows;
  int i = 0;
  for (double hit = 2.0; hit <= lastHit + 1e-9; hit += 1.0, ++i) {
    SyntheticChartRow row;
    row.hit = hit;
    row.launch = hit - 1.0;
    row.kind = md.kChartKindKeywords[static_cast<size_t>(7 + i % 4)];
    row.lane = md.kChartLaneKeywords[static_cast<size_t>(i % 4)];
    rows.push_back(row);
  }
  if (rows.empty() || rows.back().hit != lastHit) {
    SyntheticChartRow last = rows.empty() ? SyntheticChartRow{} : rows.back();
    last.hit = lastHit;
    last.launch = lastHit - 1.0;
    last.kind = md.kChartKindKeywords[7];
    last.lane = md.kChartLaneKeywords[0];
    rows.push_back(last);
  }
  return rows;
}

inline std::string SyntheticChartOf(const SyntheticSong& song) {
  const std::string title(SyntheticSongFilePart(song));
  switch (song.chart) {
    case SyntheticChart::kFull:
      return SyntheticChartText(title, 0.2, SyntheticFullRows(song.lastHitSeconds, 44, 0));
    case SyntheticChart::kSecond:
      return SyntheticChartText(title, 0.2, SyntheticFullRows(song.lastHitSeconds, 40, 9));
    case SyntheticChart::kPlain:
      break;
  }
  return SyntheticChartText(title, 0.2, SyntheticPlainRows(song.lastHitSeconds));
}

// A key-point list: one "x y z" line per point, in the file's units (the reader scales x and y
// by the plane scale and z by the depth scale).
inline std::string SyntheticKeyPoints(const std::vector<std::array<float, 3>>& points) {
  const auto& md = game::md::Data();
  std::string text;
  for (const auto& p : points) {
    text += SyntheticNumber(p[0] / md.kKeyPointPlaneScale) + " " +
            SyntheticNumber(p[1] / md.kKeyPointPlaneScale) + " " +
            SyntheticNumber(p[2] / md.kKeyPointDepthScale) + "\n";
  }
  return text;
}

struct SyntheticDataText {
  std::string name;  // inside the song's group folder
  std::string text;
};

// The eye and target tracks with their two side lists each, and the launch sites.
inline std::vector<SyntheticDataText> SyntheticTrackFiles(const SyntheticSong& song) {
  std::vector<SyntheticDataText> files;
  auto add = [&](std::string_view trackText, const std::vector<std::array<float, 3>>& main,
                 bool sides) {
    const std::string name = SyntheticTrackFile(song, trackText);
    files.push_back({name, SyntheticKeyPoints(main)});
    if (!sides) return;
    for (int side = 0; side < 2; ++side) {
      const std::array<float, 3> end = side == 0 ? main.front() : main.back();
      files.push_back({SyntheticSideListFile(name, side), SyntheticKeyPoints({end, end})});
    }
  };
  add(kSyntheticEyeTrackText, {{-10.0f, 20.0f, -120.0f}, {10.0f, 22.0f, -118.0f}}, true);
  add(kSyntheticTargetTrackText, {{0.0f, 15.0f, 0.0f}, {0.0f, 16.0f, 10.0f}}, true);
  add(kSyntheticLaunchSiteText,
      {{-40.0f, 0.0f, 10.0f},
       {-20.0f, 0.0f, 15.0f},
       {0.0f, 0.0f, 20.0f},
       {20.0f, 0.0f, 15.0f},
       {40.0f, 0.0f, 10.0f}},
      false);
  return files;
}

}  // namespace tools
