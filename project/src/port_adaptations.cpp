/*
 * The second player's profile set-up leaves its three arguments unused and passes its own name to
 * game::NotBuiltYet.
 */
#include "project/src/port_adaptations.h"

#include "game/foundation/not_built_yet.h"

namespace fwk {

void ConfigurePlayerTwoProfile(std::filesystem::path /*user_data_root*/,
                               std::function<bool()> /*player_two_present*/,
                               std::function<void()> /*on_change*/) {
  game::NotBuiltYet("port", "ConfigurePlayerTwoProfile");
}

}  // namespace fwk
