#include "game/gameplay/gameplay_services.h"

#include "game/flow/game_instance.h"
#include "game/flow/song_play.h"

namespace game {
namespace {

GameplayServices g_defaultServices;
GameplayServices* g_services = &g_defaultServices;

}  // namespace

bool GameplayServices::IsCurrentSongBitSet() { return game::IsCurrentSongBitSet(Game()); }

GameplayServices& Services() { return *g_services; }

void SetGameplayServices(GameplayServices* services) {
  g_services = services != nullptr ? services : &g_defaultServices;
}

}  // namespace game
