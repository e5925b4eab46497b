#include "game/fireworks/keyframe_tracks.h"

#include "game/foundation/not_built_yet.h"

namespace game {

void EvaluateKeyframeTrack(Vector3* out, const KeyframeTrack&, uint8_t, uint8_t, float) {
  NotBuiltYet("fireworks", "EvaluateKeyframeTrack");
  *out = Vector3{};
}

}  // namespace game
