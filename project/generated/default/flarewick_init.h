// project/generated/default: the title's module start-up as the host runs it. The console's
// start-up code runs the game's static initialisers on the game's main thread before the entry;
// here the host hands the runtime that list, points the game's file routines at the runtime's
// path devices and sends the container checks of the game's own code to the trap reporter.
#pragma once

#include <functional>
#include <vector>

#include "game/foundation/host_game_files.h"

namespace loom {
class Runtime;
}
namespace loom::memory {
class Memory;
}

namespace fwk {

// What the game's main thread runs before the entry: the module's data is read from the mapped
// image (a module without it is a damaged disc), then the static initialisers run in order.
// `memory` must hold the loaded module and outlive the main thread.
std::vector<std::function<void()>> TitleStaticInitialisers(const loom::memory::Memory& memory);

// A container check raised by game code, reported as the game's trap instruction would be.
void ReportGameTrap(uint16_t type);

// Installed once the runtime is set up and the module is loaded; while it lives the game opens
// its files through the runtime's devices and reports traps through the trap reporter. Its end
// restores the stand-ins (files that open nothing, traps logged as unreported); no game code may
// run by then.
class TitleStartup {
 public:
  explicit TitleStartup(loom::Runtime& runtime);
  ~TitleStartup();
  TitleStartup(const TitleStartup&) = delete;
  TitleStartup& operator=(const TitleStartup&) = delete;

 private:
  game::HostGameFiles files_;
};

}  // namespace fwk
