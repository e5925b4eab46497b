/*
 * Converts gamepad readings between host values and the console's record, and merges readings or
 * capabilities of two devices into one. Merging is done on host values, with records converted on
 * the way in and out. Live readings and capabilities need different rules: a reading keeps the
 * stronger trigger or axis value, while a capability is a bit mask and keeps the bits of both.
 */
#include "runtime/input/gamepad_state.h"

#include <algorithm>
#include <cstdlib>
#include <type_traits>

namespace loom::input {

namespace {

// Compares distance from 0 and keeps the sign: -20000 against 15000 gives -20000. Equal distances
// keep the first value. The int width matters because the magnitude of -32768 does not fit in 16
// bits.
int16_t FurtherFromRest(int16_t a, int16_t b) {
  return std::abs(static_cast<int>(b)) > std::abs(static_cast<int>(a)) ? b : a;
}

// Capability fields are masks of what a control reports, so combining them is a bitwise or.
template <typename T>
T OrBits(T a, T b) {
  using Bits = std::make_unsigned_t<T>;
  // The or is done on the unsigned type so that signed axis masks combine as plain bits: -1 with
  // anything stays -1.
  return static_cast<T>(static_cast<Bits>(a) | static_cast<Bits>(b));
}

}  // namespace

XInputGamepad ToRecord(const GamepadState& state) {
  XInputGamepad record;
  record.buttons = state.buttons;
  record.left_trigger = state.left_trigger;
  record.right_trigger = state.right_trigger;
  record.thumb_lx = state.thumb_lx;
  record.thumb_ly = state.thumb_ly;
  record.thumb_rx = state.thumb_rx;
  record.thumb_ry = state.thumb_ry;
  return record;
}

GamepadState FromRecord(const XInputGamepad& record) {
  // Filled by position, so this list must follow the member order of GamepadState.
  return {record.buttons,  record.left_trigger, record.right_trigger, record.thumb_lx,
          record.thumb_ly, record.thumb_rx,     record.thumb_ry};
}

void CombineGamepads(GamepadState& into, const GamepadState& other) {
  into.buttons |= other.buttons;
  into.left_trigger = std::max(into.left_trigger, other.left_trigger);
  into.right_trigger = std::max(into.right_trigger, other.right_trigger);
  into.thumb_lx = FurtherFromRest(into.thumb_lx, other.thumb_lx);
  into.thumb_ly = FurtherFromRest(into.thumb_ly, other.thumb_ly);
  into.thumb_rx = FurtherFromRest(into.thumb_rx, other.thumb_rx);
  into.thumb_ry = FurtherFromRest(into.thumb_ry, other.thumb_ry);
}

XInputCapabilities StandardGamepadCapabilities(bool rumble) {
  XInputCapabilities caps;
  caps.type = kDeviceTypeGamepad;
  caps.sub_type = kDeviceSubtypeGamepad;
  GamepadState all;
  all.buttons = kDpadUp | kDpadDown | kDpadLeft | kDpadRight | kStart | kBack | kLeftThumb |
                kRightThumb | kLeftShoulder | kRightShoulder | kButtonA | kButtonB | kButtonX |
                kButtonY;
  all.left_trigger = 0xFF;
  all.right_trigger = 0xFF;
  all.thumb_lx = all.thumb_ly = all.thumb_rx = all.thumb_ry = -1;  // every bit of the reading
  caps.gamepad = ToRecord(all);
  // Without rumble the motor fields keep their defaults.
  if (rumble) {
    caps.vibration.left_motor_speed = 0xFFFF;
    caps.vibration.right_motor_speed = 0xFFFF;
  }
  return caps;
}

void CombineCapabilities(XInputCapabilities& into, const XInputCapabilities& other) {
  // The type is named here, and for the motors below, so that the record's fields convert to plain
  // 16-bit values before they are combined.
  into.flags = OrBits<uint16_t>(into.flags, other.flags);
  GamepadState a = FromRecord(into.gamepad);
  const GamepadState b = FromRecord(other.gamepad);
  a.buttons = OrBits(a.buttons, b.buttons);
  a.left_trigger = OrBits(a.left_trigger, b.left_trigger);
  a.right_trigger = OrBits(a.right_trigger, b.right_trigger);
  a.thumb_lx = OrBits(a.thumb_lx, b.thumb_lx);
  a.thumb_ly = OrBits(a.thumb_ly, b.thumb_ly);
  a.thumb_rx = OrBits(a.thumb_rx, b.thumb_rx);
  a.thumb_ry = OrBits(a.thumb_ry, b.thumb_ry);
  into.gamepad = ToRecord(a);
  // The motor speeds are masks as well: 0 from one device and 0xFFFF from the other give 0xFFFF,
  // so rumble on either is reported.
  into.vibration.left_motor_speed =
      OrBits<uint16_t>(into.vibration.left_motor_speed, other.vibration.left_motor_speed);
  into.vibration.right_motor_speed =
      OrBits<uint16_t>(into.vibration.right_motor_speed, other.vibration.right_motor_speed);
}

}  // namespace loom::input
