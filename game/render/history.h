// game/render/history.h: the scene's colour history (g_historyEntries): 128 values of four
// floats, newest first, that the frame's history texture shows; zero from the static
// initialisers until the scene update writes them.
#pragma once

#include <array>
#include <cstdint>

#include "game/foundation/matrix.h"

namespace game {

inline constexpr uint32_t kHistoryEntryCount = 128;
std::array<Vector4, kHistoryEntryCount>& HistoryEntries();

}  // namespace game
