#include "game/flow/song_results.h"

#include "game/foundation/not_built_yet.h"

namespace game {

Song* FindCurrentSongEntry(GameInstance&) {
  NotBuiltYet("flow", "FindCurrentSongEntry");
  return nullptr;
}

}  // namespace game
