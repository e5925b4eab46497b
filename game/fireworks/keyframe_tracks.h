// game/fireworks/keyframe_tracks.h: the evaluation of the game object's keyframe tracks.
#pragma once

#include <cstdint>

#include "game/foundation/keyframe_track.h"
#include "game/foundation/matrix.h"

namespace game {

// The track's value `time` seconds along it; `mode` decides how the side lists take part.
void EvaluateKeyframeTrack(Vector3* out, const KeyframeTrack& track, uint8_t mode,
                           uint8_t secondFlag, float time);

}  // namespace game
