// game/fireworks/keyframe_tracks.h: paths through space from evenly timed keys: the point of a
// track at a time (a uniform Catmull-Rom spline), clamped key access and the nearest key.
// Stateless; any thread may call them on a track nobody changes meanwhile.
#pragma once

#include "game/foundation/keyframe_track.h"
#include "game/foundation/matrix.h"

namespace game {

// The track's point `time` seconds along it. Open tracks take their lead and tail keys beyond
// the ends; a track without both (or with an empty one) is evaluated as looping, its last key
// standing for its first. A track of fewer than two keys gives its one key, or the origin.
void EvaluateKeyframeTrack(Vector3* out, const KeyframeTrack& track, float time, bool looping);

// keys[0] at or below 0, the last key at or past the end; null for a track without keys.
const Vector3* GetKeyClamped(const KeyframeTrack& track, int index);
// The index of the main key nearest to the point (the first of equals), or -1 without keys.
int FindNearestKey(const KeyframeTrack& track, const Vector3& point);

}  // namespace game
