// project/src/second_player.h: the port's second local player. The desktop runtime has one user;
// while controller 1 is connected the port makes user 1 a player signed in locally, with the
// name of fwk_player_two_name, a fixed offline identifier, no online privileges, and its own
// profile settings (one file per setting in "4E4D2017/profile/Player2", kept by the runtime's
// profile store, so that folder has one writer). It does this through the runtime's service
// overrides (runtime/system/service_overrides.h): its functions answer first, for user 1, and
// for user 0's name (fwk_player_one_name); everything else falls through to the runtime.
//
// Presence is the predicate ConfigurePlayerTwoProfile installed. The pad and sign-in-state
// calls compare it with the presence seen last and broadcast sign-in changed (10) for user 1
// (mask 2) when it differs; the game polls its pads every frame, so a second controller plugged
// in or pulled out is announced within a frame. The other calls ask the predicate and leave the
// comparison alone.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "runtime/system/service_overrides.h"

namespace fwk {

inline constexpr uint64_t kPlayerTwoXuid = 0xE000000000000002ull;

// A display name from a name flag's text: ASCII letters, digits, spaces, '-' and '_' are kept in
// order, up to 15 of them, everything else is dropped; spaces at both ends are trimmed; nothing
// left gives "User" (player one) or "User 2" (player two).
std::string CleanPlayerName(std::string_view text, bool playerTwo);

// The overrides of the second player, and user 0's name.
loom::system::ServiceOverrides PlayerServiceOverrides();
// Installs them, and the runtime's name of user 0 (what the local online service names that
// user's rows) from fwk_player_one_name. Once, before the game runs.
void InstallPlayerServiceOverrides();

// The file of a player-two setting: the configured folder and the id in "%08X".
std::filesystem::path PlayerTwoSettingPath(uint32_t settingId);

}  // namespace fwk
