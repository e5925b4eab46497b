// runtime/input: the controller records the console exchanges with the game, in console byte
// order, and the Win32-style codes its input calls answer with.
//
// The records are filled by the input drivers and copied into guest memory as they are; every
// field is a be<> value or a byte, so their sizes below are the console's.
#pragma once

#include <cstdint>

#include "runtime/memory/endian.h"

namespace loom::input {

// Answers of the console's input calls (Win32 error numbers, not status codes).
constexpr uint32_t kInputSuccess = 0;
constexpr uint32_t kInputBadArguments = 160;
constexpr uint32_t kInputDeviceNotConnected = 1167;
constexpr uint32_t kInputEmpty = 4306;

// The four controller ports; GetKeystroke also takes kAnyUser.
constexpr uint32_t kMaxUsers = 4;
constexpr uint32_t kAnyUser = 0xFF;

// Button bits of XInputGamepad::buttons.
enum GamepadButton : uint16_t {
  kDpadUp = 0x0001,
  kDpadDown = 0x0002,
  kDpadLeft = 0x0004,
  kDpadRight = 0x0008,
  kStart = 0x0010,
  kBack = 0x0020,
  kLeftThumb = 0x0040,
  kRightThumb = 0x0080,
  kLeftShoulder = 0x0100,
  kRightShoulder = 0x0200,
  kButtonA = 0x1000,
  kButtonB = 0x2000,
  kButtonX = 0x4000,
  kButtonY = 0x8000,
};

// Stick axes are signed, positive X to the right and positive Y up; triggers 0 to 255.
struct XInputGamepad {
  memory::be<uint16_t> buttons;
  uint8_t left_trigger = 0;
  uint8_t right_trigger = 0;
  memory::be<int16_t> thumb_lx;
  memory::be<int16_t> thumb_ly;
  memory::be<int16_t> thumb_rx;
  memory::be<int16_t> thumb_ry;
};
static_assert(sizeof(XInputGamepad) == 12);

// The packet number changes whenever the gamepad part does, so a reader can skip unchanged states.
struct XInputState {
  memory::be<uint32_t> packet_number;
  XInputGamepad gamepad;
};
static_assert(sizeof(XInputState) == 16);

// Motor speeds 0 to 65535: the left motor is the low-frequency one, the right the high-frequency.
struct XInputVibration {
  memory::be<uint16_t> left_motor_speed;
  memory::be<uint16_t> right_motor_speed;
};
static_assert(sizeof(XInputVibration) == 4);

constexpr uint8_t kDeviceTypeGamepad = 1;
constexpr uint8_t kDeviceSubtypeGamepad = 1;

// What a controller has: in `gamepad` every button it has is set, every analog control it has is
// non-zero; in `vibration` the motors it has are non-zero.
struct XInputCapabilities {
  uint8_t type = 0;
  uint8_t sub_type = 0;
  memory::be<uint16_t> flags;
  XInputGamepad gamepad;
  XInputVibration vibration;
};
static_assert(sizeof(XInputCapabilities) == 20);

// Keystroke flags.
constexpr uint16_t kKeystrokeKeyDown = 0x0001;
constexpr uint16_t kKeystrokeKeyUp = 0x0002;
constexpr uint16_t kKeystrokeRepeat = 0x0004;

struct XInputKeystroke {
  memory::be<uint16_t> virtual_key;
  memory::be<uint16_t> unicode;
  memory::be<uint16_t> flags;
  uint8_t user_index = 0;
  uint8_t hid_code = 0;
};
static_assert(sizeof(XInputKeystroke) == 8);

}  // namespace loom::input
