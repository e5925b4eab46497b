// The chart loader: a song's table into the timeline's chart events, one per row, player and
// section, with the shells' burst points on the camera tracks and their launch points.
#include <cmath>
#include <string>

#include "game/flow/game_instance.h"
#include "game/flow/session_settings.h"
#include "game/gameplay/chart.h"
#include "game/gameplay/chart_events.h"
#include "game/gameplay/chart_tuning.h"
#include "game/gameplay/gameplay_services.h"
#include "game/gameplay/launch_points.h"
#include "game/gameplay/path_points.h"
#include "game/gameplay/rhythm.h"
#include "game/gameplay/tab_table.h"
#include "game/module_data.h"
#include "runtime/logging/logging.h"

namespace game {
namespace {

constexpr int kEyeTrack = 0;
constexpr int kTargetTrack = 1;
constexpr int32_t kPlayerColumnOffset = 4;

float Distance(const Vector3& a, const Vector3& b) {
  const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

struct Placement {
  PlayTimeline& timeline;
  const ChartRow& row;
  float shellSpeed;
  int32_t cameraDistance;

  float Flight(const Vector3& launch, const Vector3& burst) const {
    if (row.HasLaunchTime()) return row.hitTime - row.launchTime;
    return Distance(launch, burst) / shellSpeed;
  }

  ChartCue Cue(const Vector3& launch, const Vector3& burst, float flight, float hit, int32_t player,
               uint8_t section) const {
    ChartCue cue;
    cue.launchPoint = launch;
    cue.burstPoint = burst;
    cue.flightTime = flight;
    cue.hitTime = hit;
    cue.flags = row.flags;
    cue.kind = row.kind;
    cue.laneCode = row.laneCode;
    cue.secondLaneCode = row.secondLaneCode;
    cue.player = player;
    cue.cameraDistance = cameraDistance;
    cue.section = section;
    return cue;
  }

  // A first-section event; one whose launch lies before the clock starts in flight, on the
  // straight line to its burst point.
  void First(const Vector3& launch, const Vector3& burst, float flight, int32_t player) const {
    const float now = PlayClock().latest;
    const float hit = row.hitTime;
    if (!(now > hit - flight)) {
      CreateChartEvent(timeline, Cue(launch, burst, flight, hit, player, 0));
      return;
    }
    const float remaining = hit - now;
    const float f = remaining / flight;
    const Vector3 start{burst.x - (burst.x - launch.x) * f, burst.y - (burst.y - launch.y) * f,
                        burst.z - (burst.z - launch.z) * f};
    CreateChartEvent(timeline, Cue(start, burst, remaining, hit, player, 0));
  }

  // A second-section event, by where its launch and hit lie against the loop region.
  void Second(const Vector3& launch, const Vector3& burst, float flight, int32_t player) const {
    const auto& md = md::Data();
    GameplayServices& services = Services();
    const SessionSettings& session = Session();
    const float s = services.MusicLoopStartSeconds();
    const float l = services.MusicLoopLengthSeconds();
    const float e = s + l;
    const float m = md.tuningBlock_hitMargin;
    float d = md.clockTuning_offset;
    if (session.twoPlayerVariant == 0 || session.onePlayerVariant == 1) {
      d = d - md.clockTuning_correction;
    }
    const float hit = row.hitTime;
    const float launchTime = hit - flight;
    if (launchTime > s) {
      if (hit < e - m) CreateChartEvent(timeline, Cue(launch, burst, flight, hit, player, 1));
    } else if (launchTime < s && !(hit < s - m)) {
      const float at = launchTime > s + d ? hit : hit + l;
      CreateChartEvent(timeline, Cue(launch, burst, flight, at, player, 1));
    }
  }
};

bool Dropped(float hit) {
  if (PlayClock().latest > hit || !(hit < Services().MusicLengthSeconds())) {
    ++ShellCounter();
    return true;
  }
  return false;
}

void PlaceOnePlayer(GameInstance& game, const Placement& place, bool secondSection) {
  const ChartRow& row = place.row;
  Vector3 a, b;
  BuildChartPathPoint(&a, game, row.screenColumn, 0, row.hitTime);
  BuildChartPathPoint(&b, game, row.screenColumn, 1, row.hitTime);
  const LaunchPointPair launch = OnePlayerLaunchPoints(game, row.launchPointText, row.hitTime, a, b,
                                                       Session().playerCount == 2);
  const float fa = place.Flight(launch.first, a);
  const float fb = place.Flight(launch.second, b);
  if (Dropped(row.hitTime)) return;
  place.First(launch.first, a, fa, 0);
  if (secondSection) place.Second(launch.second, b, fb, 0);
}

void PlaceTwoPlayers(GameInstance& game, const Placement& place, bool secondSection) {
  const ChartRow& row = place.row;
  std::array<Vector3, 4> p;
  const int32_t left = row.screenColumn - kPlayerColumnOffset;
  const int32_t right = row.screenColumn + kPlayerColumnOffset;
  BuildChartPathPoint(&p[0], game, left, 0, row.hitTime);
  BuildChartPathPoint(&p[1], game, right, 0, row.hitTime);
  BuildChartPathPoint(&p[2], game, left, 1, row.hitTime);
  BuildChartPathPoint(&p[3], game, right, 1, row.hitTime);
  const std::array<Vector3, 4> q = TwoPlayerLaunchPoints(game, row.launchPointText, row.hitTime, p);
  std::array<float, 4> f;
  for (size_t i = 0; i < 4; ++i) f[i] = place.Flight(q[i], p[i]);
  if (Dropped(row.hitTime)) return;
  place.First(q[0], p[0], f[0], 0);
  place.First(q[1], p[1], f[1], 1);
  if (secondSection) {
    place.Second(q[2], p[2], f[2], 0);
    place.Second(q[3], p[3], f[3], 1);
  }
}

// Reads rows 6 on into events of the timeline.
void PlaceChartRows(PlayTimeline& timeline, const TabTable& table, const ChartTuning& tuning) {
  GameInstance& game = Game();
  const SessionSettings& session = Session();
  const bool twoPlayers =
      session.playerCount == 2 && (session.twoPlayerVariant == 0 || session.twoPlayerVariant == 1);
  const bool secondSection = (session.playerCount == 1 && session.onePlayerVariant == 1) ||
                             (session.playerCount == 2 && session.twoPlayerVariant == 0);
  // Room for the most events the rows can make, so the chain never grows while the events are
  // made: each growth would be a large block asked for among thousands of small ones. Only rows
  // with a hit time make events; a file of bare line feeds has millions of rows and none of them.
  const size_t perRow = (twoPlayers ? 2u : 1u) * (secondSection ? 2u : 1u);
  size_t chartRows = 0;
  for (int32_t r = kFirstChartRow; r < table.rows; ++r) {
    const char* hit = table.GetCell(r, 1);
    if (hit != nullptr && *hit != '\0') ++chartRows;
  }
  timeline.events.reserve(chartRows * perRow);
  const int32_t level = session.levelIndex;
  const float speed =
      session.shellSpeeds[level >= 0 && level < kLevelCount ? static_cast<size_t>(level) : 0];

  for (int32_t r = kFirstChartRow; r < table.rows; ++r) {
    ChartRow row;
    if (!ReadChartRow(table, r, tuning, !twoPlayers, row)) continue;
    const Placement place{timeline, row, speed, twoPlayers ? -1 : row.cameraDistance};
    if (twoPlayers) {
      PlaceTwoPlayers(game, place, secondSection);
    } else {
      PlaceOnePlayer(game, place, secondSection);
    }
  }
}

}  // namespace

void LoadChart(PlayTimeline& timeline, std::string_view chartPath) {
  const auto& md = md::Data();
  GameplayServices& services = Services();
  GameInstance& game = Game();
  ResetPlayTimeline(timeline);
  CurrentPlayTimeline() = &timeline;

  TabTable table;
  if (!LoadTabTable(table, chartPath)) return;  // the table has said why; an empty chart
  ChartTuning& tuning = CurrentChartTuning();
  ReadChartHeader(table, tuning, chartPath);

  const float loopLength = services.MusicLoopLengthSeconds();
  const auto& paths = game.songPaths.paths;
  if (!services.LoadVector3ListPair(game.tracks[kEyeTrack], paths[1], loopLength, true)) {
    services.ReportDiscError(md.kEyeTrackMessage);
  }
  if (!services.LoadVector3ListPair(game.tracks[kTargetTrack], paths[2], loopLength, true)) {
    services.ReportDiscError(md.kTargetTrackMessage);
  }
  if (!services.LoadVector3ListPair(game.tracks[kLaunchSiteTrack], paths[3], loopLength, false)) {
    services.ReportDiscError(md.kLaunchSiteMessage);
  }
  if (table.rows > kFirstChartRow) PlaceChartRows(timeline, table, tuning);
  // A chart whose rows all fail to read (or whose lines never split) would play the whole song
  // with nothing to hit and no word why.
  if (timeline.events.empty()) {
    LOOM_LOG_WARN("game", "Chart {} yields no event: the song has nothing to hit", chartPath);
  }
}

}  // namespace game
