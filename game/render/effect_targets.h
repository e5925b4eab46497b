// game/render/effect_targets.h: what the fireworks write into the renderer: the light of the
// latest burst, the colour history's target and the shell sparks of the spark mesh.
#pragma once

#include "game/foundation/matrix.h"

namespace game {

class TripleBufferedMesh;

// The light of the latest firework burst, which the scene passes shade with: where, in what
// colour and how strongly (the frame tick lets the radius decay). All zero at start.
float& FireworkRadius();      // g_fireworkRadius
Vector4& FireworkPosition();  // g_fireworkPosition
Vector4& FireworkColour();    // g_fireworkColour

// Sends the scene's colour history from its head toward the target.
void SetHistoryTarget(Vector4 target);

// One spark of the spark mesh: three groups of four floats.
struct SparkElement {
  Vector3 position;
  float life = 0.0f;       // starts at 1; the spark goes once it falls below 0
  Vector3 velocity;        // units per second
  float decayRate = 0.0f;  // life lost per second
  Vector4 colour;
};
static_assert(sizeof(SparkElement) == 48);

namespace ElementPool48 {
// The next free primary spark of the mesh, counted; null once the mesh is full.
SparkElement* Alloc(TripleBufferedMesh* mesh);
}  // namespace ElementPool48

}  // namespace game
