// game/script/ui_system.h: the UI's entry points: start-up (graphics resources, the script
// state, the tables the scripts see, the init script) and the per-frame driver (frame time,
// input messages, the screen and popup cycles under the UI lock, pending system events).
#pragma once

#include <cstdint>

#include "game/script/screen_manager.h"

struct lua_State;

namespace loom::gpu {
class D3DDevice;
}

namespace game {

class UISystem {
 public:
  void Init(loom::gpu::D3DDevice* device);
  void Frame();

  // Every pad's input becomes messages, not only pads with a signed-in user, and a sign-in
  // change is posted as a message instead of a global call.
  uint8_t allPadsActive = 0;
  // Set by the frame tick; cleared once delivered.
  uint8_t signInChangePending = 0;
  // Input is translated only while set; a screen or popup that enters sets it.
  uint8_t inputEnabled = 0;
  // Set by the frame tick when input devices change; cleared after the check.
  uint8_t padCheckPending = 0;
  uint32_t changedUserMask = 0;  // bit i for user i, kept by the frame tick
};

// g_uiSystem.
UISystem& UI();

// The UI clock: this and the previous frame's tick counts and the capped frame time in seconds
// every UI update uses.
struct UIFrameTime {
  uint32_t now = 0;
  uint32_t previous = 0;
  float dt = 0.0f;
};

// g_uiFrameTime.
UIFrameTime& FrameTime();
// Advances the clock to `now` (milliseconds; a wrapped counter still gives the small step). A
// frame counts at most kUIFrameTimeMax, or what the song's music moved since the previous frame
// (`musicAdvance`, seconds) where that is more, up to the frame's own time: on a machine too slow
// for the cap the screens of a song (the count-in card, the HUD) keep pace with its music, which
// plays on at its rate whatever the frames do.
void UpdateUIFrameTime(UIFrameTime& time, uint32_t now, float musicAdvance = 0.0f);
// The seconds the song's clock has moved since the previous call while it is the music's (the
// count-in and play of game mode 0); 0 otherwise, and where it went back.
float SongClockAdvance();

// Pushes this frame's dt for a script call; returns 1 (the argument count).
int PushUIFrameTime(lua_State* state);

// Draws the UI draw list into the bound render target.
void FlushUIDrawList(UISystem& ui);

}  // namespace game
