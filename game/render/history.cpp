/*
 * Owns the single colour history array and hands it out by reference.
 */
#include "game/render/history.h"

namespace game {
namespace {

std::array<Vector4, kHistoryEntryCount> g_historyEntries;

}  // namespace

std::array<Vector4, kHistoryEntryCount>& HistoryEntries() { return g_historyEntries; }

}  // namespace game
