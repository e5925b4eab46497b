#include "game/online/song_catalogue.h"

#include <optional>

namespace game {
namespace {

// Optional so that the static initialiser builds it at its position in the start-up order, as
// the game does, and the exit routine can take it down again.
std::optional<SongCatalogue> g_songCatalogue;

}  // namespace

SongCatalogue& Catalogue() {
  if (!g_songCatalogue) g_songCatalogue.emplace();
  return *g_songCatalogue;
}

void ConstructSongCatalogue() { g_songCatalogue.emplace(); }

// The members go in reverse order of declaration: parameter sets, songs, groups.
void DestroySongCatalogue() { g_songCatalogue.reset(); }

}  // namespace game
