// game/port/music_hooks.h: where the port's music player meets the game. The Visualiser asks the
// system music player for the background music through the spectrum routine's address; the port
// answers that request itself, learns of every screen change, and at the start of each screen
// update hands the spectrum routine the samples its own player has played. Until the port
// installs its hooks, the request goes to the system and nothing is fed.
#pragma once

#include <cstdint>
#include <string>

namespace game {

// Where the console module has AnalyseMusicSamples: the capture the Visualiser registers, and
// the only one the port feeds.
inline constexpr uint32_t kSpectrumRoutineAddress = 0x82076F68u;

struct MusicHooks {
  // Takes the background-music request (capture address, unused, enable); true when answered.
  bool (*overrideBackgroundMusic)(uint32_t capture, uint32_t unused, uint32_t enable) = nullptr;
  void (*noteScreen)(const std::string& name) = nullptr;
  void (*pollPickerHotkey)() = nullptr;
  uint32_t (*captureAddress)() = nullptr;
  bool (*onVisualiserScreen)() = nullptr;
  // Up to `count` blocks of 256 interleaved stereo frames into `blocks`; the number filled.
  uint32_t (*fillSamples)(float* blocks, uint32_t count) = nullptr;
};

// Null members keep the console's behaviour.
void SetMusicHooks(const MusicHooks& hooks);

// The game's request for the background music: the port's answer, else the system's.
void RequestBackgroundMusic();
// A screen (not a popup) is being entered.
void NoteScreenHook(const std::string& name);
// The music work at the start of each screen update: the picker hotkey, then up to 16 blocks of
// played samples through AnalyseMusicSamples while the capture is the spectrum routine and the
// Visualiser screen shows.
void MusicFrameHook();

}  // namespace game
