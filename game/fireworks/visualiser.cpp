/*
 * Runs the Visualiser: a camera flies along a looping path while fireworks are launched from the
 * music's level and spectrum. VisualiserStart puts clocks, cameras, effects and launch levels back
 * to their starting values; VisualiserUpdate then does a frame's work in order: path clock,
 * camera, effect systems, spectrum, launches. The spectrum has two slots, one read here while the
 * analysis writes the other. The update clears the bins it has read and flips the slots as its
 * last act, so the analysis goes on in a slot with empty bins.
 */
#include "game/fireworks/visualiser.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "game/fireworks/effect_objects.h"
#include "game/fireworks/effect_ring.h"
#include "game/fireworks/keyframe_tracks.h"
#include "game/fireworks/point_sprite_batch.h"
#include "game/fireworks/spectrum_analysis.h"
#include "game/flow/flow_neighbours.h"
#include "game/flow/game_instance.h"
#include "game/flow/session_settings.h"
#include "game/flow/song_play.h"
#include "game/flow/tuning_block.h"
#include "game/module_data.h"
#include "game/online/player_record.h"
#include "runtime/kernel/performance_counter.h"
#include "runtime/kernel/xam_system.h"
#include "runtime/logging/logging.h"

namespace game {
namespace {

constexpr uint32_t kPresenceContext = 0x8001;
constexpr uint32_t kVisualiserPresence = 5;
constexpr uint32_t kNewPressInputs = 23;  // logical inputs 0..22
// The logical inputs that steer.
constexpr uint32_t kLeftStickLeft = 8;
constexpr uint32_t kLeftStickRight = 9;
constexpr uint32_t kRightStickLeft = 12;
constexpr uint32_t kRightStickRight = 13;
constexpr uint32_t kRightStickDown = 14;
constexpr uint32_t kRightStickUp = 15;
constexpr uint32_t kLeftShoulder = 16;
constexpr uint32_t kRightShoulder = 17;
constexpr uint32_t kLeftTrigger = 18;
constexpr uint32_t kRightTrigger = 19;

Vector3 Vector3Of(const std::array<float, 3>& a) { return {a[0], a[1], a[2]}; }

void PlaceCamera(Camera& camera, const Vector3& position, const Vector3& target) {
  camera.world.SetRow(3, position);
  camera.LookAt(target);
}

// The pace of the path clock: the right trigger speeds it up, the left one slows (or, with a
// negative reverse factor, turns) it.
float Pace(const PadState& pad) {
  const auto& md = md::Data();
  const float forward = md.kVisualiserPaceGain * pad.GetValue(kRightTrigger);
  const float back =
      md.kVisualiserPaceGain * pad.GetValue(kLeftTrigger) * md.kVisualiserReverseFactor;
  // The pace is the product of two powers, so untouched triggers give exactly 1. With a gain of 1,
  // a base of 2 and a reverse factor of -1, a right trigger value of 1 gives 2, a left one 0.5,
  // and both together 1. Powers of a positive base stay positive.
  const double base = md.kVisualiserPaceBase;
  return static_cast<float>(std::pow(base, static_cast<double>(forward))) *
         static_cast<float>(std::pow(base, static_cast<double>(back)));
}

// The direction from a to b; a zero or non-finite length keeps `previous`.
Vector3 TravelDirection(const Vector3& a, const Vector3& b, const Vector3& previous) {
  const float dx = b.x - a.x;
  const float dy = b.y - a.y;
  const float dz = b.z - a.z;
  const float length = std::sqrt(dz * dz + dx * dx + dy * dy);
  // Written as a negated comparison so that a NaN length is caught too. Keeping the previous
  // direction saves the camera from a zero frame where two path points coincide.
  if (!(length > 0.0f) || !std::isfinite(length)) return previous;
  const float r = 1.0f / length;
  return {dx * r, dy * r, dz * r};
}

// The view angle that keeps the reference size framed at distance d.
float ViewAngle(float d) {
  const auto& md = md::Data();
  const float k = md.kVisualiserFactor;
  const float sine = static_cast<float>(std::sin(md.kVisualiserReferenceAngle));
  // Past +-1 asin has no value: a distance closer than the reference size sees it whole.
  const float ratio = std::clamp((md.kVisualiserReferenceSize * sine * k) / (k * d), -1.0f, 1.0f);
  // k cancels out of the ratio and only scales the result. With a reference size of 2, a sine of
  // 0.5 and d of 4, the ratio is 0.25 and the angle about 0.253 k; a larger distance gives a
  // narrower angle.
  return k * std::asin(ratio);
}

// The travel frame: row 0 = D x (0, 1, 0), row 1 = row 0 x row 2, row 2 = D, unnormalised.
Matrix TravelFrame(const Vector3& d) {
  // For a unit D, rows 0 and 1 have the length of D's horizontal part, so they shrink as the path
  // steepens and vanish when it is vertical. D = (0, 0, 1) gives the rows (-1, 0, 0), (0, 1, 0)
  // and (0, 0, 1).
  Matrix m;
  m.m[0][0] = -d.z;
  m.m[0][2] = d.x;
  m.m[1][0] = -d.x * d.y;
  m.m[1][1] = d.x * d.x + d.z * d.z;
  m.m[1][2] = -d.y * d.z;
  m.m[2][0] = d.x;
  m.m[2][1] = d.y;
  m.m[2][2] = d.z;
  m.m[3][3] = 1.0f;
  return m;
}

void FlipSpectrumSlot(GameInstance& game) {
  // A failed exchange reloads `slot`, and the new value is worked out again from it, which is why
  // the loop body is empty. The release half makes the bins cleared before the flip visible to a
  // thread that acquires the new index.
  int32_t slot = game.spectrumSlot.load(std::memory_order_relaxed);
  while (!game.spectrumSlot.compare_exchange_weak(slot, slot != 0 ? slot - 1 : slot + 1,
                                                  std::memory_order_acq_rel,
                                                  std::memory_order_relaxed)) {
  }
}

// One frame's camera along the path: zoom, view angle, roll, orbit, position and aim.
void FlyCamera(GameInstance& game, const PadState& pad, bool steering, const Vector3& a,
               const Vector3& d) {
  const auto& md = md::Data();
  const SessionSettings& session = Session();
  Camera& camera = game.viewRecords[0];
  if (steering) {
    // One step a frame, as the game has it: the zoom moves faster at higher frame rates.
    if (pad.GetValue(kRightShoulder) == 0.0f) {
      // The limit is tested before the step, so zoomFade can pass 0 or 1, by less than one step.
      if (game.zoomFade > 0.0f) game.zoomFade = game.zoomFade - md.kVisualiserZoomStep;
    } else if (game.zoomFade < 1.0f) {
      game.zoomFade = game.zoomFade + md.kVisualiserZoomStep;
    }
  }
  const float distance = game.zoomFade * md.kVisualiserZoomRange + md.kVisualiserBaseDistance;
  // The angle follows the distance, so the reference size keeps its place in the picture while the
  // perspective changes.
  camera.fov = ViewAngle(distance);
  if (steering) {
    const float s = md.kVisualiserRollSmoothing;
    // Each frame moves a fixed share of the way to the stick. With a smoothing of 0.1 and the
    // difference held at 1, the input goes 0.1, 0.19, 0.271.
    game.rollInput = (1.0f - s) * game.rollInput +
                     s * (pad.GetValue(kLeftStickRight) - pad.GetValue(kLeftStickLeft));
  }
  const Matrix frame = TravelFrame(d);

  // Targets stay at zero when the pad may not orbit, so the angles ease back to centre instead of
  // jumping. While the music is paused they are frozen where they are.
  float yawTarget = 0.0f;
  float pitchTarget = 0.0f;
  if (session.visualiserPresence == 0) {
    const auto& g = md.kVisualiserOrbitGains;
    yawTarget = g[0] * (pad.GetValue(kRightStickRight) - pad.GetValue(kRightStickLeft));
    pitchTarget = g[1] * pad.GetValue(kRightStickDown) - g[2] * pad.GetValue(kRightStickUp);
  }
  if (session.musicPauseReason == 0) {
    const float q = md.kVisualiserOrbitSmoothing;
    game.orbitYaw = (1.0f - q) * game.orbitYaw + q * yawTarget;
    game.orbitPitch = (1.0f - q) * game.orbitPitch + q * pitchTarget;
  }
  float sinPitch = 0.0f;
  float cosPitch = 0.0f;
  float sinYaw = 0.0f;
  float cosYaw = 0.0f;
  SinCos(game.orbitPitch, &sinPitch, &cosPitch);
  SinCos(game.orbitYaw, &sinYaw, &cosYaw);
  // With yaw and pitch at 0, v is (0, 0, -1), which the travel frame turns into -D: the camera
  // sits `distance` behind the path point. A reverse factor of -1, applied while the left shoulder
  // is held, puts it ahead instead, looking back.
  float side = sinYaw;
  float behind = -cosYaw;
  if (steering && pad.IsDown(kLeftShoulder)) {
    side = side * md.kVisualiserReverseFactor;
    behind = behind * md.kVisualiserReverseFactor;
  }
  const Vector3 v{cosPitch * side, sinPitch, cosPitch * behind};
  Vector3 w;
  TransformPoint(&w, frame, v);
  const Vector3 position{a.x + distance * w.x, a.y + distance * w.y, a.z + distance * w.z};
  const Vector3 target{a.x, a.y + static_cast<float>(md.kVisualiserLookHeightOffset), a.z};
  PlaceCamera(camera, position, target);
  // The roll comes last, on top of the aim that PlaceCamera has set.
  camera.Roll(game.rollInput * md.kVisualiserRollGain);
}

}  // namespace

// The break leaves only the inner loop, so the highest-numbered pad with a new press wins: presses
// on pads 0 and 2 give 2. With no press the fallback is returned, which keeps the current pad in
// control.
int32_t FindPadWithInput(GameInstance& game, int32_t fallback) {
  int32_t found = fallback;
  for (int32_t p = 0; p < static_cast<int32_t>(game.pads.size()); ++p) {
    const PadState& pad = game.pads[static_cast<size_t>(p)];
    for (uint32_t input = 0; input < kNewPressInputs; ++input) {
      if (pad.WasPressed(input)) {
        found = p;
        break;
      }
    }
  }
  return found;
}

void VisualiserStart(GameInstance& game) {
  const auto& md = md::Data();
  FlowNeighbours& n = Neighbours();
  SessionSettings& session = Session();
  game.clockStamp = loom::kernel::QueryPerformanceCounter();
  n.ResetPlayerScoring(session);
  game.soundFadeLevel = 1.0f;
  Tuning().noSaveFlag2 = 0;

  if (game.pointSprites != nullptr) {
    game.pointSprites->lastTime = 0.0f;
    game.pointSprites->count = 0;
    game.pointSprites->vertexCount = 0;
  }
  if (game.dynamicMesh != nullptr) n.ResetDynamicMesh(*game.dynamicMesh, 0.0f);
  if (game.timedSystem != nullptr) {
    // Only a request: the sprites are cleared at the start of the next StepTimedSystem, whereas
    // the point sprites above are emptied at once.
    game.timedSystem->resetTime = 0.0f;
    game.timedSystem->resetPending = 1;
  }
  if (game.fadeList != nullptr) n.ResetFadeList(*game.fadeList, 0.0f);
  const float reset[2] = {0.0f, 1.0f};
  n.RingBufferPush(game.effectRing, kEffectCmdReset, reset, sizeof(reset));
  if (game.playTimeline != nullptr) n.ResetPlayTimeline(*game.playTimeline);
  game.loopTime = 0.0f;

  const Vector3 start{0.0f, md.kVisualiserStartHeight, 0.0f};
  const Vector3 target = Vector3Of(md.kVisualiserStartTarget);
  // Every camera gets a valid placement here, because an update whose path has fewer than two keys
  // does not move any.
  for (Camera& camera : game.viewRecords) PlaceCamera(camera, start, target);

  // Slot 0 becomes the one read, so the analysis writes slot 1 until the first flip. Both levels
  // go to zero, or the smoothing would carry the last show's loudness into this one.
  game.spectrumSlot.store(0, std::memory_order_relaxed);
  for (auto& level : game.spectrumLevels) level.store(0.0f, std::memory_order_relaxed);

  RandomiseBandLaunchers(game, 0);
  game.levelWindowFrames = 0;
  game.quietFrames = 0;
  game.reshuffleFrames = 0;
  game.levelWindowSum = 0.0f;
  game.quietSum = 0.0f;
  game.specialThreshold = md.kSpecialThresholdStart;
  game.specialScale = md.kSpecialScaleStart;
  game.launchLevel = md.kLaunchLevelStart;
  game.levelWindowMean = md.kLaunchLevelStart;

  game.zoomFade = 0.0f;
  game.rollInput = 0.0f;
  game.visualiserClock = 0.0f;
  game.controlPad = 0;
  // A unit direction from the start gives TravelDirection something valid to fall back on in the
  // first frame.
  game.travelDirection = {0.0f, 0.0f, 1.0f};

  if (session.visualiserPresence == 0) {
    const int32_t user =
        GetPlayerSaveRecord(static_cast<int32_t>(ProfileJobState().activePlayer)).userIndex;
    if (user != -1) {
      loom::kernel::XUserSetContext(static_cast<uint32_t>(user), kPresenceContext,
                                    kVisualiserPresence);
    }
  }
}

void VisualiserUpdate(GameInstance& game) {
  const auto& md = md::Data();
  FlowNeighbours& n = Neighbours();
  const SessionSettings& session = Session();
  const float dt = n.UpdateMusicClock(game);
  if (session.visualiserPresence == 0) game.controlPad = FindPadWithInput(game, game.controlPad);
  // The clamp keeps the index within the four pads even if controlPad holds something else.
  const PadState& pad = game.pads[static_cast<size_t>(std::clamp(game.controlPad, 0, 3))];
  const bool steering = session.visualiserPresence == 0 && session.musicPauseReason == 0;

  const float pace = steering ? Pace(pad) : 1.0f;
  const float period = md.kVisualiserPathPeriod;
  game.visualiserClock = game.visualiserClock + pace * dt;
  // A true modulo: one long frame (or a fast pace) past two periods stays on the path.
  if (game.visualiserClock > period && period > 0.0f) {
    game.visualiserClock = std::fmod(game.visualiserClock, period);
  }
  // The clock adds to itself each frame, so one NaN or infinity would otherwise stay for good; the
  // path starts over instead.
  if (!std::isfinite(game.visualiserClock)) game.visualiserClock = 0.0f;

  const KeyframeTrack& path = game.tracks[3];
  Vector3 a;
  EvaluateKeyframeTrack(&a, path, game.visualiserClock, true);
  // A direction needs two keys. With fewer, `a` is still used below as the point the launches are
  // given.
  if (path.keys.size() >= 2) {
    Vector3 ahead;
    EvaluateKeyframeTrack(&ahead, path, game.visualiserClock + md.kVisualiserLookAhead, true);
    game.travelDirection = TravelDirection(a, ahead, game.travelDirection);
    FlyCamera(game, pad, steering, a, game.travelDirection);
  } else if (game.shortPathLogged == 0) {
    // Without a path the camera stays where the start put it; the show goes on.
    game.shortPathLogged = 1;
    LOOM_LOG_WARN("game", "The Visualiser's camera path has {} keys; the camera stays still",
                  path.keys.size());
  }

  Camera& current = game.viewRecords[game.currentViewIndex == 1 ? 1 : 0];
  current.UpdateDefault();
  UpdateViewPool(game, a);
  // Render uploads this product for the sprites, so it is worked out after the camera calls have
  // run.
  game.viewProjectionMatrix = MatrixMultiply(game.viewMatrix, game.projectionMatrix);

  const float t = game.loopTime;
  if (game.pointSprites != nullptr) n.UpdatePointSpriteObjects(*game.pointSprites, t);
  if (game.dynamicMesh != nullptr) {
    n.StepDynamicMesh(*game.dynamicMesh, t);
    n.FillDynamicMesh(*game.dynamicMesh);
  }
  if (game.particleDrawer != nullptr) n.AdvanceParticleDrawer(*game.particleDrawer, t);
  n.AdvanceShaderTime(dt);

  // The acquire pairs with the release in FlipSpectrumSlot, and the mask keeps the index to the
  // two slots.
  const auto slot = static_cast<size_t>(game.spectrumSlot.load(std::memory_order_acquire) & 1);
  const float level = game.spectrumLevels[slot].load(std::memory_order_relaxed);
  // The launch code gets a plain copy, which cannot change under it; a slot without bins reads as
  // silence.
  std::array<float, kSpectrumBins> bins{};
  SpectrumBins* reader = game.spectrumBins[slot].get();
  if (reader != nullptr) {
    for (size_t i = 0; i < bins.size(); ++i) bins[i] = (*reader)[i].load(std::memory_order_relaxed);
  }

  CheckQuietMusic(game, level);
  game.reshuffleFrames = game.reshuffleFrames + 1;
  // A period below 1 would divide by zero.
  if (game.reshuffleFrames % std::max(md.kReshufflePeriod, 1) == 0) {
    RandomiseBandLaunchers(game, 0);
    game.reshuffleFrames = 0;
  }
  UpdateLevelWindow(game, level);
  // Worked out each frame after the level window's update: a scale of 1.5 and a launch level of
  // 0.4 give 0.6. Only the launches below stop while the music is paused; the counters and windows
  // above keep running.
  game.specialThreshold = game.specialScale * game.launchLevel;
  if (session.musicPauseReason == 0) {
    LaunchVisualiserSpecial(game, level, game.specialThreshold, a);
    LaunchVisualiserVolley(game, bins.data(), a, game.levelWindowMean);
  }

  // This slot is written next, and the analysis averages each new value with what the bin holds.
  // From a cleared bin 0.8 gives 0.4; a leftover 0.6 would give 0.7. The slot's level is not
  // cleared.
  if (reader != nullptr) {
    for (auto& bin : *reader) bin.store(0.0f, std::memory_order_relaxed);
  }
  n.UpdateLoopVoices(game.loopVoices, md.kVisualiserLoopVoiceLevel);
  // Has to stay last: after it the analysis may write the slot that was read above.
  FlipSpectrumSlot(game);
}

}  // namespace game
