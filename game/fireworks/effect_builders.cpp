/*
 * Builds the emitter trees of the firework kinds and queues each as a spawn command on the effect
 * ring. Most builders choose a set of constants and a shape and leave the rest to BuildAndPush,
 * which adds the tier's values, the colour curve and an optional trail; kinds 5, 10 and 18
 * assemble or push their emitters themselves. Any allocation may fail, and then whatever has been
 * built for that emitter is released and it is not pushed. PushSpawnCommand takes the finished
 * tree over in every case. The builders also read the module data, the chart tempo and the game
 * instance.
 */
#include "game/fireworks/effect_builders.h"

#include <cmath>
#include <new>
#include <utility>

#include "game/fireworks/effect_ring.h"
#include "game/fireworks/rotation.h"
#include "game/flow/game_instance.h"
#include "game/foundation/static_data_file.h"
#include "game/gameplay/chart_tuning.h"
#include "game/gameplay/play_timeline.h"
#include "game/gameplay/rhythm.h"
#include "game/module_data.h"

namespace game {
namespace {

constexpr uint32_t kPaletteCount = 16;
constexpr float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
constexpr float kUnitAxes[4] = {1.0f, 1.0f, 1.0f, 1.0f};

// The gate lives in a function so that it is constructed on first use, whatever the order in which
// other files' globals are initialised.
std::function<bool()>& AllocationGate() {
  static std::function<bool()> gate;
  return gate;
}

uint32_t g_spawnCommandsPushed = 0;

// An empty gate allows everything. A set gate is asked once per emitter or shape, and its refusal
// looks to the builders just like memory running out.
bool MayAllocate() { return !AllocationGate() || AllocationGate()(); }

Emitter* NewEmitter() { return MayAllocate() ? new (std::nothrow) Emitter : nullptr; }

template <typename Shape, typename... Args>
Shape* NewShape(Args&&... args) {
  return MayAllocate() ? new (std::nothrow) Shape(std::forward<Args>(args)...) : nullptr;
}

// Colour c (0 to 4) of a palette as red, green, blue, alpha in 0..1. A palette the table does
// not hold (not loaded) gives transparent black.
std::array<float, 4> PaletteColour(uint32_t paletteIndex, int c) {
  const StaticDataFile& table = StaticData();
  // Palette indices wrap at 16, so index 18 reads row 2.
  const uint32_t row = paletteIndex % kPaletteCount;
  if (row >= table.rows.size() || static_cast<size_t>(c) >= table.rows[row].size()) return {};
  const uint32_t word = table.rows[row][static_cast<size_t>(c)];
  auto channel = [word](int shift) { return static_cast<float>((word >> shift) & 0xFFu) / 255.0f; };
  // The word holds alpha, red, green and blue from the top byte down: 0xFF804020 gives about 0.50,
  // 0.25, 0.13 and alpha 1.
  return {channel(16), channel(8), channel(0), channel(24)};
}

std::array<float, 4> White() { return {kWhite[0], kWhite[1], kWhite[2], kWhite[3]}; }

// The colour sequence of a style: the palette colours (or white, -1) that the curve passes.
struct StyleSequence {
  int colours[6];
  int count;
};

// Styles 1 to 7 list colour 0 twice, which holds the birth colour for the first interval before
// the curve moves on. False for an unknown style, with `out` left as it was.
bool StyleColours(int32_t style, StyleSequence& out) {
  switch (style) {
    case 0:
      out = {{0}, 1};
      return true;
    case 1:
      out = {{0, 0, -1}, 3};
      return true;
    case 2:
    case 3:
      out = {{0, 0, 1}, 3};
      return true;
    case 4:
      out = {{0, 0, 1, 2}, 4};
      return true;
    case 5:
      out = {{0, 0, 1, 2, 3}, 5};
      return true;
    case 6:
      out = {{0, 0, 1, 2, 3, 4}, 6};
      return true;
    case 7:
      out = {{0, 0, 4}, 3};
      return true;
    default:
      return false;
  }
}

std::array<float, 4> SequenceColour(int colour, uint32_t paletteIndex) {
  return colour < 0 ? White() : PaletteColour(paletteIndex, colour);
}

// The curve step of a style of n intervals: 1/n as the game data gives it.
float CurveStep(int intervals) {
  // The curve builders ask for 2 to 6 intervals: the fading curve for 3 to 6, the held one for 2
  // to 5. Style 0 sets its own steps and does not come here.
  const auto& md = md::Data();
  switch (intervals) {
    case 2:
      return md.kCurveStep2;
    case 3:
      return md.kCurveStep3;
    case 4:
      return md.kCurveStep4;
    case 5:
      return md.kCurveStep5;
    case 6:
      return md.kCurveStep6;
    default:
      return 1.0f;
  }
}

// What a one-emitter builder stores besides the tier's values.
struct KindValues {
  // Only colour style 0 uses this; the other styles space their keys evenly.
  float fadeFraction;
  // The trail's radius and speed matter only when the tier's trail flags are not 0.
  float trailRadius;
  float trailSpeed;
  float ramp;       // the particle size at birth and at expiry
  float extraLife;  // maxLife - minLife
  float inheritVelocity;
  float drag;
  float gravityFactor;  // times the tier's power
};

float Power(const BuilderTier& tier) { return tier.power; }
// Power scales the gravity too, so a stronger tier both throws its particles faster and pulls on
// them harder.
float SpeedV(const BuilderTier& tier) { return tier.speedFactor * tier.power; }
float CountAsFloat(int32_t count) { return static_cast<float>(static_cast<uint32_t>(count)); }

// The sizes, sprite and spin of an emitter's particles and of its trail's.
void SetParticleLooks(Emitter& e, const BuilderTier& tier) {
  e.spriteIndex = tier.spriteIndex;
  e.endTexParam = SizeEndForClass(tier.sizeClass);
  e.startTexParam = SizeStartForClass(tier.sizeClass);
  e.spinRate = tier.spinRate;
  // The trail has to be linked before this call, otherwise its sizes, sprite and spin stay unset.
  if (Emitter* trail = e.trailEmitter.get()) {
    trail->endTexParam = SizeEndForClass(tier.trailSizeClass);
    trail->startTexParam = SizeStartForClass(tier.trailSizeClass);
    trail->spriteIndex = tier.trailSpriteIndex;
    trail->spinRate = tier.trailSpinRate;
  }
}

// Links the trail the flags ask for; false when one was asked for and could not be made.
bool AttachTrail(Emitter& e, uint32_t trailFlags, float radius, float speed) {
  // Clears the flags first, so the trail bit is set only when a trail is really linked.
  e.flags = 0;
  if (trailFlags == 0) return true;
  Emitter* trail = CreateTrailEmitter(trailFlags, radius, speed);
  if (trail == nullptr) return false;
  e.trailEmitter.Assign(trail);
  e.flags |= kEmitterHasTrail;
  return true;
}

// The skeleton's emitter, with `shape` (owned from here on); null, with everything released,
// when an allocation fails.
Emitter* BuildEmitter(const KindValues& k, const BuilderTier& tier, uint32_t paletteIndex,
                      EmitterShape* shape) {
  // A null shape means its allocation failed; the callers pass the result of NewShape straight in
  // and leave the check to this line.
  if (shape == nullptr) return nullptr;
  Emitter* e = NewEmitter();
  if (e == nullptr) {
    // No emitter holds the shape yet, so it has to be deleted by hand; once assigned below, it
    // goes with the emitter.
    delete shape;
    return nullptr;
  }
  e->shape = shape;
  BuildFadingColourCurve(e->colourRamp, tier.colourStyle, paletteIndex, k.fadeFraction);
  e->inheritVelocity = k.inheritVelocity;
  e->drag = k.drag;
  e->endSize = k.ramp;
  e->startSize = k.ramp;
  e->gravity = k.gravityFactor * Power(tier);
  e->minLife = tier.lifetime;
  // The constant is added to the tier's lifetime, not multiplied: a lifetime of 1.0 and an extra
  // 0.5 give lives between 1.0 and 1.5.
  e->maxLife = tier.lifetime + k.extraLife;
  e->emitAmount = CountAsFloat(tier.count);
  if (!AttachTrail(*e, tier.trailFlags, k.trailRadius, k.trailSpeed)) {
    ReleaseUnheldTree(e);
    return nullptr;
  }
  // Comes after AttachTrail because it also dresses the trail.
  SetParticleLooks(*e, tier);
  return e;
}

void BuildAndPush(const KindValues& k, const Vector3& position, const Vector3& velocity,
                  uint32_t paletteIndex, const BuilderTier& tier, EmitterShape* shape) {
  if (Emitter* e = BuildEmitter(k, tier, paletteIndex, shape)) {
    PushSpawnCommand(e, position, velocity, kEmitBurst, 0.0f);
  }
}

// Fills in the trail radius and speed that the kinds share; BuildEffectKind9 overwrites both
// afterwards.
KindValues Values(float fade, float ramp, float extraLife, float inherit, float drag,
                  float gravityFactor) {
  const auto& md = md::Data();
  return {fade, md.kSizeLevelS1, md.kTrailSpeed, ramp, extraLife, inherit, drag, gravityFactor};
}

BurstShape* NewBurst(float speed, float speedSpread, const float axisScale[4] = kUnitAxes) {
  return NewShape<BurstShape>(axisScale, speed, speedSpread);
}

}  // namespace

// Counts successful pushes only. PlayChartScript takes the difference around each update, so a
// reset in the middle of one would spoil its sum.
uint32_t& SpawnCommandsPushed() { return g_spawnCommandsPushed; }

void SetEffectAllocationGate(std::function<bool()> gate) { AllocationGate() = std::move(gate); }

// Each key's first value is the share of the life until the next key, so the steps add up to 1 and
// the last key has 0. Style 3 runs in thirds: colour 0 held, then to colour 1, then to
// transparent.
void BuildFadingColourCurve(ColourRamp& curve, int32_t colourStyle, uint32_t paletteIndex,
                            float fadeFraction) {
  curve.Clear();
  StyleSequence sequence;
  if (StyleColours(colourStyle, sequence)) {
    if (colourStyle == 0) {
      const auto c0 = PaletteColour(paletteIndex, 0);
      // With a fade fraction of 0.25 the colour holds for 0.75 of the life and fades over the last
      // 0.25.
      curve.AddKey(1.0f - fadeFraction, c0);
      curve.AddKey(fadeFraction, c0);
    } else {
      const float step = CurveStep(sequence.count);
      for (int i = 0; i < sequence.count; ++i) {
        curve.AddKey(step, SequenceColour(sequence.colours[i], paletteIndex));
      }
    }
  }
  // Added for an unknown style too, which leaves this transparent key as the whole curve.
  curve.AddKey(0.0f, {});
}

// Like the fading curve but without the transparent end, so the last colour is still there at
// expiry. Style 3 has its three keys at 0, 0.5 and 1. An unknown style leaves the curve empty.
void BuildHeldColourCurve(ColourRamp& curve, int32_t colourStyle, uint32_t paletteIndex) {
  curve.Clear();
  StyleSequence sequence;
  if (!StyleColours(colourStyle, sequence)) return;
  if (colourStyle == 0) {
    const auto c0 = PaletteColour(paletteIndex, 0);
    curve.AddKey(1.0f, c0);
    curve.AddKey(0.0f, c0);
    return;
  }
  // One interval fewer than the fading curve: the last colour is where the curve ends.
  const float step = CurveStep(sequence.count - 1);
  for (int i = 0; i < sequence.count; ++i) {
    const bool last = i + 1 == sequence.count;
    // The last key starts no interval, hence its 0.
    curve.AddKey(last ? 0.0f : step, SequenceColour(sequence.colours[i], paletteIndex));
  }
}

// Read together with SizeStartForClass: classes 1 to 3 keep one size, 4 to 6 go from the same
// three sizes to 0, and 7 to 9 go from one level to another, such as 7 from 1 to kSizeLevelS1. Any
// other class is 0 at both ends. A new class needs a case in both functions.
float SizeEndForClass(int32_t sizeClass) {
  const auto& md = md::Data();
  switch (sizeClass) {
    case 1:
    case 7:
    case 8:
      return md.kSizeLevelS1;
    case 2:
    case 9:
      return 1.0f;
    case 3:
      return md.kSizeLevelS3;
    default:
      return 0.0f;
  }
}

float SizeStartForClass(int32_t sizeClass) {
  const auto& md = md::Data();
  switch (sizeClass) {
    case 1:
    case 4:
      return md.kSizeLevelS1;
    case 2:
    case 5:
    case 7:
      return 1.0f;
    case 3:
    case 6:
    case 8:
    case 9:
      return md.kSizeLevelS3;
    default:
      return 0.0f;
  }
}

// Two independent choices are made from the flags: 0x10 or 0x40 picks the lifetimes, 0x01 or 0x04
// the sizes and amount, each with a default. The bit tested first wins when both of a pair are
// set. Flags 0x14 take the lifetimes of 0x10 and the sizes of 0x04. Null for flags 0 as well as
// for a failed allocation, so callers check the flags first.
Emitter* CreateTrailEmitter(uint32_t trailFlags, float radius, float speed) {
  if (trailFlags == 0) return nullptr;
  const auto& md = md::Data();
  float minLife;
  float maxLife;
  if (trailFlags & 0x10u) {
    minLife = md.kTrailLifeL10[0];
    maxLife = md.kTrailLifeL10[1];
  } else if (trailFlags & 0x40u) {
    minLife = md.kTrailLifeL40[0];
    maxLife = md.kTrailLifeL40[1];
  } else {
    minLife = md.kDragHeavy;
    maxLife = 2.0f;
  }
  float endSize;
  float startSize;
  float amount;
  if (trailFlags & 0x01u) {
    endSize = startSize = md.kTrailRampR01;
    amount = md.kTrailCountN01;
  } else if (trailFlags & 0x04u) {
    endSize = md.kTrailRampR04[0];
    startSize = md.kTrailRampR04[1];
    amount = md.kTrailRampR04[1];
  } else {
    endSize = md.kTrailRampDefault[0];
    startSize = md.kTrailRampDefault[1];
    amount = md.kRampLevelB;
  }
  Emitter* e = NewEmitter();
  if (e == nullptr) return nullptr;
  e->drag = 2.0f;
  e->flags = 0;
  e->inheritVelocity = 0.0f;
  // Unlike the main emitters' gravity, the trail's is not scaled by the tier's power.
  e->gravity = md.kGravityFactor;
  e->colourRamp.AddKey(1.0f, White());
  e->colourRamp.AddKey(0.0f, {});
  e->minLife = minLife;
  e->maxLife = maxLife;
  e->endSize = endSize;
  e->startSize = startSize;
  e->emitAmount = amount;
  e->shape = NewShape<ScatterShape>(radius, speed);
  if (e->shape == nullptr) {
    // Nothing references the new emitter and it has no children, so a plain delete is enough.
    delete e;
    return nullptr;
  }
  return e;
}

// Only for a root that no EmitterRef holds; with another holder, dropping this reference would not
// destroy it. Children go along when the root held their last reference.
void ReleaseUnheldTree(Emitter* root) {
  if (root == nullptr) return;
  EmitterRef hold(root);  // the first reference; dropping it destroys the tree
}

// Takes the tree over whatever happens: on success the ring's reader gets it, on failure it is
// destroyed here. Callers must not touch `root` afterwards.
bool PushSpawnCommand(Emitter* root, const Vector3& position, const Vector3& velocity, int32_t mode,
                      float duration) {
  SpawnCommand command;
  command.position[0] = position.x;
  command.position[1] = position.y;
  command.position[2] = position.z;
  // The fourth component is 1 for a position and 0 for a velocity, the usual form for points and
  // directions under a matrix.
  command.position[3] = 1.0f;
  command.velocity[0] = velocity.x;
  command.velocity[1] = velocity.y;
  command.velocity[2] = velocity.z;
  command.velocity[3] = 0.0f;
  command.colour = 0xFFFFFFFFu;
  command.duration = duration;
  command.mode = mode;
  command.emitter = root;
  RingBuffer* ring = EffectRing();
  // A missing ring is treated like a full one, and the counter moves only when the push went in.
  if (ring != nullptr && RingBufferPush(*ring, kEffectCmdSpawn, &command, sizeof command) != 0) {
    ++g_spawnCommandsPushed;
    return true;
  }
  ReleaseUnheldTree(root);
  return false;
}

// Turns beats into seconds: 3 beats at tempo 2 are 1.5 s. A tempo that is 0, negative, NaN or
// infinite gives no delay, which also avoids the division by zero.
float TempoDelay(float beats) {
  const float tempo = CurrentChartTuning().tempo;
  if (!(tempo > 0.0f) || !std::isfinite(tempo)) return 0.0f;
  return beats / tempo;
}

// Passes a speed spread of 0 to the burst, where kinds 4 and 7 pass 1.
void BuildEffectKind2(const Vector3& position, const Vector3& velocity, uint32_t paletteIndex,
                      const BuilderTier& tier) {
  const auto& md = md::Data();
  BuildAndPush(Values(md.kFadeFractionA, md.kRampLevelA, md.kCurveStep2, md.kCurveStep5,
                      md.kDragLight, md.kGravityFactor),
               position, velocity, paletteIndex, tier, NewBurst(SpeedV(tier), 0.0f));
}

// The tier's count goes to the ring shape here and, through BuildEmitter, into the emit amount, so
// the two agree.
void BuildEffectKind3(const Vector3& position, const Vector3& velocity, uint32_t paletteIndex,
                      const BuilderTier& tier, Matrix orientation) {
  const auto& md = md::Data();
  BuildAndPush(Values(md.kFadeFractionA, md.kRampLevelB, md.kCurveStep2, md.kCurveStep5,
                      md.kDragLight, md.kGravityFactor),
               position, velocity, paletteIndex, tier,
               NewShape<RingShape>(orientation, tier.count, SpeedV(tier), md.kRingJitter,
                                   md.kRingSpeedSpread));
}

void BuildEffectKind4(const Vector3& position, const Vector3& velocity, uint32_t paletteIndex,
                      const BuilderTier& tier) {
  const auto& md = md::Data();
  BuildAndPush(Values(md.kFadeFractionA, md.kRampLevelB, md.kCurveStep2, 1.0f, md.kDragHeavy,
                      md.kGravityFactor),
               position, velocity, paletteIndex, tier, NewBurst(SpeedV(tier), 1.0f));
}

// Builds a two-stage firework from the inside out: the optional trail, the flash, then the shells
// that carry both. Until a parent links it, each finished part must be released separately on a
// failure.
void BuildEffectKind5(const Vector3& position, const Vector3& velocity, uint32_t paletteIndex,
                      const BuilderTier& tier) {
  const auto& md = md::Data();
  const float delay = TempoDelay(md.kReportBeats);

  Emitter* trail = nullptr;
  if (tier.trailFlags != 0) {
    trail = CreateTrailEmitter(tier.trailFlags, md.kSizeLevelS1, md.kTrailSpeed);
    if (trail == nullptr) return;
  }
  // The flash each shell bursts into: opaque white, times the shell's last colour, to nothing.
  BurstShape* flashShape = NewBurst(md.kCurveStep2 * SpeedV(tier), 1.0f);
  Emitter* flash = flashShape != nullptr ? NewEmitter() : nullptr;
  if (flash == nullptr) {
    delete flashShape;
    // The flash does not hold the trail yet, so the trail is released on its own; a null trail is
    // accepted.
    ReleaseUnheldTree(trail);
    return;
  }
  flash->colourRamp.AddKey(1.0f, White());
  flash->colourRamp.AddKey(0.0f, {});
  flash->flags = 0;
  if (trail != nullptr) {
    flash->trailEmitter.Assign(trail);
    flash->flags |= kEmitterHasTrail;
  }
  // From here on the flash owns a reference to the trail, if there is one.
  flash->inheritVelocity = md.kFlashInherit;
  flash->drag = md.kCurveStep4;
  flash->gravity = md.kGravityFactor * Power(tier);
  flash->endSize = flash->startSize = md.kRampLevelA;
  flash->minLife = flash->maxLife = tier.lifetime;
  flash->shape = flashShape;
  flash->emitAmount = md.kTrailSpeed;
  SetParticleLooks(*flash, tier);

  BurstShape* shellShape = NewBurst(SpeedV(tier), 1.0f);
  Emitter* shells = shellShape != nullptr ? NewEmitter() : nullptr;
  if (shells == nullptr) {
    delete shellShape;
    ReleaseUnheldTree(flash);  // takes the trail with it
    return;
  }
  // The held curve keeps the shells' last colour to the end, as the flash is multiplied by it.
  BuildHeldColourCurve(shells->colourRamp, tier.colourStyle, paletteIndex);
  // The trail is shared: the flash already refers to it and the shells get it as well.
  shells->SetChildren(trail, flash);
  shells->drag = md.kCurveStep4;
  shells->gravity = md.kGravityFactor * Power(tier);
  shells->inheritVelocity = 1.0f;
  shells->endSize = shells->startSize = md.kRampLevelB;
  // Equal minimum and maximum lives make all shells burst together, exactly one delay after the
  // push.
  shells->minLife = shells->maxLife = delay;
  shells->shape = shellShape;
  shells->emitAmount = CountAsFloat(tier.count);
  SetParticleLooks(*shells, tier);

  PushSpawnCommand(shells, position, velocity, kEmitBurst, 0.0f);
  PlayTimeline* timeline = Game().playTimeline.get();
  // The timeline counts down the same delay that the shells live, so both run out together. A
  // delay of 0 leaves the countdown alone.
  if (timeline != nullptr && delay > 0.0f) timeline->cueCountdown = delay;
}

// The extra life is 0, so every particle lives exactly the tier's lifetime.
void BuildEffectKind6(const Vector3& position, const Vector3& velocity, uint32_t paletteIndex,
                      const BuilderTier& tier) {
  const auto& md = md::Data();
  BuildAndPush(Values(md.kFadeFractionB, md.kRampLevelA, 0.0f, md.kCurveStep5, md.kCurveStep2,
                      md.kGravityFactor),
               position, velocity, paletteIndex, tier,
               NewShape<CurlShape>(md.kConeFall * Power(tier), SpeedV(tier), 1.0f));
}

// Differs from BuildEffectKind4 only in its drag.
void BuildEffectKind7(const Vector3& position, const Vector3& velocity, uint32_t paletteIndex,
                      const BuilderTier& tier) {
  const auto& md = md::Data();
  BuildAndPush(Values(md.kFadeFractionA, md.kRampLevelB, md.kCurveStep2, 1.0f, md.kDragKind7,
                      md.kGravityFactor),
               position, velocity, paletteIndex, tier, NewBurst(SpeedV(tier), 1.0f));
}

void BuildEffectKind8(const Vector3& position, const Vector3& velocity, uint32_t paletteIndex,
                      const BuilderTier& tier) {
  const auto& md = md::Data();
  BuildAndPush(Values(md.kFadeFractionB, md.kRampLevelC, md.kCurveStep2, 1.0f, md.kRingJitter,
                      md.kGravityFactorWide),
               position, velocity, paletteIndex, tier, NewBurst(SpeedV(tier), 0.0f));
}

void BuildEffectKind9(const Vector3& position, const Vector3& velocity, uint32_t paletteIndex,
                      const BuilderTier& tier) {
  const auto& md = md::Data();
  KindValues k = Values(md.kFadeFractionB, md.kRampLevelA, md.kCurveStep2, md.kCurveStep2,
                        md.kSizeLevelS1, md.kGravityFactorWide);
  k.trailRadius = md.kCurveStep2;
  k.trailSpeed = md.kTrailSpeedWide;
  // The second axis gets its own scale while the others stay at 1, so the burst is not equally
  // wide in all directions.
  const float axes[4] = {1.0f, md.kRingJitter, 1.0f, 1.0f};
  BuildAndPush(k, position, velocity, paletteIndex, tier, NewBurst(SpeedV(tier), 0.0f, axes));
}

// Pushes one separate emitter per count of the tier, so here the count is the number of bursts and
// not of particles.
void BuildEffectKind10(const Vector3& position, const Vector3& velocity, uint32_t paletteIndex,
                       const BuilderTier& tier) {
  const auto& md = md::Data();
  const KindValues k = Values(md.kFadeFractionA, md.kRampLevelB, md.kCurveStep2, 0.0f,
                              md.kDragHeavy, md.kGravityFactorVolley);
  const uint32_t count = static_cast<uint32_t>(tier.count);
  for (uint32_t i = 0; i < count; ++i) {
    Emitter* e =
        BuildEmitter(k, tier, paletteIndex, NewBurst(Power(tier) * md.kVolleySpeedFactor, 1.0f));
    // Bursts pushed in earlier rounds stay queued; only the rest of the volley is given up.
    if (e == nullptr) return;
    // Replaces the amount that BuildEmitter took from the tier's count.
    e->emitAmount = md.kVolleyBurstCount;
    Vector3 at = position;
    // The first burst stays at the given position and draws nothing. Each later one takes three
    // draws, for x, y and z, so a count of 4 advances the random seed 9 times.
    if (i > 0) {
      float offset[3];
      for (float& o : offset) {
        const float u = static_cast<float>(StepRandomSeed());
        o = (std::fma(u, md.kDrawScale, -1.0f) * tier.speedFactor) * tier.power;
      }
      at = {position.x + offset[0], position.y + offset[1], position.z + offset[2]};
    }
    // Burst i waits i beats times a constant, so the first has no delay and the spacing follows
    // the tempo.
    const float delay = TempoDelay(static_cast<float>(i)) * md.kTrailCountN01;
    // A full ring drops the rest of the volley: later bursts would find it full as well.
    if (!PushSpawnCommand(e, at, velocity, kEmitDelayed, delay)) return;
  }
}

void BuildEffectKind11(const Vector3& position, const Vector3& velocity, uint32_t paletteIndex,
                       const BuilderTier& tier) {
  const auto& md = md::Data();
  BuildAndPush(Values(md.kFadeFractionA, md.kRampLevelB, md.kCurveStep2, md.kCurveStep5,
                      md.kDragKind11, md.kGravityFactor),
               position, velocity, paletteIndex, tier, NewBurst(SpeedV(tier), 0.0f));
}

// The ring of BuildEffectKind3 with another drag.
void BuildEffectKind12(const Vector3& position, const Vector3& velocity, uint32_t paletteIndex,
                       const BuilderTier& tier, Matrix orientation) {
  const auto& md = md::Data();
  BuildAndPush(Values(md.kFadeFractionA, md.kRampLevelB, md.kCurveStep2, md.kCurveStep5,
                      md.kDragKind11, md.kGravityFactor),
               position, velocity, paletteIndex, tier,
               NewShape<RingShape>(orientation, tier.count, SpeedV(tier), md.kRingJitter,
                                   md.kRingSpeedSpread));
}

void BuildEffectKind18(const Vector3& position, const Vector3& velocity, uint32_t paletteIndex,
                       const BuilderTier& tier, const PictureRecord* picture) {
  // A picture without points cannot be built, and this test runs before anything is allocated.
  if (picture == nullptr || picture->points.count <= 0 || picture->points.points == nullptr) {
    return;
  }
  const auto& md = md::Data();
  const GameInstance& game = Game();

  const float pointCount = static_cast<float>(static_cast<uint32_t>(picture->points.count));
  const bool allAtOnce = picture->rateFactor < md.kPictureRateThreshold;
  // The amount is the whole picture for a burst and a rate for a stream: a count of 100 with a
  // rate factor of 2, if that reaches the threshold, gives 200.
  const float amount = allAtOnce ? pointCount : CountAsFloat(tier.count) * picture->rateFactor;

  // No particle to emit (a tier count of 0, a NaN rate factor): nothing is built.
  if (!(amount > 0.0f)) return;

  const float t = game.loopTime;
  auto phase = [&](float rate) {
    // Wrapping the phase at the period keeps the angle bounded however long the loop time grows.
    return static_cast<float>(std::fmod(static_cast<double>(rate * t), md.kSpinPeriod));
  };
  const float pitchPhase = phase(md.kPicturePitchRate);
  const float rollPhase = phase(md.kCurveStep3);
  const float yawPhase = phase(md.kPictureYawRate);
  auto angle = [&](float spin, float p) {
    // Scales the wrapped phase and shifts it by a fixed offset; a spin of 0 gives an angle of 0
    // whatever the time.
    return spin * std::fma(p, md.kSpinPhaseScale, -md.kSpinPhaseOffset);
  };
  Matrix spin;
  MatrixFromPitchYawRoll(&spin, angle(picture->pitchSpin, pitchPhase),
                         angle(picture->yawSpin, yawPhase), angle(picture->rollSpin, rollPhase));
  Matrix toScene;
  // The inverse view matrix carries directions from camera space into the scene, which turns the
  // picture towards the camera.
  MatrixInverse(&toScene, nullptr, game.viewMatrix);
  const Matrix facing = MatrixMultiply(spin, toScene);

  KindValues k = Values(md.kFadeFractionA, md.kRampLevelB, 0.0f, md.kSizeLevelS1, md.kDragLight,
                        md.kGravityFactor);
  Emitter* e = BuildEmitter(
      k, tier, paletteIndex,
      NewShape<PointListShape>(&picture->points, facing, SpeedV(tier) * picture->scale));
  if (e == nullptr) return;
  // Replaces the tier's count that BuildEmitter stored, and must come before the push, which gives
  // the emitter away.
  e->emitAmount = amount;
  // The duration lets a stream emit each point once: 600 points at an amount of 200 take 3. For a
  // burst the quotient is 1.
  PushSpawnCommand(e, position, velocity, allAtOnce ? kEmitBurst : kEmitStream,
                   pointCount / amount);
}

}  // namespace game
