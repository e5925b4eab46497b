/*
 * Supplies song play with numeric and spatial helpers driven by the module's constants and the
 * game object's cameras. Lane points come from sampling two camera tracks at one time and stepping
 * sideways in the frame they span, while projection runs the other way, from a scene point through
 * view and projection matrices. The functions do not call each other, but two leave state on the
 * game object: the look-at distance and the flag that presence has been sent.
 */
#include "game/gameplay/path_points.h"

#include <array>
#include <cmath>

#include "game/flow/game_instance.h"
#include "game/flow/session_settings.h"
#include "game/foundation/camera.h"
#include "game/foundation/float_convert.h"
#include "game/gameplay/gameplay_services.h"
#include "game/gameplay/rhythm.h"
#include "game/module_data.h"
#include "game/online/player_record.h"
#include "runtime/kernel/xam_system.h"

namespace game {
namespace {

constexpr float kPi = 3.14159265f;
constexpr uint32_t kPresenceContext = 0x8001;
constexpr uint32_t kSignedInState = 2;

// The grouping of the additions is part of the result: float addition is not associative, so
// reordering can change the last bits of the series.
float Dot4(const float* a, const float* b) {
  return ((a[0] * b[0] + a[1] * b[1]) + a[2] * b[2]) + a[3] * b[3];
}

}  // namespace

void SinCos(float* sine, float* cosine, float angle) {
  const auto& md = md::Data();
  // Adding pi with the angle's own sign before the conversion selects the nearest whole period.
  // For an angle of 4.0 and a period of 2 pi, k is 1 and x is about -2.28.
  const int32_t k =
      FloatToInt32Saturated((angle + std::copysign(kPi, angle)) * md.kSinCosReciprocal);
  const float x = angle - static_cast<float>(k) * md.kSinCosPeriod;
  // Powers 0 to 23 from (1, x, x^2, x^3) and its products with x^4, x^8 and x^16.
  const float x2 = x * x;
  const float x4 = x2 * x2;
  const float x8 = x4 * x4;
  const float x16 = x8 * x8;
  const std::array<float, 4> base = {1.0f, x, x2, x2 * x};
  std::array<float, 24> powers{};
  // Block b holds powers 4b to 4b + 3, so powers[13] is x times x^12. Sine then takes the odd
  // powers and cosine the even ones, twelve each.
  const float scales[6] = {1.0f, x4, x8, x4 * x8, x16, x4 * x16};
  for (int block = 0; block < 6; ++block) {
    for (int i = 0; i < 4; ++i)
      powers[static_cast<size_t>(block * 4 + i)] = base[static_cast<size_t>(i)] * scales[block];
  }
  std::array<float, 12> odd{};
  std::array<float, 12> even{};
  for (size_t i = 0; i < 12; ++i) {
    odd[i] = powers[2 * i + 1];
    even[i] = powers[2 * i];
  }
  const auto& s = md.kSineCoefficients;
  const auto& c = md.kCosineCoefficients;
  *sine = (Dot4(s.data(), odd.data()) + Dot4(s.data() + 4, odd.data() + 4)) +
          Dot4(s.data() + 8, odd.data() + 8);
  *cosine = (Dot4(c.data(), even.data()) + Dot4(c.data() + 4, even.data() + 4)) +
            Dot4(c.data() + 8, even.data() + 8);
}

float ComputeMusicPitch(float ratio) {
  const auto& md = md::Data();
  // ln D, worked out once.
  static const double logBase = std::log(md.kPitchBase);
  const auto lowest = static_cast<float>(std::pow(md.kPitchBase, md.kPitchLowestExponent));
  // Takes the logarithm of the ratio to the pitch base, so a base of 2 and a ratio of 0.5 would
  // give -1. Zero, negative and NaN ratios fail this test and get the floor exponent without
  // reaching the logarithm.
  if (ratio > lowest) {
    return static_cast<float>(std::log(static_cast<double>(ratio))) / static_cast<float>(logBase);
  }
  return md.kPitchFloorExponent;
}

void BuildChartPathPoint(Vector3* out, GameInstance& game, int32_t column, uint8_t mode,
                         float time) {
  GameplayServices& services = Services();
  const float t = services.MusicTimeFromLoopStart(time);
  const Vector3 q = services.EvaluateKeyframeTrack(game.tracks[1], mode, t);
  const Vector3 p = services.EvaluateKeyframeTrack(game.tracks[0], mode, t);
  const float dx = q.x - p.x, dy = q.y - p.y, dz = q.z - p.z;
  const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
  // Stored before the early return, so coincident track points also update it.
  game.lookAtDistance = d;
  if (!(d > 0.0f)) {
    *out = q;  // no direction between the two
    return;
  }
  // The angle divisor must already be set and not zero; ResetPlayerScoring derives it from the
  // player count.
  const float step = game.viewRecords[0].fov / static_cast<float>(Session().angleDivisor);
  const float a = md::Data().kPathAngleFactor * step * static_cast<float>(column);
  const auto s = static_cast<float>(std::tan(static_cast<double>(a)));
  Matrix m = Matrix::Identity();
  m.SetRow(3, p);
  const float inverse = 1.0f / d;
  MatrixFromForwardUp(&m, Vector3{dx * inverse, dy * inverse, dz * inverse},
                      Vector3{0.0f, 1.0f, 0.0f});
  // The local point lies at depth d and d * tan(a) to the side, so all columns share the plane
  // through the look-at point and column 0 lands on that point. With d = 10 and a = 0.3 the
  // sideways offset is about 3.09.
  TransformPoint(out, m, Vector3{d * s, 0.0f, d});
}

void ProjectPoint(Vector3* out, const GameInstance& game, const Vector3& point, uint8_t* inFront) {
  const Matrix& view = game.viewRecords[game.currentViewIndex == 1 ? 1 : 0].view;
  const Matrix c = MatrixMultiply(view, game.projectionMatrix);
  const Vector4 v = TransformVector4(Vector4{point.x, point.y, point.z, 1.0f}, c);
  // A point with negative w is still divided below and yields plausible coordinates, so callers
  // that care must check this flag.
  if (inFront != nullptr) *inFront = v.w > 0.0f ? 1 : 0;
  if (v.w == 0.0f) {
    *out = Vector3{v.x, v.y, v.z};
    return;
  }
  const float r = 1.0f / v.w;
  *out = Vector3{v.x * r, v.y * r, v.z * r};
}

void UpdateRichPresence(GameInstance& game) {
  if (!(game.loopTime > md::Data().kPresenceThreshold) || game.presenceSet != 0) return;
  for (int k = 0; k < 2; ++k) {
    const int32_t user = GetPlayerSaveRecord(k).userIndex;
    if (user < 0 || user >= static_cast<int32_t>(game.userRecords.size())) continue;
    if (game.userRecords[static_cast<size_t>(user)].signInState != kSignedInState) continue;
    loom::kernel::XUserSetContext(static_cast<uint32_t>(user), kPresenceContext, 0);
  }
  // Set even when neither player qualified, so the context is attempted once and later calls
  // return at the top.
  game.presenceSet = 1;
}

}  // namespace game
