// game/gameplay/path_points.h: small services of song play and the Visualiser: the game's own
// sine and cosine series, the music pitch exponent of a playback rate, the points of the chart's
// lane layout along the camera tracks, the projection of a scene point through the current view,
// and the rich presence of the Visualiser.
#pragma once

#include <cstdint>

#include "game/foundation/matrix.h"

namespace game {

class GameInstance;

// The sine and cosine by the game's series over the angle reduced to [-pi, pi]; the view's
// projection takes its scale from them.
void SinCos(float* sine, float* cosine, float angle);

// A point of the lane layout at a music time: at the depth of the look-at point, turned by k
// angle steps about the camera position. Writes the distance between the two track points to
// the game object. Coincident track points give the look-at point and the distance 0.0.
void BuildChartPathPoint(Vector3* out, GameInstance& game, int32_t column, uint8_t mode,
                         float time);

// The point through the current view and the projection, divided by w; `inFront` (may be null)
// says whether w is positive. A w of 0.0 leaves the coordinates undivided.
void ProjectPoint(Vector3* out, const GameInstance& game, const Vector3& point, uint8_t* inFront);

}  // namespace game
