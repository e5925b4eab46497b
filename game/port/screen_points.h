// game/port/screen_points.h: the port's code inside the screen manager: the start of every
// frame, the running frame before its messages are delivered, every posted message, and the
// three steps of a screen change. Each runs on the game's main thread inside the UI frame.
#pragma once

#include <string_view>

namespace game {

class ScreenManager;

// Before the screen manager's own work, every frame.
void OnScreenUpdateStart(ScreenManager& screens);
// In the running state, before the queued messages are delivered.
void OnScreenRunningFrame(ScreenManager& screens);
// Before `name` is queued; true when the port handled it and it must not be queued.
bool OnScreenMessagePosted(ScreenManager& screens, std::string_view name);
// A screen change: at its start, once the new screen's script name is known, and after its
// script and first update ran, with the screen then current (the first update may have switched
// on to another).
void OnScreenChangeStart();
void OnScreenChangeNamed(std::string_view scriptName);
void OnScreenChangeEnd(std::string_view currentScript);

}  // namespace game
