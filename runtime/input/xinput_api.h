// runtime/input/xinput_api.h: the console's input calls as game code makes them. They answer from
// the current input system: the one Runtime::Setup made, or one a test installs. With none
// installed every port has no controller (1167).
//
// The motors keep the last speeds a port was sent until it is sent others, as the console's do;
// the game sends a request only when it changes.
#pragma once

#include <cstdint>

#include "runtime/input/xinput_records.h"

namespace loom::input {

class InputSystem;

// Installs `system` as the one the calls below answer from; null uninstalls. The caller keeps it
// alive while it is installed.
void SetCurrentInputSystem(InputSystem* system);
InputSystem* CurrentInputSystem();
// Uninstalls `system` when it is the current one (a system going away calls this).
void ClearCurrentInputSystem(const InputSystem* system);

// 0 with `state` filled, 1167 for a port without a controller, 160 for a null record.
uint32_t XInputGetState(uint32_t user, XInputState* state);
// 0 when a controller of the port took the speeds, else the input system's answer.
uint32_t XInputSetState(uint32_t user, XInputVibration* vibration);

// The ports a controller was pulled out of since the last call while a stand-in (the keyboard)
// kept them connected, one bit a port (InputSystem::TakeControllersLost); 0 with no system.
uint32_t TakeControllersLost();

}  // namespace loom::input
