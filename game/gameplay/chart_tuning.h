// game/gameplay/chart_tuning.h: the tuning block the chart header sets (g_chartTuning): the
// judgement window, the time offset and the tempo of the loaded chart. Zero until a chart loads.
#pragma once

#include <cstdint>

namespace game {

struct ChartTuning {
  float windowSize = 0.0f;
  float at4 = 0.0f;
  float timeOffset = 0.0f;
  float tempo = 0.0f;  // beats per minute
  float at16 = 0.0f;
};

ChartTuning& CurrentChartTuning();

}  // namespace game
