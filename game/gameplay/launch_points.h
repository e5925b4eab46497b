// game/gameplay/launch_points.h: where a chart shell is launched from, by the row's launch-point
// text: a fixed launch site of the song by number, the site nearest the burst ("N"), or a point
// on the ground below the burst as the camera sees it, so that the shell rises straight up the
// screen. The launch sites are the game object's launch-site track.
#pragma once

#include <array>

#include "game/foundation/matrix.h"

namespace game {

// The game object's track of launch sites (the chart's third side file).
inline constexpr int kLaunchSiteTrack = 2;

class GameInstance;

struct LaunchPointPair {
  Vector3 first;   // for the mode-0 burst point
  Vector3 second;  // for the mode-1 burst point
};

// One player's two launch points for the burst points a (mode 0) and b (mode 1); a null text
// launches from the origin. A number while two play counts as no number.
LaunchPointPair OnePlayerLaunchPoints(GameInstance& game, const char* launchText, float hitTime,
                                      const Vector3& a, const Vector3& b, bool twoPlayerCount);
// The four launch points of a two-player row (left and right player, mode 0 then mode 1): any
// text derives them from the camera, none leaves them at the origin.
std::array<Vector3, 4> TwoPlayerLaunchPoints(GameInstance& game, const char* launchText,
                                             float hitTime, const std::array<Vector3, 4>& bursts);

}  // namespace game
