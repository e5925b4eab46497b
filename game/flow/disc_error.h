// game/flow/disc_error.h: the fatal path of the game's loaders. A file or resource the game
// needs and cannot get is treated as a damaged disc: the system's dirty-disc screen is shown
// and the title ends. Neither entry returns.
#pragma once

#include <cstdint>
#include <string_view>

namespace game {

// The id of the game's main thread, recorded first thing by the game's main function. Before
// that it holds the module's start value, so the static initialisers count as another thread.
uint32_t& MainThreadId();

// Entered by loaders and set-up code with a text naming the failure.
[[noreturn]] void ReportDiscError(std::string_view message);
// Entered by the file routines with the file (or message) that failed.
[[noreturn]] void DiscErrorLoop(std::string_view failure);

}  // namespace game
