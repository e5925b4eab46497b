// Feeds arbitrary bytes to the chart reader: the table, its header, every row's values, and an
// event for each row in a timeline.
#include "game/gameplay/chart.h"

#include <spdlog/spdlog.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "game/flow/session_settings.h"
#include "game/gameplay/chart_events.h"
#include "game/gameplay/chart_tuning.h"
#include "game/gameplay/gameplay_services.h"
#include "game/gameplay/play_timeline.h"
#include "game/gameplay/tab_table.h"
#include "game/module_data.h"

namespace {

// Parses the input as a chart table, reads its header into a tuning, then turns each row that can
// be read into a cue and adds an event for it to a timeline. The services object is static because
// the game keeps using it across inputs.
class QuietServices final : public game::GameplayServices {
 public:
  bool IsCurrentSongBitSet() override { return false; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QuietServices services;
  static const bool ready = [] {
    spdlog::set_level(spdlog::level::off);
    game::md::LoadSynthetic();
    game::SetGameplayServices(&services);
    game::Session().onePlayerVariant = 0;
    return true;
  }();
  (void)ready;
  // The table takes a 32-bit length; with this limit the length plus the closing 0 byte still fits
  // in 32 bits.
  if (size > 0xFFFFFFFEu) return 0;
  auto text = std::make_unique<char[]>(size + 1);
  if (size > 0) std::memcpy(text.get(), data, size);
  text[size] = '\0';
  game::TabTable table;
  if (!table.Parse(std::move(text), static_cast<uint32_t>(size), "fuzz")) return 0;
  game::ChartTuning tuning;
  game::ReadChartHeader(table, tuning, "fuzz");
  // CreateChartEvent is not handed the tuning, so the shared one is set before any event is made.
  game::CurrentChartTuning() = tuning;
  game::PlayTimeline timeline;
  for (int32_t r = game::kFirstChartRow; r < table.rows; ++r) {
    game::ChartRow row;
    if (!game::ReadChartRow(table, r, tuning, true, row)) continue;
    game::ChartCue cue;
    cue.hitTime = row.hitTime;
    // A hit at 5.0 launched at 3.5 flies for 1.5; a row without a launch time gets 1.0.
    cue.flightTime = row.HasLaunchTime() ? row.hitTime - row.launchTime : 1.0f;
    cue.flags = row.flags;
    cue.kind = row.kind;
    cue.laneCode = row.laneCode;
    cue.secondLaneCode = row.secondLaneCode;
    cue.cameraDistance = row.cameraDistance;
    game::CreateChartEvent(timeline, cue);
  }
  return 0;
}
