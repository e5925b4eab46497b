// game/foundation/keyframe_track.h: a track of key points over a duration, filled from key-point
// list files (key_point_list.h) and evaluated by the effects code.
#pragma once

#include <vector>

#include "game/foundation/matrix.h"

namespace game {

struct KeyframeTrack {
  bool loop = false;  // set when the last key of a list has the x of its first
  float duration = 0.0f;
  std::vector<Vector3> keys;  // the main keys
  std::vector<Vector3> furtherKeys1;
  std::vector<Vector3> furtherKeys2;
};

}  // namespace game
