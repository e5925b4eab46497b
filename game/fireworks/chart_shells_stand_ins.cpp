/*
 * Reports each call through NotBuiltYet and makes no shell or burst; only the serial bookkeeping
 * of a launch is carried out.
 */
#include "game/fireworks/chart_shells.h"
#include "game/foundation/not_built_yet.h"
#include "game/gameplay/chart_events.h"
#include "game/gameplay/play_timeline.h"

namespace game {

// Callers rely on the event's shell serial and the advanced counter.
void LaunchShell(const Vector3&, const Vector3&, int32_t, uint32_t, ChartEvent& event, uint8_t,
                 float, float) {
  NotBuiltYet("fireworks", "LaunchShell");
  // The serial is read before the counter advances: at 7, this event gets 7 and the next one 8.
  event.shellSerial = ShellCounter();
  ++ShellCounter();
}

void SpawnEffect(ShellRecord&, int32_t, int32_t, int32_t, ParameterTable*, int32_t, float, float,
                 uint8_t, uint8_t) {
  NotBuiltYet("fireworks", "SpawnEffect");
}

void TickEffectCountdowns() { NotBuiltYet("fireworks", "TickEffectCountdowns"); }

}  // namespace game
