// project/src/port_adaptations.h: what the application needs of the port's adaptations of the
// game (its screen hooks, settings pages and second player): the screen bytes the hooks set and
// the second player's profile set-up.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>

#include "game/port/port_services.h"

namespace fwk {

// Set by the game at every screen change: the title screen is shown; one of the in-game HUD
// screens is.
using game::g_hudActive;
using game::g_titleScreenActive;

// Gives the second player the settings folder "4E4D2017/profile/Player2" below the user data
// root and the predicate that says whether a second controller is there.
void ConfigurePlayerTwoProfile(std::filesystem::path user_data_root,
                               std::function<bool()> player_two_present,
                               std::function<void()> on_change);

}  // namespace fwk
