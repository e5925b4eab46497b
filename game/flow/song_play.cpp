#include "game/flow/song_play.h"

#include "game/foundation/not_built_yet.h"

namespace game {

void GameUpdate(GameInstance&) { NotBuiltYet("flow", "GameUpdate"); }

SongGroup* GetCurrentSongGroup(GameInstance&) {
  NotBuiltYet("flow", "GetCurrentSongGroup");
  return nullptr;
}

bool IsCurrentSongBitSet(GameInstance&) {
  NotBuiltYet("flow", "IsCurrentSongBitSet");
  return false;
}

}  // namespace game
