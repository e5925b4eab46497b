#include "game/foundation/display_targets.h"

namespace game {
namespace {
DisplayTargets g_displayTargets;
}

DisplayTargets& Display() { return g_displayTargets; }

}  // namespace game
