// project/src/port/menu_mouse.h: the mouse in the game's menus. The boxes the UI recorded while
// it drew the last frame are tested against the keyboard driver's latest pointer event and
// turned into the game's own messages (next, back, up, down, the spinner steps), a menu
// selection or the music picker; on the song lists the wheel scrolls instead, one step every
// 150 ms.
#pragma once

#include <cstdint>
#include <string_view>

namespace game {
class ScreenManager;
}

namespace fwk {

// Wheel steps still to send and when.
struct WheelRepeatState {
  int32_t remainder = 0;     // wheel units short of a whole notch
  int32_t pendingSteps = 0;  // -3..3; positive is up
  int64_t nextStepMs = 0;
  int64_t deadlineMs = 0;  // past it the pending steps are forgotten
};

// A pointer event kept until a frame without queued messages handles it.
struct LatchedPointer {
  float x = 0.0f;
  float y = 0.0f;
  bool inside = false;
  bool present = false;
  bool click = false;
  uint32_t frames = 0;
};

struct MenuRepeatState {
  LatchedPointer latchedPointer;
  WheelRepeatState wheelRepeat;
};
MenuRepeatState& MenuRepeat();

// The next wheel step at `now` (ms): +1 up, -1 down, 0 none yet.
int32_t RepeatTimer(WheelRepeatState& state, int64_t now);

// "now" for the wheel, in milliseconds of a steady clock; null restores the steady clock.
using MenuMouseClock = int64_t (*)();
void SetMenuMouseClock(MenuMouseClock clock);

// What a click on the Visualiser's Select Music prompt opens.
struct MenuMouseActions {
  void (*openMusicPicker)() = nullptr;
};
void SetMenuMouseActions(const MenuMouseActions& actions);

// One running frame of the screen manager, before its queued messages are delivered.
void UpdateMenuMouse(game::ScreenManager& screens);
// Forgets the boxes, the latched pointer, the wheel steps and the pending select, and turns the
// driver's pointer off.
void ResetMenuMouse();
// A screen change: the wheel scrolls a list only on the song-choosing screens, and only once
// the new screen has run its first frame.
void NoteMenuMouseScreenChanging();
void NoteMenuMouseScreenChanged(std::string_view script);
bool IsSongListScript(std::string_view script);

void InstallMenuMouseHooks();
void RemoveMenuMouseHooks();

}  // namespace fwk
