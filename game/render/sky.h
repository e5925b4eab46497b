// game/render/sky.h: the sky, the scene's kind-0 draw records, which travel with the camera
// horizontally at a fixed height, and the star field of 4000 additive point sprites drawn after
// it in the normal pass.
#pragma once

#include <cstdint>

#include "game/foundation/matrix.h"

namespace game {

// The sky's world matrix: the sky scale, the camera's x and z, the height 0.
Matrix SkyWorldMatrix(float scale, const Vector3& cameraPosition);

// The sky of a pass (mirrored nonzero: the reflection pass), then in the normal pass the stars.
void RenderSky(uint8_t mirrored);
void RenderStars(uint8_t mirrored);

}  // namespace game
