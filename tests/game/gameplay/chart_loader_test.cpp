#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "game/gameplay/launch_points.h"
#include "game/gameplay/path_points.h"
#include "game/gameplay/rhythm.h"
#include "tests/game/foundation/memory_game_files.h"
#include "tests/game/gameplay/recording_services.h"
#include "tests/support/log_capture.h"

namespace game {
namespace {

using ::testing::ElementsAre;
using testing::GameplayTest;
using ::testing::IsEmpty;

constexpr const char* kChartPath = "game:\\song_normal.txt";

// (player, section, hit time) of every event, in chain order.
using EventList = std::vector<std::tuple<int32_t, int32_t, float>>;

class ChartLoaderTest : public GameplayTest {
 protected:
  void SetUp() override {
    GameplayTest::SetUp();
    GameInstance& g = Game();
    // Straight, still tracks: the camera 100 units behind the look-at point, 10 up.
    g.tracks[0].keys = {{0.0f, 10.0f, -100.0f}, {0.0f, 10.0f, -100.0f}};
    g.tracks[1].keys = {{0.0f, 10.0f, 0.0f}, {0.0f, 10.0f, 0.0f}};
    g.tracks[2].keys = {{-5.0f, 0.0f, 0.0f}, {5.0f, 0.0f, 0.0f}, {50.0f, 0.0f, 0.0f}};
    for (auto& t : g.tracks) t.duration = 60.0f;
    g.viewRecords[0].fov = 0.7f;
    g.songPaths.paths = {kChartPath, "game:\\song_eye.txt", "game:\\song_target.txt",
                         "game:\\song_launch.txt"};
    services_.length = 30.0f;
    services_.loopLength = 8.0f;
    services_.loopStart = 4.0f;
  }

  // Header rows, a blank row, then chart rows of the given cells, CR LF (or `lineEnd`).
  void Load(const std::vector<std::string>& rows, const std::string& lineEnd = "\r\n") {
    const auto& md = md::Data();
    std::string text = "title\r\n";
    text += md.kChartTempoKeyword + "\t60\r\n";
    text += md.kChartSecondKeyword + "\t2\r\n";
    text += md.kChartOffsetKeyword + "\t0\r\n";
    text += md.kChartWindowKeyword + "\t0.2\r\n\r\n";
    for (const std::string& row : rows) text += row + "\r\n";
    for (size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += lineEnd.size()) {
      text.replace(at, 2, lineEnd);
    }
    files_.Add(kChartPath, text);
    LoadChart(timeline_, kChartPath);
  }
  std::string Row(const std::string& launch, const std::string& hit, const std::string& more = "") {
    return launch + "\t" + hit + "\t0\t" + md::Data().kChartKindKeywords[7] + "\t" +
           md::Data().kChartLaneKeywords[1] + more;
  }
  EventList Events() const {
    EventList out;
    for (const auto& e : timeline_.events) out.emplace_back(e->playerIndex, e->section, e->hitTime);
    return out;
  }

  testing::MemoryGameFiles files_;
  PlayTimeline timeline_;
};

TEST_F(ChartLoaderTest, TheHeaderAndTheThreeTracksLoadBeforeTheRows) {
  Load({Row("", "1")});
  EXPECT_EQ(CurrentPlayTimeline(), &timeline_);
  EXPECT_EQ(CurrentChartTuning().windowSize, 0.2f);
  EXPECT_EQ(CurrentChartTuning().at16, 2.0f);
  EXPECT_THAT(
      services_.Starting("LoadTrack"),
      ElementsAre("LoadTrack game:\\song_eye.txt 8 true", "LoadTrack game:\\song_target.txt 8 true",
                  "LoadTrack game:\\song_launch.txt 8 false"));
  ASSERT_EQ(timeline_.events.size(), 1u);
  const ChartEvent& e = *timeline_.events[0];
  EXPECT_EQ(e.burstPoint, (Vector3{0.0f, 10.0f, 0.0f}));  // column 0 is the look-at point
  EXPECT_EQ(e.launchPoint, (Vector3{}));                  // no column 6
  EXPECT_EQ(e.flightTime, std::sqrt(100.0f) / 10.0f);
  EXPECT_EQ(e.laneCode, 2);
  EXPECT_EQ(Game().lookAtDistance, 100.0f);
}

TEST_F(ChartLoaderTest, ARefusedTableIsAnEmptyChartWithoutTracks) {
  files_.Add(kChartPath, std::string(46340, '\t') + std::string(46341, '\n'));
  LoadChart(timeline_, kChartPath);
  EXPECT_TRUE(timeline_.events.empty());
  EXPECT_THAT(services_.Starting("LoadTrack"), IsEmpty());
}

// The chain is sized by the rows that make events: a megabyte of bare line feeds is a million
// rows and reserves nothing.
TEST_F(ChartLoaderTest, RowsWithoutAHitTimeReserveNoEvents) {
  Load({std::string(1 << 20, '\n'), Row("", "1"), Row("", "2")});
  EXPECT_FALSE(timeline_.events.empty());
  EXPECT_LE(timeline_.events.capacity(), 4u) << "two rows of at most two players and sections";
}

// A chart saved with LF line ends plays as its CR LF original; a chart that yields no event at
// all is named, so a song with nothing to hit is never played in silence.
TEST_F(ChartLoaderTest, LfChartsPlayAsCrLfOnesAndAChartWithoutEventsIsNamed) {
  const std::vector<std::string> rows = {Row("", "1"), Row("0.5", "2"), Row("", "3")};
  struct Case {
    const char* name;
    std::vector<std::string> rows;
    std::string lineEnd;
    bool warned;
  } cases[] = {
      {"CR LF", rows, "\r\n", false},
      {"LF", rows, "\n", false},
      {"header only", {}, "\r\n", true},
      {"every row past the song's end", {Row("", "40"), Row("", "50")}, "\n", true},
  };
  EventList crlf;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fwk::test::CategoryCapture log("game", spdlog::level::warn);
    Load(c.rows, c.lineEnd);
    if (crlf.empty()) crlf = Events();
    EXPECT_EQ(CurrentChartTuning().windowSize, 0.2f);
    const std::vector<std::string> lines = log.Texts();
    if (c.warned) {
      EXPECT_TRUE(timeline_.events.empty());
      ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
      EXPECT_EQ(lines[0], std::string("Chart ") + kChartPath +
                              " yields no event: the song has nothing to hit");
    } else {
      EXPECT_EQ(Events(), crlf);
      EXPECT_EQ(crlf.size(), 3u);
      EXPECT_THAT(lines, IsEmpty());
    }
  }
}

TEST_F(ChartLoaderTest, RowsOutsideThePlayableTimeAreDroppedAndCounted) {
  Load({Row("", "-1"), Row("", "2"), Row("", "30"), Row("", "3"), Row("", "")});
  EXPECT_EQ(Events(), (EventList{{0, 0, 2.0f}, {0, 0, 3.0f}}));
  EXPECT_EQ(ShellCounter(), 2);
}

TEST_F(ChartLoaderTest, ARowLaunchedBeforeTheClockStartsInFlight) {
  Load({Row("-0.5", "0.5")});
  ASSERT_EQ(timeline_.events.size(), 1u);
  const ChartEvent& e = *timeline_.events[0];
  EXPECT_EQ(e.flightTime, 0.5f);
  EXPECT_EQ(e.launchTime, 0.0f);
  // Half way along the line from the origin to the burst point.
  EXPECT_EQ(e.launchPoint, (Vector3{0.0f, 5.0f, 0.0f}));
}

TEST_F(ChartLoaderTest, PlayerCountsAndVariantsChooseTheEvents) {
  struct Case {
    int32_t players, onePlayer, twoPlayer;
    EventList events;
  } cases[] = {
      {1, 0, -1, {{0, 0, 6.0f}}},
      {1, 3, -1, {{0, 0, 6.0f}}},
      {1, 1, -1, {{0, 0, 6.0f}, {0, 1, 6.0f}}},
      {2, -1, 1, {{0, 0, 6.0f}, {1, 0, 6.0f}}},
      {2, -1, 0, {{0, 0, 6.0f}, {1, 0, 6.0f}, {0, 1, 6.0f}, {1, 1, 6.0f}}},
      {2, -1, 2, {{0, 0, 6.0f}}},  // other variants place for one player
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.players << " " << c.onePlayer << " " << c.twoPlayer);
    Session().playerCount = c.players;
    Session().onePlayerVariant = c.onePlayer;
    Session().twoPlayerVariant = c.twoPlayer;
    Load({Row("5", "6", "\t\t\t3")});
    EXPECT_EQ(Events(), c.events);
    // Two players' bursts lie 8 columns apart, and they keep the camera as it is.
    if (c.events.size() >= 2 && std::get<0>(c.events[1]) == 1) {
      EXPECT_LT(timeline_.events[0]->burstPoint.x, 0.0f);
      EXPECT_GT(timeline_.events[1]->burstPoint.x, 0.0f);
      EXPECT_EQ(timeline_.events[0]->burstPoint.x, -timeline_.events[1]->burstPoint.x);
      EXPECT_EQ(timeline_.events[0]->triggers[0]->actions.size(), 5u);
    } else {
      EXPECT_EQ(timeline_.events[0]->triggers[0]->actions.size(), 6u);  // camera distance 30
    }
  }
}

// Loop 4 s to 12 s, hit margin m, lead-in d = offset - correction (variant 1).
TEST_F(ChartLoaderTest, SecondSectionEventsFollowTheLoopRegion) {
  Session().onePlayerVariant = 1;
  Load({Row("5", "6"), Row("5", "11.9"), Row("4", "6"), Row("2", "3"), Row("3.5", "5")});
  EventList second;
  for (const auto& e : Events()) {
    if (std::get<1>(e) == 1) second.push_back(e);
  }
  EXPECT_EQ(second, (EventList{{0, 1, 6.0f}, {0, 1, 13.0f}}));
  for (const auto& e : timeline_.events) {
    if (e->section == 1) {
      EXPECT_EQ(e->launchPoint, (Vector3{})) << "never in flight";
    }
  }
}

TEST_F(ChartLoaderTest, LaunchPointsByNumberNearestOrFromTheGround) {
  const auto& md = md::Data();
  auto LaunchOf = [&](const std::string& launchText) {
    Load({Row("", "6", "\t\t" + launchText)});
    return timeline_.events.at(0)->launchPoint;
  };
  EXPECT_EQ(LaunchOf("1"), (Vector3{5.0f, 0.0f, 0.0f}));
  EXPECT_EQ(LaunchOf("7"), (Vector3{50.0f, 0.0f, 0.0f}));   // past the end: the last
  EXPECT_EQ(LaunchOf("-3"), (Vector3{-5.0f, 0.0f, 0.0f}));  // negative: the first
  EXPECT_EQ(LaunchOf("N"),
            (Vector3{-5.0f, 0.0f, 0.0f}));  // nearest to (0, 10, 0): the first of equals
  // Empty: below the burst on the ground, shifted by the wobble of the hit time.
  const Vector3 ground = LaunchOf("");
  EXPECT_NEAR(ground.y, 0.0f, 1e-4f);
  const float amplitude =
      static_cast<float>(std::fmod(6.0, md.kWobbleAmplitudePeriod)) * md.kWobbleAmplitudeScale;
  const double angle = std::fmod(6.0, md.kWobbleAnglePeriod);
  EXPECT_NEAR(ground.x, std::sin(angle) * amplitude, 1e-3f);
  EXPECT_NEAR(ground.z, std::cos(angle) * amplitude, 1e-3f);

  // No launch sites: the origin.
  Game().tracks[2].keys.clear();
  EXPECT_EQ(LaunchOf("N"), (Vector3{}));
  EXPECT_EQ(LaunchOf("2"), (Vector3{}));
}

TEST_F(ChartLoaderTest, TwoPlayersDeriveLaunchPointsFromAnyText) {
  Session().playerCount = 2;
  Session().twoPlayerVariant = 1;
  Load({Row("", "6", "\t\t1")});
  ASSERT_EQ(timeline_.events.size(), 2u);
  for (const auto& e : timeline_.events) {
    EXPECT_NEAR(e->launchPoint.y, 0.0f, 1e-4f);
    EXPECT_NE(e->launchPoint, (Vector3{5.0f, 0.0f, 0.0f}));
  }
  Load({Row("", "6")});
  for (const auto& e : timeline_.events) EXPECT_EQ(e->launchPoint, (Vector3{}));
}

// The camera still at (0, 10, 0); bursts are placed along chosen rays from it, so each pair's
// view direction is the ray's, whatever the blend between the two players' points.
class LaunchPointsTest : public GameplayTest {
 protected:
  void SetUp() override {
    GameplayTest::SetUp();
    Game().tracks[0].keys = {kEye};
    Game().tracks[0].duration = 60.0f;
  }
  static Vector3 Along(const Vector3& ray, float t) {
    return {kEye.x + ray.x * t, kEye.y + ray.y * t, kEye.z + ray.z * t};
  }
  static constexpr Vector3 kEye{0.0f, 10.0f, 0.0f};
};

void ExpectNearPoint(const Vector3& actual, const Vector3& expected, const char* name) {
  EXPECT_NEAR(actual.x, expected.x, 2e-3f) << name;
  EXPECT_NEAR(actual.y, expected.y, 2e-3f) << name;
  EXPECT_NEAR(actual.z, expected.z, 2e-3f) << name;
}

// The mode-0 pair looks along +x and down, the mode-1 pair along -z and down at 45 degrees:
// each pair rises straight up the screen of its own view, perpendicular to its ray.
TEST_F(LaunchPointsTest, EachTwoPlayerPairRisesAlongItsOwnView) {
  const Vector3 mode0Ray{2.0f, -1.0f, 0.0f};
  const Vector3 mode1Ray{0.0f, -1.0f, -1.0f};
  const std::array<Vector3, 4> bursts = {Along(mode0Ray, 5.0f), Along(mode0Ray, 8.0f),
                                         Along(mode1Ray, 4.0f), Along(mode1Ray, 7.0f)};
  const std::array<Vector3, 4> q = TwoPlayerLaunchPoints(Game(), "", 0.0f, bursts);
  // Up the mode-0 screen is (1, 2, 0): from (10, 5, 0) and (16, 2, 0) down to the ground.
  ExpectNearPoint(q[0], {7.5f, 0.0f, 0.0f}, "left, mode 0");
  ExpectNearPoint(q[1], {15.0f, 0.0f, 0.0f}, "right, mode 0");
  // Up the mode-1 screen is (0, 1, -1): from (0, 6, -4) and (0, 3, -7).
  ExpectNearPoint(q[2], {0.0f, 0.0f, 2.0f}, "left, mode 1");
  ExpectNearPoint(q[3], {0.0f, 0.0f, -4.0f}, "right, mode 1");
}

// Looking down at a pitch p, up the screen tips forward by sin p for cos p of height. Once
// cos p passes the steepness limit the height is taken as the replacement height instead, so
// the launch point comes further back towards the camera than along the screen's up.
TEST_F(LaunchPointsTest, ANearlyLevelViewLaysTheLaunchDirectionFlatter) {
  const auto& md = md::Data();
  struct Case {
    float forward;  // the mode-1 ray is (0, -1, -forward)
    bool limited;
  };
  for (const Case& c :
       {Case{1.0f, false}, Case{4.0f, false}, Case{4.2f, true}, Case{10.0f, true}}) {
    SCOPED_TRACE(c.forward);
    const float length = std::sqrt(1.0f + c.forward * c.forward);
    const float sinPitch = 1.0f / length;
    const float cosPitch = c.forward / length;
    ASSERT_EQ(cosPitch > md.kSteepnessLimit, c.limited);
    const Vector3 ray{0.0f, -1.0f, -c.forward};
    const std::array<Vector3, 4> bursts = {Along({2.0f, -1.0f, 0.0f}, 5.0f),
                                           Along({2.0f, -1.0f, 0.0f}, 8.0f), Along(ray, 2.0f),
                                           Along(ray, 5.0f)};
    const std::array<Vector3, 4> q = TwoPlayerLaunchPoints(Game(), "", 0.0f, bursts);
    const float height = c.limited ? md.kSteepReplacementHeight : cosPitch;
    for (int i = 2; i < 4; ++i) {
      const Vector3& p = bursts[static_cast<size_t>(i)];
      ExpectNearPoint(q[static_cast<size_t>(i)], {0.0f, 0.0f, p.z + p.y * sinPitch / height},
                      i == 2 ? "left" : "right");
    }
  }
}

class PathPointsTest : public GameplayTest {};

TEST_F(PathPointsTest, SinCosFollowsTheSeriesOverReducedAngles) {
  for (float x : {0.0f, 0.5f, -1.25f, 3.14159265f, -3.14159265f, 10.0f, -20.0f, 100.0f}) {
    float s = 0.0f, c = 0.0f;
    SinCos(&s, &c, x);
    EXPECT_NEAR(s, std::sin(x), 2e-5f) << x;
    EXPECT_NEAR(c, std::cos(x), 2e-5f) << x;
  }
  float s = 1.0f, c = 0.0f;
  SinCos(&s, &c, 0.0f);
  EXPECT_EQ(s, 0.0f);
  EXPECT_EQ(c, 1.0f);
}

TEST_F(PathPointsTest, TheMusicPitchIsTheLogOfTheRatioAboveItsFloor) {
  const auto& md = md::Data();
  EXPECT_EQ(ComputeMusicPitch(1.0f), 0.0f);
  EXPECT_FLOAT_EQ(ComputeMusicPitch(4.0f), 2.0f);
  EXPECT_FLOAT_EQ(ComputeMusicPitch(0.5f), -1.0f);
  const auto lowest = static_cast<float>(std::pow(md.kPitchBase, md.kPitchLowestExponent));
  EXPECT_EQ(ComputeMusicPitch(lowest), md.kPitchFloorExponent);
  EXPECT_EQ(ComputeMusicPitch(0.0f), md.kPitchFloorExponent);
}

TEST_F(PathPointsTest, CoincidentTrackPointsGiveTheLookAtPoint) {
  Game().tracks[0].keys = {{1.0f, 2.0f, 3.0f}};
  Game().tracks[1].keys = {{1.0f, 2.0f, 3.0f}};
  Vector3 out;
  BuildChartPathPoint(&out, Game(), 5, 0, 1.0f);
  EXPECT_EQ(out, (Vector3{1.0f, 2.0f, 3.0f}));
  EXPECT_EQ(Game().lookAtDistance, 0.0f);
}

TEST_F(PathPointsTest, ProjectionSaysWhetherThePointLiesInFront) {
  GameInstance& g = Game();
  g.currentViewIndex = 0;
  g.viewRecords[0].view = Matrix::Identity();
  g.projectionMatrix = Matrix::Identity();
  g.projectionMatrix.m[2][3] = 1.0f;  // w = z
  g.projectionMatrix.m[3][3] = 0.0f;
  struct Case {
    Vector3 point;
    uint8_t front;
    Vector3 out;
  } cases[] = {
      {{2.0f, 4.0f, 2.0f}, 1, {1.0f, 2.0f, 1.0f}},
      {{2.0f, 4.0f, -2.0f}, 0, {-1.0f, -2.0f, 1.0f}},
      {{2.0f, 4.0f, 0.0f}, 0, {2.0f, 4.0f, 0.0f}},  // w = 0: undivided
  };
  for (const Case& c : cases) {
    Vector3 out;
    uint8_t front = 7;
    ProjectPoint(&out, g, c.point, &front);
    EXPECT_EQ(front, c.front);
    EXPECT_EQ(out, c.out);
  }
}

TEST_F(PathPointsTest, PresenceIsSetOncePerVisualiserSession) {
  GameInstance& g = Game();
  const auto& md = md::Data();
  g.presenceSet = 0;
  g.loopTime = md.kPresenceThreshold;
  UpdateRichPresence(g);
  EXPECT_EQ(g.presenceSet, 0);
  g.loopTime = md.kPresenceThreshold + 1.0f;
  UpdateRichPresence(g);
  EXPECT_EQ(g.presenceSet, 1);
}

}  // namespace
}  // namespace game
