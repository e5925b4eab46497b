// game/fireworks/key_lookup.h: lookups of a keyframe track's main keys, which the chart's
// launch points use: a key by index, clamped to the list, and the key nearest to a point.
#pragma once

#include <cstdint>

#include "game/foundation/keyframe_track.h"

namespace game {

// The first key for an index of 0 or less, the last at or past count - 1; null for no keys.
const Vector3* GetKeyClamped(const KeyframeTrack& track, int32_t index);
// The key nearest the point by squared distance, the first of equals; null for no keys.
const Vector3* FindNearestKey(const KeyframeTrack& track, const Vector3& point);

}  // namespace game
