#include "game/flow/display_values.h"

#include "game/flow/game_instance.h"
#include "game/gameplay/chart_tuning.h"
#include "game/module_data.h"

namespace game {
namespace {
std::array<uint32_t, 4> g_playerResultCounts{};
}  // namespace

std::array<uint32_t, 4>& PlayerResultCounts() { return g_playerResultCounts; }

// The captions are the song's four paths, which stopping the song empties; an index outside
// them has no text.
std::string_view GameCaption(GameInstance& game, int32_t index) {
  const auto& paths = game.songPaths.paths;
  if (index < 0 || static_cast<size_t>(index) >= paths.size()) return {};
  return paths[static_cast<size_t>(index)];
}

float RunMultiplier() { return md::Data().tuningBlock_runMultiplier; }

float ChartHeaderValue() { return CurrentChartTuning().tempo; }

}  // namespace game
