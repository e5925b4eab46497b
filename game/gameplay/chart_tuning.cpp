/*
 * Owns the single chart tuning block and a launch counter, lent by reference.
 */
#include "game/gameplay/chart_tuning.h"

namespace game {
namespace {

ChartTuning g_chartTuning;
uint32_t g_shellLaunchCount = 0;

}  // namespace

ChartTuning& CurrentChartTuning() { return g_chartTuning; }
uint32_t& ShellLaunchCount() { return g_shellLaunchCount; }

}  // namespace game
