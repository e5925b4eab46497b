// project/src/port/port_hooks.h: the records through which the game's port points reach the
// application (game/port/port_services.h), installed with the title's start-up.
#pragma once

namespace fwk {

void InstallPortHooks();
void RemovePortHooks();

}  // namespace fwk
