/*
 * Holds one refresh rate that callers read and write by reference.
 */
#include "game/foundation/display_rate.h"

namespace game {
namespace {
float g_displayRefreshRate = 0.0f;
}

float& DisplayRefreshRate() { return g_displayRefreshRate; }

}  // namespace game
