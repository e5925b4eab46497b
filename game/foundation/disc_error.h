// game/foundation/disc_error.h: the fatal path of the game's loaders. A file or resource the game
// needs and cannot get is treated as a damaged disc: the system's dirty-disc screen is shown and
// the title ends. Neither entry returns.
//
// Only the main thread may present, so the path branches on the calling thread: any other
// thread (and the main thread before the game's main function has recorded its id, during the
// static initialisers) calls the system screen directly; the main thread hands the screen to a
// thread of its own and presents empty frames underneath it until the title ends.
//
// The path belongs to the game flow, but every subsystem's loaders enter it, the foundation's
// DataFile first of all, and it needs nothing above the foundation: so it lives here.
#pragma once

#include <cstdint>
#include <string_view>

namespace game {

struct DisplayTargets;

// The id of the game's main thread, recorded first thing by the game's main function. Before
// that it holds the module's start value.
uint32_t& MainThreadId();

// Entered by loaders and set-up code with a text naming the failure.
[[noreturn]] void ReportDiscError(std::string_view message);
// Entered by the file routines with the file (or message) that failed.
[[noreturn]] void DiscErrorLoop(std::string_view failure);

// One empty frame of the main thread's disc-error loop: clear, resolve into the current front
// buffer, wait for the device, swap it, advance the index.
void PresentEmptyFrame(DisplayTargets& display);

}  // namespace game
