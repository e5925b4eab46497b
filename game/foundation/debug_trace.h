// game/foundation/debug_trace.h: the game's debug trace. Callers hand it a format and values
// where they meet a failure or an odd value (a failed chart load, a volume outside the accepted
// range, an effect sample that is not finite); the game's build compiles it to nothing, and no
// caller relies on it doing anything.
#pragma once

#include <string_view>

namespace game {

template <typename... Values>
inline void DebugTrace(std::string_view /*format*/, const Values&... /*values*/) {}

}  // namespace game
