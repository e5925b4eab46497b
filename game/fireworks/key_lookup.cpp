/*
 * Finds a track's key by clamped index or by distance; the pointers returned lead into the track's
 * own list.
 */
#include "game/fireworks/key_lookup.h"

namespace game {

const Vector3* GetKeyClamped(const KeyframeTrack& track, int32_t index) {
  if (track.keys.empty()) return nullptr;
  const int64_t last = static_cast<int64_t>(track.keys.size()) - 1;
  if (index <= 0) return &track.keys.front();
  if (index >= last) return &track.keys.back();
  return &track.keys[static_cast<size_t>(index)];
}

const Vector3* FindNearestKey(const KeyframeTrack& track, const Vector3& point) {
  const Vector3* nearest = nullptr;
  float best = 0.0f;
  for (const Vector3& key : track.keys) {
    const float dx = key.x - point.x;
    const float dy = key.y - point.y;
    const float dz = key.z - point.z;
    const float d = dx * dx + dy * dy + dz * dz;
    // The null test takes the first key whatever its distance, so the starting 0 in best is never
    // compared; the strict test then keeps the earlier of equals.
    if (nearest == nullptr || d < best) {
      nearest = &key;
      best = d;
    }
  }
  return nearest;
}

}  // namespace game
