// game/render/water.h: the scene's water, an unbounded horizontal plane at a height that rises
// with the gated bonus. Each scene pass cuts the plane with the camera's view pyramid and draws
// the convex polygon that gives, reflecting the mirrored pass's image.
#pragma once

#include <array>
#include <cstdint>

#include "game/foundation/matrix.h"

namespace game {

// g_waterHeight: the world y of the plane, stored by every draw of the water and read by the
// mirrored view of the next frame and the scene's constants; the module's value until then.
float& WaterHeight();

// At most eight world-space corners of the visible water, in the view pyramid's edge order.
struct WaterPolygon {
  std::array<Vector4, 8> points{};
  uint32_t count = 0;
};
// The plane at world height h cut with the view pyramid of a camera (view is the pass's view
// matrix, fieldOfView in radians, aspect width over height).
WaterPolygon CutWaterPlane(const Matrix& view, float fieldOfView, float aspect, float h);

// Draws the water for a normal pass (mirrored 0) while the water is switched on; cameraPosition
// is the pass's camera position constant.
void DrawSpecularObject(uint8_t mirrored, const Matrix& view, const Matrix& viewProjection,
                        const Vector4* cameraPosition);

}  // namespace game
