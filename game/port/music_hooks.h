// game/port/music_hooks.h: where the port's music player meets the game's Visualiser. The
// Visualiser asks the system music player for the background music with the spectrum routine as
// capture; the port answers that request itself (port_services.h) and, at the start of each
// screen update, hands the spectrum routine the samples its own player has played. Without the
// port the request goes to the system and nothing is fed.
#pragma once

#include <cstdint>

namespace game {

// Where the console module has AnalyseMusicSamples: the capture the Visualiser registers, and
// the only one the port feeds.
inline constexpr uint32_t kSpectrumRoutineAddress = 0x82076F68u;

// The game's request for the background music: the port's answer, else the system's.
void RequestBackgroundMusic();
// The field of the game's global script table that holds how many of the chosen music files
// cannot be played, for the Visualiser's screen to tell the player.
inline constexpr char kRefusedMusicField[] = "music_refused";

// The music work at the start of each screen update: the picker hotkey, the count of refused
// music files for the scripts while the Visualiser is active, then up to 16 blocks of played
// samples through AnalyseMusicSamples while the capture is the spectrum routine and the
// Visualiser screen shows.
void MusicFrameHook();

}  // namespace game
