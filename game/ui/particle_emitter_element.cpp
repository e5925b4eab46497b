/*
 * Releases particles from settings that a script table supplies. Loading reads the settings and
 * converts the angles once, so spawning only adds a random share of each range to its base. Update
 * lets emitTimer run into debt, and Emit, called from Render, pays that debt back one interval at
 * a time, so a long frame releases several particles at once. SpawnParticle fills a pool entry
 * completely enough for plain particles, and Emit then overrides a few fields for sparks.
 */
#include "game/ui/particle_emitter_element.h"

#include "game/foundation/float_convert.h"
#include "game/foundation/lua_table.h"
#include "game/module_data.h"
#include "game/ui/ui_particle_pool.h"
#include "runtime/kernel/crt.h"

namespace game {
namespace {

float RandomFactor() {
  return static_cast<float>(static_cast<float>(loom::kernel::crt::rand()) *
                            md::Data().kUIRandomScale);
}

Vector3 Scaled(const Vector3& v, float f) { return {v.x * f, v.y * f, v.z * f}; }

}  // namespace

void ParticleEmitterElement::LoadFromTable(lua_State* state) {
  velocity = {GetTableFloat(state, "vel_x"), GetTableFloat(state, "vel_y"), 0.0f};
  acceleration = {GetTableFloat(state, "acc_x"), GetTableFloat(state, "acc_y"), 0.0f};
  extents = {GetTableFloat(state, "extent_x"), GetTableFloat(state, "extent_y"), 0.0f};
  // The timer starts at the delay before the first particle. With start_time 0.5 and interval 0.2,
  // updates totalling 0.6 leave -0.1, so the next render releases one particle and the timer
  // stands at 0.1.
  emitTimer = GetTableFloat(state, "start_time");
  emitInterval = GetTableFloat(state, "interval");
  lifeBase = GetTableFloat(state, "life");
  lifeRange = GetTableFloat(state, "life_rnd");
  // The type of "angle" alone picks the form: when it is not a number, the single-number fields
  // such as "angle_rnd" are ignored and the per-axis ones are read.
  if (GetTableFieldType(state, "angle") == kLuaFieldNumber) {
    // One number turns the particles in the screen's plane only.
    rotationBase = {0.0f, 0.0f, GetTableFloat(state, "angle")};
    rotationRange = {0.0f, 0.0f, GetTableFloat(state, "angle_rnd")};
    spinBase = {0.0f, 0.0f, GetTableFloat(state, "spin_speed")};
    spinRange = {0.0f, 0.0f, GetTableFloat(state, "spin_speed_rnd")};
  } else {
    const auto axes = [&](const char* x, const char* y, const char* z) {
      return Vector3{GetTableFloat(state, x), GetTableFloat(state, y), GetTableFloat(state, z)};
    };
    rotationBase = axes("angle_x", "angle_y", "angle_z");
    rotationRange = axes("angle_rnd_x", "angle_rnd_y", "angle_rnd_z");
    spinBase = axes("spin_speed_x", "spin_speed_y", "spin_speed_z");
    spinRange = axes("spin_speed_rnd_x", "spin_speed_rnd_y", "spin_speed_rnd_z");
  }
  scaleBase = GetTableFloat(state, "start_scale");
  scaleRange = GetTableFloat(state, "start_scale_rnd");
  scaleRateBase = GetTableFloat(state, "scale_speed");
  scaleRateRange = GetTableFloat(state, "scale_speed_rnd");
  // Scripts give degrees, the particles turn in radians, as the effects do.
  const float a = md::Data().kEffectAngleFactor;
  // Bases and ranges are both scaled because SpawnParticle adds them together; the scale and
  // scale-rate fields are no angles and stay as read.
  rotationBase = Scaled(rotationBase, a);
  rotationRange = Scaled(rotationRange, a);
  spinBase = Scaled(spinBase, a);
  spinRange = Scaled(spinRange, a);
}

// The timer may fall below zero here; the debt stays until Emit works it off.
void ParticleEmitterElement::Update(float dt) { emitTimer -= dt; }

UIParticle* ParticleEmitterElement::SpawnParticle() {
  UIParticle* p = UIParticles().Allocate();
  if (p == nullptr) return nullptr;
  // Named locals fix the order of the draws. Written inside the initialiser below, x would draw
  // first.
  const float rnd1 = RandomFactor();
  const float rnd2 = RandomFactor();
  p->position = {position.x + rnd2 * size.x, position.y + rnd1 * size.y, position.z};
  p->velocity = velocity;
  p->acceleration = acceleration;
  const float rnd3 = RandomFactor();
  // With a base of 2, a range of 1 and a draw of 0.5, both lifetimes start at 2.5.
  p->lifetime = p->initialLifetime = lifeBase + rnd3 * lifeRange;
  p->startColour = cornerColours;
  p->endColour = cornerColours;
  // Clears the alpha byte and keeps the colour, so 0xFF336699 ends as 0x00336699.
  for (uint32_t& colour : p->endColour) colour &= 0x00FFFFFFu;
  p->spawnExtra = extents;
  const float rnd4 = RandomFactor();
  const float rnd5 = RandomFactor();
  const float rnd6 = RandomFactor();
  // The draws go to the axes in reverse, z first and x last; the spin below does the same.
  p->rotation = {rotationBase.x + rnd6 * rotationRange.x, rotationBase.y + rnd5 * rotationRange.y,
                 rotationBase.z + rnd4 * rotationRange.z};
  const float rnd7 = RandomFactor();
  const float rnd8 = RandomFactor();
  const float rnd9 = RandomFactor();
  p->spin = {spinBase.x + rnd9 * spinRange.x, spinBase.y + rnd8 * spinRange.y,
             spinBase.z + rnd7 * spinRange.z};
  const float rnd10 = RandomFactor();
  p->scale = scaleBase + rnd10 * scaleRange;
  const float rnd11 = RandomFactor();
  p->scaleRate = scaleRateBase + rnd11 * scaleRateRange;
  // The shader comes from the element; mode and blend stay as the pool left them.
  p->renderFlags.flags =
      static_cast<uint8_t>((p->renderFlags.flags & 0xE3u) | (renderState.flags & 0x1Cu));
  TextureRegion* layers[2] = {&p->cornerSetA, &p->cornerSetB};
  for (size_t i = 0; i < 2; ++i) {
    // A disabled region clears only the layer's enabled mark; the layer's other fields keep what
    // they held.
    if (textureRegions[i].enabled == 0) {
      layers[i]->enabled = 0;
    } else {
      *layers[i] = textureRegions[i];
    }
  }
  return p;
}

// Returns with nothing released while the timer is at or above zero. With the timer at -0.25 and
// an interval of 0.1, three particles come out and the timer ends at 0.05.
void ParticleEmitterElement::Emit(bool spark) {
  if (!(emitTimer < 0.0f)) return;
  do {
    // An interval of zero or less could never lift the timer back to zero, and the loop would not
    // end.
    if (!(emitInterval > 0.0f)) return;
    // A full pool skips the particle; the timer moves on all the same.
    if (UIParticle* p = SpawnParticle(); p != nullptr && spark) {
      // Only initialLifetime is zeroed; lifetime keeps the value that SpawnParticle drew. One draw
      // colours all four corners alike.
      p->initialLifetime = 0.0f;
      p->startColour.fill(SparkColour(RandomFactor()));
    }
    emitTimer += emitInterval;
  } while (emitTimer < 0.0f);
}

void ParticleEmitterElement::Render() { Emit(false); }

void SparkEmitterElement::Render() { Emit(true); }

uint32_t SparkColour(float rnd) {
  const md::ModuleData& data = md::Data();
  const float scaled = static_cast<float>(rnd * data.kSparkRedScaleA);
  const float value = static_cast<float>(scaled * data.kSparkRedScaleB + data.kSparkRedBase);
  // The mask holds red to one byte, so it cannot spill into the alpha bits above it.
  const uint32_t red = static_cast<uint32_t>(DoubleToInt64Saturated(value)) & 0xFFu;
  return 0xFF000000u | red << 16 | 0x33u << 8 | 0xF4u;
}

}  // namespace game
