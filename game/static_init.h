// game/static_init.h: the static initialisers of the game's globals. Before the game's main
// function, on the game's main thread, the module's start-up fills the native globals with their
// start values from the module's data and runs the initialisers in their order; each constructs
// its object and registers its exit routine with the run time's atexit. The exit routines never
// run: the main function never returns and the host ends the process without game clean-up.
//
// The table is the top of the game: it reaches every subsystem's globals, and no subsystem
// includes it. It lists the initialisers by their position in the game; each subsystem adds its
// own entry at its position when its objects exist.
#pragma once

#include <span>

namespace game {

struct StaticInitialiser {
  int firstPosition;  // the game's position of the initialiser (a group spans several)
  int lastPosition;
  const char* object;
  void (*run)();
};

// In position order.
std::span<const StaticInitialiser> StaticInitialisers();

// The native globals' start values from the module's data image.
void ApplyModuleStartValues();

// ApplyModuleStartValues, then every initialiser in order. A preset or colour-table file that
// cannot be read ends in the disc-error path; a preset file that does not parse takes its
// defaults and start-up goes on.
void RunStaticInitialisers();

}  // namespace game
