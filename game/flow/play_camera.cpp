#include <algorithm>
#include <cmath>

#include "game/audio/music_stream.h"
#include "game/flow/flow_neighbours.h"
#include "game/flow/game_instance.h"
#include "game/flow/session_settings.h"
#include "game/flow/song_play.h"
#include "game/foundation/float_convert.h"
#include "game/gameplay/chart_tuning.h"
#include "game/gameplay/path_points.h"
#include "game/module_data.h"
#include "game/render/water.h"

namespace game {
namespace {

Matrix Product(const Matrix& a, const Matrix& b, const Matrix& c) {
  return MatrixMultiply(MatrixMultiply(a, b), c);
}

// The beat pulse mapped onto 0.0..1.0 between the ramp's ends.
float RampPulse(float pulse) {
  const auto& md = md::Data();
  if (pulse >= md.pulseRampEnd) return 1.0f;
  if (pulse <= md.pulseRampStart) return 0.0f;
  return (pulse - md.pulseRampStart) / (md.pulseRampEnd - md.pulseRampStart);
}

// One player's two wanted motor levels: the beat while frozen and playing, the impulse of the
// judgement, and a low-meter warning that the first motor never drops below.
void Rumble(GameInstance& game, const SessionSettings& session, int32_t i, float& pulse) {
  const auto& md = md::Data();
  const PlayerState& player = session.players[static_cast<size_t>(i)];
  const bool running = session.playState == kPlayStatePlaying && session.musicPauseReason == 0;
  float warn = 0.0f;
  float& impulseSlot = game.rumbleImpulse[static_cast<size_t>(i)];
  const float impulse = impulseSlot;
  float beat = 0.0f;
  if (player.meterFrozen != 0 && running) {
    if (session.playerCount == 1) game.zoomTarget = md.zoomPulseGain * pulse;
    // The mapped pulse stands in for the pulse: a second player maps the first one's result.
    pulse = RampPulse(pulse);
    beat = static_cast<float>(std::pow(static_cast<double>(pulse),
                                       static_cast<double>(md.tuningBlock_rumblePulseExponent))) *
           md.tuningBlock_rumblePulseGain;
  }
  const float fraction = session.onePlayerVariant == 3 ? 1.0f : player.meter / md.meterMax;
  if (session.lowMeterThreshold > fraction && running && session.onePlayerVariant != 2) {
    warn = 1.0f - fraction / session.lowMeterThreshold;
  }
  const float mix = md.rumbleMix;
  const float a = mix * impulse + (1.0f - mix) * beat;
  const float c = mix * beat + (1.0f - mix) * impulse;
  // A player without a controller port has nobody to rumble.
  const int32_t port = session.PlayerPort(i);
  if (port >= 0) {
    PadState& pad = game.pads[static_cast<size_t>(port)];
    pad.current.leftMotorSpeed = a > warn ? a : warn;
    pad.current.rightMotorSpeed = c;
  }
  float decayed = impulse * md.rumbleImpulseDecay - md.rumbleImpulseDrop;
  if (decayed < 0.0f) decayed = 0.0f;
  impulseSlot = decayed;
}

}  // namespace

float BeatPulse(float tempo, float loopTime) {
  const auto& md = md::Data();
  const float b = tempo * md.kBeatScale;
  float phase = 0.0f;
  if (b > 0.0f) {
    const auto beats = static_cast<float>(FloatToInt32Saturated(b * loopTime));
    phase = b * (loopTime - beats / b);
    if (phase > 1.0f) phase = phase - 1.0f;
  }
  if (phase < md.kHalfFactor) return 1.0f - md.kPulseSlope * phase;
  return md.kPulseSlope * (phase - md.kHalfFactor);
}

void UpdatePlayCamera(GameInstance& game, int32_t loopFlag) {
  FlowNeighbours& n = Neighbours();
  const auto& md = md::Data();
  const SessionSettings& session = Session();
  Camera& camera = game.viewRecords[0];
  const auto flag = static_cast<uint8_t>(loopFlag);

  Vector3 position;
  Vector3 target;
  n.EvaluateCameraTrack(&position, game, 0, flag, game.loopTime);
  n.EvaluateCameraTrack(&target, game, 1, flag, game.loopTime);

  const float dx = target.x - position.x;
  const float dy = target.y - position.y;
  const float dz = target.z - position.z;
  const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
  // Empty or coinciding tracks give no direction to look in and a field of view of 0/0: the
  // camera keeps the last finite one (the default camera's before any) while that lasts.
  const bool aimed = d > 0.0f && std::isfinite(d);
  if (aimed) {
    camera.world.SetRow(3, position);
    // The tilt follows the field of view the previous frame left.
    target.y = target.y -
               static_cast<float>(std::sin(static_cast<double>(camera.fov * md.kCameraTilt))) * d;
    camera.LookAt(target);
  }

  float pulse = BeatPulse(CurrentChartTuning().tempo, game.loopTime);
  const int32_t players = std::min(session.playerCount, kSessionPlayerCount);
  for (int32_t i = 0; i < players; ++i) Rumble(game, session, i, pulse);

  if (session.musicPauseReason == 0) {
    game.zoom = (1.0f - md.zoomSmoothing) * game.zoomTarget + md.zoomSmoothing * game.zoom;
  }

  // The pull-back widens the distance to the look-at point; the narrower angle keeps that
  // point the same size on screen.
  if (aimed) {
    const double wide = std::tan(md.kBaseFieldOfView);
    camera.fov = static_cast<float>(std::atan(wide * d / static_cast<double>(game.zoom + d)));
    camera.MoveLocal(Vector3{0.0f, 0.0f, -game.zoom});
    game.pixelScale = md.kPixelScaleC *
                      (md.kPixelScaleFactor * static_cast<float>(DisplayHeight())) *
                      (md.kPixelScaleA / d);
  }
  Camera& current = game.viewRecords[game.currentViewIndex == 1 ? 1 : 0];
  current.UpdateDefault();
  UpdateViewPool(game, target);
  game.viewProjectionMatrix = MatrixMultiply(game.viewMatrix, game.projectionMatrix);
}

void BuildReflectionView(GameInstance& game) {
  Matrix mirror = Matrix::Identity();
  mirror.m[1][1] = md::Data().kReflectionScaleY;
  mirror.m[3][1] = WaterHeight();
  game.reflectionViewMatrix = MatrixMultiply(mirror, game.viewMatrix);
}

void UpdateViewPool(GameInstance& game, const Vector3& target) {
  const auto& md = md::Data();
  const Camera& record = game.viewRecords[game.currentViewIndex == 1 ? 1 : 0];
  CopyMatrix(&game.cameraWorldMatrix, record.world);
  CopyMatrix(&game.viewMatrix, record.view);

  BuildReflectionView(game);

  // The products use the projection of the previous call; it is rebuilt last.
  const Matrix projection = game.projectionMatrix;
  game.baseWvpTransposed =
      MatrixTranspose(Product(game.baseWorldMatrix, game.viewMatrix, projection));
  game.targetWorldMatrix.SetRow(3, target);
  game.targetWvpTransposed =
      MatrixTranspose(Product(game.targetWorldMatrix, game.viewMatrix, projection));
  game.reflectionWvpTransposed =
      MatrixTranspose(Product(game.baseWorldMatrix, game.reflectionViewMatrix, projection));

  float sine = 0.0f;
  float cosine = 0.0f;
  SinCos(&sine, &cosine, record.fov * md.kHalfFactor);
  const float ys = cosine / sine;
  Matrix rebuilt;
  rebuilt.m[0][0] = ys / record.aspect;
  rebuilt.m[1][1] = ys;
  rebuilt.m[2][1] = md.tuningBlock_projectionShiftY;
  rebuilt.m[2][2] = md.kProjectionZScale;
  rebuilt.m[2][3] = 1.0f;
  rebuilt.m[3][2] = md.kProjectionZOffset;
  game.projectionMatrix = rebuilt;
}

}  // namespace game
