/*
 * Works out where on the ground a shell starts, given its burst points. A one-player row can name
 * a launch site, ask for the nearest, or leave it to the camera: a direction perpendicular to the
 * line of sight is then followed from the burst point to y = 0. Two-player rows use only the
 * camera method. The first section is seen from eye mode 0, the second from mode 1.
 */
#include "game/gameplay/launch_points.h"

#include <cmath>

#include "game/fireworks/keyframe_tracks.h"
#include "game/flow/game_instance.h"
#include "game/foundation/crt.h"
#include "game/gameplay/gameplay_services.h"
#include "game/module_data.h"

namespace game {
namespace {

Vector3 Sub(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector3 Add(const Vector3& a, const Vector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vector3 Scale(const Vector3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }

Vector3 Cross(const Vector3& a, const Vector3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// A zero vector yields components that are not numbers; they travel on until GroundPoint's Finite
// test replaces them.
Vector3 Normalise(const Vector3& d) {
  const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  return Scale(d, md::Data().kLaunchUnit / length);
}

Vector3 Up() { return {0.0f, md::Data().kLaunchUp, 0.0f}; }

// A direction too steep for the ground below it to lie on screen is laid flatter.
Vector3 LimitSteepness(const Vector3& w) {
  const auto& md = md::Data();
  if (!(w.y > md.kSteepnessLimit)) return w;
  // The result has length kLaunchUnit only while kSteepSquareTerm equals the square of
  // kSteepReplacementHeight, so change the two together.
  const float r = md.kLaunchUnit / std::sqrt(w.x * w.x + w.z * w.z + md.kSteepSquareTerm);
  return Scale(Vector3{w.x, md.kSteepReplacementHeight, w.z}, r);
}

bool Finite(const Vector3& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// Where the line through the point along the direction meets the ground; a direction that never
// does (level, or not a number) gives the point itself brought down to the ground.
Vector3 GroundPoint(const Vector3& point, const Vector3& direction) {
  if (direction.y != 0.0f) {
    // From (10, 50, 0) along (0.6, 0.8, 0) the factor is -62.5, giving (-27.5, 0, 0). A tiny y can
    // overflow here, which the next test catches.
    const Vector3 g = Add(point, Scale(direction, -point.y / direction.y));
    if (Finite(g)) return g;
  }
  return Vector3{point.x, 0.0f, point.z};
}

Vector3 Eye(uint8_t mode, float hitTime) {
  return Services().EvaluateMusicTimedTrack(0, mode, hitTime);
}

// A null key gives the origin.
Vector3 Site(const GameInstance& game, int32_t index) {
  const Vector3* key = GetKeyClamped(game.tracks[kLaunchSiteTrack], index);
  return key != nullptr ? *key : Vector3{};
}

Vector3 NearestSite(const GameInstance& game, const Vector3& point) {
  const KeyframeTrack& sites = game.tracks[kLaunchSiteTrack];
  const int nearest = FindNearestKey(sites, point);
  return nearest >= 0 ? sites.keys[static_cast<size_t>(nearest)] : Vector3{};
}

}  // namespace

// The order of the tests matters: N wins whatever the player count, while a site number such as 3
// is used only when twoPlayerCount is false. Empty text, or a number with two players, goes to the
// camera method.
LaunchPointPair OnePlayerLaunchPoints(GameInstance& game, const char* launchText, float hitTime,
                                      const Vector3& a, const Vector3& b, bool twoPlayerCount) {
  LaunchPointPair out{};
  if (launchText == nullptr) return out;
  if (launchText[0] == 'N') {
    out.first = NearestSite(game, a);
    out.second = NearestSite(game, b);
    return out;
  }
  if (launchText[0] != '\0' && !twoPlayerCount) {
    out.first = out.second = Site(game, CrtAtoi(launchText));
    return out;
  }
  const auto& md = md::Data();
  const Vector3 u = Normalise(Sub(a, Eye(0, hitTime)));
  const Vector3 e = Normalise(Sub(b, Eye(1, hitTime)));
  const Vector3 s = Normalise(Cross(u, Up()));
  // Perpendicular to the sight line: looking level along z, v points along y and the shell starts
  // straight below its burst.
  const Vector3 v = Cross(s, u);
  const Vector3 w = LimitSteepness(Cross(s, e));
  const Vector3 g1 = GroundPoint(a, v);
  const Vector3 g2 = GroundPoint(b, w);
  const double t = static_cast<double>(hitTime);
  const float amplitude =
      static_cast<float>(std::fmod(t, md.kWobbleAmplitudePeriod)) * md.kWobbleAmplitudeScale;
  const double angle = std::fmod(t, md.kWobbleAnglePeriod);
  // Depends on the hit time alone, so reloading a chart repeats it, and y stays 0 to keep both
  // points on the ground.
  const Vector3 offset{static_cast<float>(std::sin(angle)) * amplitude, 0.0f,
                       static_cast<float>(std::cos(angle)) * amplitude};
  out.first = Add(g1, offset);
  out.second = Add(g2, offset);
  return out;
}

// Each section has one direction, aimed through a blend of the two players' bursts, so a pair's
// paths to the ground are parallel. The launch text matters only by being null, which leaves the
// points at the origin.
std::array<Vector3, 4> TwoPlayerLaunchPoints(GameInstance&, const char* launchText, float hitTime,
                                             const std::array<Vector3, 4>& p) {
  std::array<Vector3, 4> q{};
  if (launchText == nullptr) return q;
  const float blend = md::Data().kPlayerBlend;
  const Vector3 m1 = Add(p[0], Scale(Sub(p[1], p[0]), blend));
  const Vector3 m2 = Add(p[2], Scale(Sub(p[3], p[2]), blend));
  const Vector3 u = Normalise(Sub(m1, Eye(0, hitTime)));
  const Vector3 v = Cross(Normalise(Cross(u, Up())), u);
  const Vector3 e = Normalise(Sub(m2, Eye(1, hitTime)));
  const Vector3 w = LimitSteepness(Cross(Normalise(Cross(e, Up())), e));
  q[0] = GroundPoint(p[0], v);
  q[1] = GroundPoint(p[1], v);
  q[2] = GroundPoint(p[2], w);
  q[3] = GroundPoint(p[3], w);
  return q;
}

}  // namespace game
