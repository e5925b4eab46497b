// runtime/input: a gamepad's reading as host values, for drivers and for combining the answers
// of several drivers, and the capabilities of a standard gamepad.
#pragma once

#include <cstdint>

#include "runtime/input/xinput_records.h"

namespace loom::input {

struct GamepadState {
  uint16_t buttons = 0;
  uint8_t left_trigger = 0;
  uint8_t right_trigger = 0;
  int16_t thumb_lx = 0;
  int16_t thumb_ly = 0;
  int16_t thumb_rx = 0;
  int16_t thumb_ry = 0;

  friend bool operator==(const GamepadState&, const GamepadState&) = default;
};

XInputGamepad ToRecord(const GamepadState& state);
GamepadState FromRecord(const XInputGamepad& record);

// Folds `other` into `into` as if both devices were one: buttons held on either, the further
// pressed trigger, and on each stick axis the reading further from rest (a resting device never
// cancels the other's deflection).
void CombineGamepads(GamepadState& into, const GamepadState& other);

// Every button and analog control of a standard gamepad; motors only when `rumble`.
XInputCapabilities StandardGamepadCapabilities(bool rumble);

// Folds `other` into `into`: what either device has. Type and subtype stay those of `into`.
void CombineCapabilities(XInputCapabilities& into, const XInputCapabilities& other);

}  // namespace loom::input
