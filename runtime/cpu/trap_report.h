// runtime/cpu/trap_report.h: how game code written for the host raises the console's trap
// conditions (its container checks raise type 22). The host installs its trap reporter at
// set-up; until then a trap is logged as unreported so that none goes unseen.
#pragma once

#include <cstdint>

namespace loom::cpu {

using TrapReporter = void (*)(uint16_t type);

// Installs the reporter (null restores the fallback). Call before game threads run.
void SetTrapReporter(TrapReporter reporter);
// Reports the trap and returns: traps never stop the game.
void ReportTrap(uint16_t type);

}  // namespace loom::cpu
