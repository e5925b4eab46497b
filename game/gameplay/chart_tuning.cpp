#include "game/gameplay/chart_tuning.h"

namespace game {
namespace {

ChartTuning g_chartTuning;

}  // namespace

ChartTuning& CurrentChartTuning() { return g_chartTuning; }

}  // namespace game
