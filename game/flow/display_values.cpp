#include "game/flow/display_values.h"

#include "game/foundation/not_built_yet.h"

namespace game {
namespace {
std::array<uint32_t, 4> g_playerResultCounts{};
}  // namespace

std::array<uint32_t, 4>& PlayerResultCounts() { return g_playerResultCounts; }

std::string_view GameCaption(GameInstance&, int32_t) {
  NotBuiltYet("flow", "GameCaption");
  return {};
}

float RunMultiplier() {
  NotBuiltYet("flow", "RunMultiplier");
  return 0.0f;
}

float ChartHeaderValue() {
  NotBuiltYet("flow", "ChartHeaderValue");
  return 0.0f;
}

}  // namespace game
