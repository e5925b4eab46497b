// game/fireworks/spawn_effect.h: the one entry through which the game asks for a firework. A
// chart event calls it when its shell's life runs out, the Visualiser for each firework of a
// volley. Main thread only.
#pragma once

#include <cstdint>

#include "game/foundation/matrix.h"

namespace game {

class PointSprite;
struct PictureRecord;

inline constexpr int32_t kShellResetKind = 19;
inline constexpr int32_t kShellRestartKind = 20;
// The most particles one firework asks for: the pool's limit.
inline constexpr uint32_t kMaxFireworkCount = 70000;

// A firework of `kind` and colour index at the record (a shell, or a launch template): kinds 2
// to 18 build their emitters from a private copy of a preset tier; kind 19 resets and kind 20
// restarts the shell instead. `pictures` is a pair of picture records for kind 18, or null.
// The tier update, scene flash, countdown, spark burst, light and fade mark are told in the
// function itself.
void SpawnEffect(PointSprite* record, int32_t kind, uint32_t colourIndex,
                 const PictureRecord* pictures, int32_t player, float lifetimeScale,
                 float intensity, bool withAftermath, bool updateTier);

// One spark-burst request of the lit-sprite system at the position: 20 sprites in a two-player
// session, 40 otherwise.
void QueueSparkBurst(const Vector3& position, float value);

}  // namespace game
