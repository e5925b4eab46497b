#include "game/foundation/not_built_yet.h"
#include "game/render/effect_targets.h"

namespace game {
namespace {

SceneFlashRecord g_sceneFlash;

}  // namespace

SceneFlashRecord& SceneFlash() { return g_sceneFlash; }

void SetHistoryTarget(Vector4) { NotBuiltYet("render", "SetHistoryTarget"); }

SparkElement* ElementPool48::Alloc(TripleBufferedMesh*) {
  NotBuiltYet("render", "ElementPool48::Alloc");
  return nullptr;
}

}  // namespace game
