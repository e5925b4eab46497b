/*
 * Launches shells and flies them. LaunchShell ties a scene node to a new batch sprite and installs
 * one of two flight callbacks, which the batch's update later runs. Both go through Flight, which
 * sets the size from the beat curve, throws trail sparks and may queue a flare; they differ in how
 * a spark's velocity is chosen. The random draws step one shared seed, so adding, dropping or
 * reordering a draw changes the ones after it.
 */
#include "game/fireworks/shells.h"

#include <cmath>

#include "game/audio/sound_instance.h"
#include "game/fireworks/effect_objects.h"
#include "game/fireworks/point_sprite_batch.h"
#include "game/flow/frame_tick.h"
#include "game/flow/game_instance.h"
#include "game/flow/session_settings.h"
#include "game/foundation/camera.h"
#include "game/foundation/float_convert.h"
#include "game/foundation/scene_list.h"
#include "game/gameplay/chart_tuning.h"
#include "game/gameplay/play_timeline.h"
#include "game/gameplay/rhythm.h"
#include "game/module_data.h"
#include "game/online/player_record.h"
#include "game/render/effect_targets.h"

namespace game {
namespace {

constexpr uint32_t kSpiralLaunchSound = 3;

uint32_t g_shellSoundCounter = 0;
bool g_shellSoundCounterRead = false;

float Fraction(uint32_t draw) { return static_cast<float>(draw) * md::Data().kSeedScale; }

// The shell's player: 0 or 1, any other value 0.
uint32_t ShellPlayer(const PointSprite& shell) { return shell.player <= 1 ? shell.player : 0; }

// `player` indexes the player records directly, so callers pass it through ShellPlayer first.
float BaseSize(uint32_t player) {
  const auto& md = md::Data();
  return PlayerRecords()[player].save.promptLabelMode == 0 ? md.fireworkTuning_shellSizeMode0
                                                           : md.fireworkTuning_shellSizeOther;
}

// Start and end are equal, so the batch's size fade holds the value steady. The batch recomputes
// `size` from these bytes after the callback, which drops any fraction, and a byte keeps only the
// low eight bits, so sizes belong in 0..255.
void SetSizes(PointSprite& shell, float size) {
  shell.startSizeByte = static_cast<uint8_t>(FloatToInt32Saturated(size));
  shell.endSizeByte = shell.startSizeByte;
  shell.size = size;
}

// The test of the trail loop: false once the draw's share of the rate allows no more sparks.
bool AnotherSpark(float rate, uint32_t made) {
  // Each call makes a new draw. A rate of 0.5 over a draw of 0.1 gives q = 5, which passes while
  // fewer than five sparks are made; a draw above 0.5 gives q below 1 and ends the trail.
  const float q = rate / Fraction(StepRandomSeed());
  if (!(q >= 1.0f)) return false;  // 0, negative or NaN
  // A draw of 0 makes q infinite. Casting 2^32 or more to uint32_t is undefined, so that case is
  // answered before the cast.
  return q >= 4294967296.0f || made < static_cast<uint32_t>(q);
}

// The minimum plus a random part of the range: minimum 1, range 2 and a scaled draw of 0.25 give
// 1.5.
float SparkLife(uint32_t draw) {
  const auto& md = md::Data();
  return std::fma(static_cast<float>(draw) * md.shellTuning_sparkLifeRange, md.kSeedScale,
                  md.shellTuning_sparkLifeMin);
}

SparkElement* NextSpark() {
  TripleBufferedMesh* mesh = Game().dynamicMesh.get();
  return mesh != nullptr ? ElementPool48::Alloc(mesh) : nullptr;
}

// The spark's own life starts at 1 whatever its duration, and the duration goes into the decay
// rate: a `life` of 2 gives 0.5. `life` must not be 0.
void FillSpark(SparkElement& spark, const PointSprite& shell, const Vector3& velocity, float life) {
  spark.position = shell.position;
  spark.life = 1.0f;
  spark.velocity = velocity;
  spark.decayRate = 1.0f / life;
  spark.colour = shell.startColour;
}

// Returns false when the mesh is full, which ends the trail.
bool ScatterSpark(const PointSprite& shell) {
  const auto& md = md::Data();
  const float life = SparkLife(StepRandomSeed());
  // Long-lived sparks are thrown more slowly. With minimum 1 and range 1, a life of 1.5 gives w =
  // 0.25, and the longest life of 2 gives 0, leaving just the inherited velocity.
  const float w = 1.0f - life / (md.shellTuning_sparkLifeMin + md.shellTuning_sparkLifeRange);
  Vector3 d;
  RandomUnitVector3(&d);
  const float speed = md.shellTuning_scatterSparkSpeed * w;
  const float inherit = md.shellTuning_sparkVelocityInherit;
  const Vector3& v = shell.movement;
  SparkElement* spark = NextSpark();
  if (spark == nullptr) return false;
  FillSpark(*spark, shell,
            {d.x * speed + v.x * inherit, d.y * speed + v.y * inherit, d.z * speed + v.z * inherit},
            life);
  return true;
}

// The basis of the spiral: rows 0 and 1 across the flight direction. A shell standing still (or
// moving by a non-finite amount) flies up; a vertical flight takes world x as its side axis.
Matrix SpiralBasis(const Vector3& v) {
  const float len = std::sqrt(std::fma(v.z, v.z, std::fma(v.x, v.x, v.y * v.y)));
  Vector3 forward{0.0f, 1.0f, 0.0f};
  if (len > 0.0f && std::isfinite(len)) {
    const float r = 1.0f / len;
    forward = {v.x * r, v.y * r, v.z * r};
  }
  Matrix m = Matrix::Identity();
  MatrixFromForwardUp(&m, forward, {0.0f, 1.0f, 0.0f});
  const Vector3 side = m.Row(0);
  // A flight parallel to the up vector leaves no side direction, which shows as a row 0 of no
  // length or a non-finite one.
  if (!(side.x * side.x + side.y * side.y + side.z * side.z > 0.0f) || !std::isfinite(side.x)) {
    m.SetRow(0, {1.0f, 0.0f, 0.0f});
    // For a shell flying straight up, forward is {0, 1, 0} and this row becomes {0, 0, -1}, at
    // right angles to both.
    m.SetRow(1, {0.0f, forward.z, -forward.y});  // forward x row 0
  }
  return m;
}

bool SpiralSpark(const PointSprite& shell) {
  const auto& md = md::Data();
  const Matrix m = SpiralBasis(shell.movement);
  float s;
  float c;
  // The direction turns with age: along row 1 at angle 0, along row 0 a quarter turn later. The
  // batch ages the shell after its callback, so the sparks of one call all share a direction.
  SinCos(md.shellTuning_spiralTurnRate * shell.age, &s, &c);
  const Vector3 r0 = m.Row(0);
  const Vector3 r1 = m.Row(1);
  const Vector3 d{s * r0.x + c * r1.x, s * r0.y + c * r1.y, s * r0.z + c * r1.z};
  const float inherit = md.shellTuning_sparkVelocityInherit;
  const float speed = md.shellTuning_spiralSparkSpeed;
  const Vector3& v = shell.movement;
  SparkElement* spark = NextSpark();
  if (spark == nullptr) return false;
  // The life is drawn after the allocation, so a full mesh costs no draw here, while ScatterSpark
  // has already drawn by then.
  FillSpark(*spark, shell,
            {v.x * inherit + d.x * speed, v.y * inherit + d.y * speed, v.z * inherit + d.z * speed},
            SparkLife(StepRandomSeed()));
  return true;
}

// `makeSpark` returns false when no spark could be had, which ends this call's trail but not the
// flare test.
template <typename MakeSpark>
void Flight(PointSprite& shell, float dt, MakeSpark makeSpark) {
  const auto& md = md::Data();
  // A shell without a chart event, such as one SpawnEffect has reset, keeps the sizes it was given
  // and does not pulse.
  if (shell.chartEvent != nullptr) {
    const ChartTuning& chart = CurrentChartTuning();
    const float phase = CycleFraction(shell.chartEvent->cueTime, chart.timeOffset, chart.tempo);
    const float c = EvaluateEmitterCurve(Game().loopTime, phase, chart.timeOffset, chart.tempo);
    // Cubing keeps the swelling close to the beat: a curve value of 1 gives scale 1.5, 0.5 gives
    // 1.0625 and 0 gives 1.
    const float scale = std::fma((c * c) * c, 0.5f, 1.0f);
    SetSizes(shell, BaseSize(ShellPlayer(shell)) * scale);
  }
  const float rate = md.kShellSparkRate * dt;
  // The cap is tested first, so reaching it makes no further draw. The test that ends the trail
  // does use one.
  for (uint32_t i = 0; i < kShellSparkCap && AnotherSpark(rate, i); ++i) {
    if (!makeSpark(shell)) break;
  }
  // Drawn before the system is looked up, so the seed advances the same whether or not there is
  // one.
  if (Fraction(StepRandomSeed()) < md.shellTuning_flareChance) {
    if (TimedSystem* system = Game().timedSystem.get()) {
      system->QueueSpawn(kSpawnSphere, shell.position, md.kShellFlareValue, 1);
    }
  }
}

}  // namespace

// The first call copies the starting value from the module data; later calls return the running
// counter by reference, and LaunchShell advances it in place.
uint32_t& ShellSoundCounter() {
  if (!g_shellSoundCounterRead) {
    g_shellSoundCounter = md::Data().g_shellSoundCounter;
    g_shellSoundCounterRead = true;
  }
  return g_shellSoundCounter;
}

float EvaluateEmitterCurve(float time, float phaseOffset, float startTime, float rate) {
  const auto& md = md::Data();
  float phase = phaseOffset;
  // Without a tempo (no chart loaded, or a rate of 0 or below) there are no cycles to count:
  // the wave holds its start value instead of dividing by the rate.
  if (rate > 0.0f) {
    const float elapsed = time - startTime;
    const float c = md.kCurveCycle * rate;
    // The whole cycles go through a 32-bit integer read back unsigned, as the game does:
    // before the start time the count wraps and the phase leaves 0..1.
    const auto cycles = static_cast<uint32_t>(FloatToInt32Saturated(c * elapsed));
    // Keeps only the time since the last whole cycle. With c = 2 and 1.3 elapsed, two cycles are
    // complete, e is 0.3 and the phase 0.6 plus the offset.
    const float e = elapsed - static_cast<float>(cycles) / c;
    phase = e * c + phaseOffset;
  }
  // One subtraction is enough for a phase and an offset that are each within 0..1.
  if (phase > 1.0f) phase = phase - 1.0f;
  const float h = md.kCurveCentring;
  const float k = md.kCurveSlope;
  // Two straight lines meet at h: with h = 0.5 and k = 2, phase 0 gives 1, 0.25 gives 0.5, 0.5
  // gives 0 and 0.75 gives 0.5 again.
  return phase < h ? 1.0f - k * phase : k * (phase - h);
}

void ShellFlightA(PointSprite& shell, float dt) { Flight(shell, dt, ScatterSpark); }
void ShellFlightB(PointSprite& shell, float dt) { Flight(shell, dt, SpiralSpark); }

void LaunchShell(const Vector3& start, const Vector3& end, uint32_t lane, uint32_t laneBit,
                 SceneLauncher* owner, uint32_t flags, float flightTime, float lifetime) {
  GameInstance& game = Game();
  PointSpriteBatch* batch = PointSpriteBatchRef();
  PlayTimeline* timeline = game.playTimeline.get();
  // A full batch is turned away before the node is made, which is why Append's result can be
  // dereferenced below without a test.
  if (batch == nullptr || batch->count >= static_cast<uint32_t>(batch->capacity)) return;
  if (timeline == nullptr || timeline->sceneList == nullptr) return;
  SceneNode* node = CreateSceneNode(*timeline->sceneList, start, end, owner, flightTime);
  if (node == nullptr) return;
  PointSprite& shell = *batch->Append();

  const auto& md = md::Data();
  shell.lane = static_cast<uint8_t>(lane);
  shell.subKind = static_cast<uint8_t>(lane);
  shell.motionKind = 0;
  const auto& table = md.kEffectColours;
  // The table is read in rows of four floats and the lane wraps at 17, so lane 18 uses row 1,
  // starting at index 4. The alpha does not come from the row.
  const size_t at = static_cast<size_t>(lane % 17) * 4;
  shell.startColour = {table[at], table[at + 1], table[at + 2], md.kSizeLevelS1};
  shell.endColour = shell.startColour;
  shell.colour = shell.startColour;
  shell.remaining = lifetime;
  shell.age = 0.0f;
  const uint32_t activePlayer =
      ProfileJobState().activePlayer <= 1 ? ProfileJobState().activePlayer : 0;
  // With one player the shell takes the active profile's index; otherwise the launcher's index
  // decides, and no launcher means player 0.
  if (Session().playerCount == 1) {
    shell.player = static_cast<uint8_t>(activePlayer);
  } else {
    shell.player = owner != nullptr && owner->playerIndex == 1 ? 1 : 0;
  }
  SetSizes(shell, BaseSize(ShellPlayer(shell)));
  shell.position = start;
  shell.movement = {};
  shell.acceleration = {};
  shell.drag = md.kShellDrag;
  const bool spiral = (flags & kShellFlagSpiral) != 0;
  shell.updateCallback = spiral ? ShellFlightB : ShellFlightA;
  shell.expireCallback = nullptr;
  shell.chartEvent = owner;
  shell.owner = node;
  shell.laneMask = static_cast<uint8_t>(laneBit);
  shell.hitState = 2;
  // From here node and sprite point at each other: the batch deletes the node through `owner` and
  // corrects this target when the sprite changes place.
  node->SetTarget(&shell, CurrentSceneFrame());

  // The owner gets the counter's value from before the increment, so the first launch after a
  // count of 7 is serial 7.
  if (owner != nullptr) owner->launchSerial = ShellCounter();
  ++ShellCounter();

  const float volume =
      md.shellTuning_launchVolumeFactor * PlayerRecords()[activePlayer].save.soundVolume;
  if (spiral) {
    PlaySound(game, kSpiralLaunchSound, false, 1, 1, volume);
  } else {
    uint32_t& counter = ShellSoundCounter();
    PlaySound(game, static_cast<int32_t>(counter), false, 1, 1, volume);
    // Scatter shells step through sounds 0, 1, 2 and back to 0; a spiral launch leaves the counter
    // alone.
    counter = (counter + 1) % 3;
  }
}

}  // namespace game
