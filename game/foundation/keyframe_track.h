// game/foundation/keyframe_track.h: a track of key points over a duration, filled from key-point
// list files (key_point_list.h) and evaluated by the effects code.
#pragma once

#include <vector>

#include "game/foundation/matrix.h"

namespace game {

struct KeyframeTrack {
  bool loop = false;  // set when the last key of a list has the x of its first
  float duration = 0.0f;
  std::vector<Vector3> keys;      // the main keys
  std::vector<Vector3> leadKeys;  // before the start: leadKeys[j] stands for key -j
  std::vector<Vector3> tailKeys;  // from the end on: tailKeys[j] stands for key count - 1 + j
};

}  // namespace game
