#include "game/fireworks/keyframe_tracks.h"

#include <algorithm>
#include <cmath>

#include "game/module_data.h"

namespace game {
namespace {

// The key at index i by the open rules: lead keys below 0, tail keys from the last key on.
const Vector3& OpenKey(const KeyframeTrack& track, int i) {
  const int last = static_cast<int>(track.keys.size()) - 1;
  if (i < 0) {
    const int j = std::min(-i, static_cast<int>(track.leadKeys.size()) - 1);
    return track.leadKeys[static_cast<size_t>(j)];
  }
  if (i >= last) {
    const int j = std::min(i - last, static_cast<int>(track.tailKeys.size()) - 1);
    return track.tailKeys[static_cast<size_t>(j)];
  }
  return track.keys[static_cast<size_t>(i)];
}

// Looping: the period is count - 1 keys, wrapped by a true modulo so that a time outside the
// track's range never reads past the keys.
const Vector3& LoopKey(const KeyframeTrack& track, int i) {
  const int period = static_cast<int>(track.keys.size()) - 1;
  int k = i % period;
  if (k < 0) k += period;
  return track.keys[static_cast<size_t>(k)];
}

float CatmullRom(float p0, float p1, float p2, float p3, float t) {
  const float t2 = t * t;
  const float t3 = t2 * t;
  return 0.5f * (2.0f * p1 + (p2 - p0) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t2 +
                 (3.0f * p1 - p0 - 3.0f * p2 + p3) * t3);
}

}  // namespace

void EvaluateKeyframeTrack(Vector3* out, const KeyframeTrack& track, float time, bool looping) {
  const size_t count = track.keys.size();
  if (count < 2) {
    *out = count == 1 ? track.keys[0] : Vector3{};
    return;
  }
  if (!looping && (track.leadKeys.empty() || track.tailKeys.empty())) looping = true;
  const float step = track.duration / static_cast<float>(count - 1);
  const float position = time / step;
  if (!std::isfinite(position)) {
    *out = track.keys[0];
    return;
  }
  // Whole steps counted in 64 bits and kept within one period beyond either end: the lookups
  // clamp or wrap from there.
  const double whole = std::clamp(std::trunc(static_cast<double>(position)), -1e9, 1e9);
  int index = static_cast<int>(whole);
  if (position < 0.0f) index -= 1;
  const float t = position - static_cast<float>(index);
  auto key = [&](int i) -> const Vector3& {
    return looping ? LoopKey(track, i) : OpenKey(track, i);
  };
  const Vector3& p0 = key(index - 1);
  const Vector3& p1 = key(index);
  const Vector3& p2 = key(index + 1);
  const Vector3& p3 = key(index + 2);
  *out = {CatmullRom(p0.x, p1.x, p2.x, p3.x, t), CatmullRom(p0.y, p1.y, p2.y, p3.y, t),
          CatmullRom(p0.z, p1.z, p2.z, p3.z, t)};
}

const Vector3* GetKeyClamped(const KeyframeTrack& track, int index) {
  if (track.keys.empty()) return nullptr;
  const int last = static_cast<int>(track.keys.size()) - 1;
  return &track.keys[static_cast<size_t>(std::clamp(index, 0, last))];
}

int FindNearestKey(const KeyframeTrack& track, const Vector3& point) {
  float best = md::Data().kNearestKeyStart;
  int bestIndex = -1;
  for (size_t i = 0; i < track.keys.size(); ++i) {
    const Vector3& k = track.keys[i];
    const float dx = k.x - point.x;
    const float dy = k.y - point.y;
    const float dz = k.z - point.z;
    const float d = dx * dx + dy * dy + dz * dz;
    if (d < best) {
      best = d;
      bestIndex = static_cast<int>(i);
    }
  }
  return bestIndex;
}

}  // namespace game
