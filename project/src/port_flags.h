// project/src/port_flags.h: the port's settings as flags of the runtime: prompt labels, the hit
// timing offset, the picture shape, the graphics API, the render scale and the player names.
//
// Each flag's value lives in one process-wide variable of this file. Everyone else reads and
// writes the flags as text through loom::cvar::GetFlagByName and SetFlagByName and parses the text
// itself; nothing touches the variables directly.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace fwk {

inline constexpr std::string_view kGameplayFlagGroup = "FWK/Gameplay";
inline constexpr std::string_view kDisplayFlagGroup = "FWK/Display";
inline constexpr std::string_view kPlayersFlagGroup = "FWK/Players";

// Registers fwk_redaro_labels, fwk_player_two_redaro_labels, fwk_timing_offset_ms,
// fwk_aspect_ratio, fwk_gpu_backend and fwk_render_scale, in that order, with the default registry.
// Once per process; later calls do nothing. The flags are unregistered at exit.
void RegisterPortSettings();

// Registers fwk_player_one_name and fwk_player_two_name the same way.
void RegisterPlayerNameFlags();

// Every flag registered before the command line is read, in the order the process relies on:
// the port's settings, the player names, then the framework's own flag. The process entry calls
// it first, before loom::cvar::Init.
void RegisterStartupFlags();

// The port's integer text: an optional "-", then decimal digits up to the first character that is
// not one (the rest is ignored). Refused: an empty text, a lone "-", a text that does not start
// with a digit after the sign (so no blanks and no "+"), and a value outside -2147483647 to
// 2147483647 (the signed 32-bit range less its lowest value). A refused text leaves `value` as it
// was.
bool ParseFlagInteger(std::string_view text, int32_t& value);

// Plain decimal, "-" for negative values, no leading zeros, no grouping.
std::string FormatFlagInteger(int32_t value);

}  // namespace fwk
