#include "game/foundation/not_built_yet.h"
#include "game/render/effect_targets.h"

namespace game {
namespace {

SceneFlashRecord g_sceneFlash;

}  // namespace

SceneFlashRecord& SceneFlash() { return g_sceneFlash; }

void SetHistoryTarget(Vector4) { NotBuiltYet("render", "SetHistoryTarget"); }

}  // namespace game
