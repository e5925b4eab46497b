// game/fireworks/effect_builders.h: the builders that turn one firework request into an emitter
// tree and push it as one spawn command on the effect ring, and the steps they share (colour
// ramps from a palette, size classes, the trail emitter). Main thread only; once pushed, a tree
// belongs to the coordinator and the builder keeps no pointer to it.
//
// A builder that cannot allocate an emitter or a shape releases what it made and pushes
// nothing; a push the ring refuses releases the tree here, so no firework is ever leaked.
#pragma once

#include <cstdint>
#include <functional>

#include "game/fireworks/emitter.h"
#include "game/fireworks/emitter_shapes.h"
#include "game/foundation/firework_preset_record.h"
#include "game/foundation/matrix.h"

namespace game {

// One picture of a picture firework, kept in pairs by the song catalogue. The point list's
// count is the record's first word.
struct PictureRecord {
  PointList points;
  uint32_t unused[2] = {};
  float rateFactor = 0.0f;  // below the picture rate threshold every point leaves at once
  float scale = 1.0f;
  float rollSpin = 0.0f;
  float pitchSpin = 0.0f;
  float yawSpin = 0.0f;
};

// Colour keys from palette `paletteIndex` (taken modulo 16) of the colour table, ending with a
// fade to transparent black over the last step; style 0 fades over `fadeFraction`. A style
// outside 0 to 7 leaves only the black key.
void BuildFadingColourCurve(ColourRamp& curve, int32_t colourStyle, uint32_t paletteIndex,
                            float fadeFraction);
// The same colours with one step fewer, ending on the last colour; a style outside 0 to 7
// leaves the curve empty.
void BuildHeldColourCurve(ColourRamp& curve, int32_t colourStyle, uint32_t paletteIndex);

// The sparkle texture parameter of a size class at expiry and at birth; class 0 and classes
// outside 0 to 9 give 0.
float SizeEndForClass(int32_t sizeClass);
float SizeStartForClass(int32_t sizeClass);

// A trail emitter for the flags, or null for flags 0 (or when it cannot be allocated).
Emitter* CreateTrailEmitter(uint32_t trailFlags, float radius, float speed);

// Destroys a tree that no slot ever held (its root's count is 0).
void ReleaseUnheldTree(Emitter* root);

// Pushes one spawn command for the root; a refused push (no ring, or no room) releases the tree
// and gives false.
bool PushSpawnCommand(Emitter* root, const Vector3& position, const Vector3& velocity, int32_t mode,
                      float duration);

// The spawn commands pushed since start, for the scripted chart's summary.
uint32_t& SpawnCommandsPushed();

// The test seam of the builders' allocations: when set, an allocation is refused while it
// answers false. Main thread only.
void SetEffectAllocationGate(std::function<bool()> gate);

using BuilderTier = FireworkPresetTier;

void BuildEffectKind2(const Vector3& position, const Vector3& velocity, uint32_t paletteIndex,
                      const BuilderTier& tier);
void BuildEffectKind3(const Vector3& position, const Vector3& velocity, uint32_t paletteIndex,
                      const BuilderTier& tier, Matrix orientation);
void BuildEffectKind4(const Vector3& position, const Vector3& velocity, uint32_t paletteIndex,
                      const BuilderTier& tier);
// Shells that trail, fly for the report delay and burst into a white flash; arms the play
// timeline's report sound.
void BuildEffectKind5(const Vector3& position, const Vector3& velocity, uint32_t paletteIndex,
                      const BuilderTier& tier);
void BuildEffectKind6(const Vector3& position, const Vector3& velocity, uint32_t paletteIndex,
                      const BuilderTier& tier);
void BuildEffectKind7(const Vector3& position, const Vector3& velocity, uint32_t paletteIndex,
                      const BuilderTier& tier);
void BuildEffectKind8(const Vector3& position, const Vector3& velocity, uint32_t paletteIndex,
                      const BuilderTier& tier);
void BuildEffectKind9(const Vector3& position, const Vector3& velocity, uint32_t paletteIndex,
                      const BuilderTier& tier);
// The volley: count small bursts, each one tempo step after the one before.
void BuildEffectKind10(const Vector3& position, const Vector3& velocity, uint32_t paletteIndex,
                       const BuilderTier& tier);
void BuildEffectKind11(const Vector3& position, const Vector3& velocity, uint32_t paletteIndex,
                       const BuilderTier& tier);
void BuildEffectKind12(const Vector3& position, const Vector3& velocity, uint32_t paletteIndex,
                       const BuilderTier& tier, Matrix orientation);
// The picture, turned across the camera's view and spun by the music time; nothing for a null
// picture or one of no points.
void BuildEffectKind18(const Vector3& position, const Vector3& velocity, uint32_t paletteIndex,
                       const BuilderTier& tier, const PictureRecord* picture);

// The delay of one tempo step scaled by `beats`, or 0 when the chart has no usable tempo.
float TempoDelay(float beats);

}  // namespace game
