/*
 * Answers every spark request with null, as a full mesh would.
 */
#include "game/foundation/not_built_yet.h"
#include "game/render/effect_targets.h"

namespace game {

SparkElement* ElementPool48::Alloc(TripleBufferedMesh*) {
  NotBuiltYet("render", "ElementPool48::Alloc");
  return nullptr;
}

}  // namespace game
