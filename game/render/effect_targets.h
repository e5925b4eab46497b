// game/render/effect_targets.h: what the fireworks write into the renderer: the scene flash of
// the latest burst, the colour history's target and the shell sparks of the spark mesh.
#pragma once

#include "game/foundation/matrix.h"

namespace game {

class TripleBufferedMesh;

// g_sceneFlash: where and in what colour the latest firework lit the scene; the frame tick lets
// its intensity decay.
struct SceneFlashRecord {
  Vector3 position;
  Vector4 colour;
  float intensity = 0.0f;
};
SceneFlashRecord& SceneFlash();

// Sends the scene's colour history from its head toward the target.
void SetHistoryTarget(Vector4 target);

// One spark of the spark mesh: three groups of four floats.
struct SparkElement {
  Vector3 position;
  float life = 0.0f;  // starts at 1; the spark goes once it falls below 0
  Vector3 velocity;   // units per second
  float decayRate = 0.0f;  // life lost per second
  Vector4 colour;
};
static_assert(sizeof(SparkElement) == 48);

namespace ElementPool48 {
// The next free primary spark of the mesh, counted; null once the mesh is full.
SparkElement* Alloc(TripleBufferedMesh* mesh);
}  // namespace ElementPool48

}  // namespace game
