#include "game/gameplay/pads.h"

#include <cmath>
#include <cstring>

#include "game/module_data.h"
#include "game/online/system_library.h"
#include "runtime/input/xinput_api.h"

namespace game {
namespace {

int32_t g_padRepeatDelay = 0;
int32_t g_padRepeatInterval = 0;

// The one vibration record the four pads share as the buffer of their requests.
loom::input::XInputVibration g_padVibration;

// Where each button input's byte lies in the block, -1 for an analog input.
constexpr std::array<int8_t, kPadInputCount> kButtonSlot = {
    2,  3,  0,  1,  8,  9,  10, 11,  // D-pad, A B X Y
    -1, -1, -1, -1, -1, -1, -1, -1,  // stick directions
    6,  7,  -1, -1, 4,  5,  12, 13,  // shoulders, triggers, clicks, Start, Back
};

constexpr std::array<uint16_t, kPadInputCount> kButtonMask = {
    0x0001, 0x0002, 0x0004, 0x0008, 0x1000, 0x2000, 0x4000, 0x8000, 0,      0,      0,      0,
    0,      0,      0,      0,      0x0100, 0x0200, 0,      0,      0x0040, 0x0080, 0x0010, 0x0020,
};

bool IsTrigger(uint32_t input) { return input == 18 || input == 19; }

float AnalogValue(const PadInputBlock& block, uint32_t input) {
  if (input >= 8 && input <= 15) return block.sticks[input - 8];
  return input == 18 ? block.leftTrigger : block.rightTrigger;
}

// The analog down test's two sides: the value scaled by its test factor, and the threshold.
struct AnalogTest {
  float product;
  float threshold;
};

AnalogTest TestOf(const PadInputBlock& block, uint32_t input) {
  const auto& md = md::Data();
  const float value = AnalogValue(block, input);
  if (IsTrigger(input)) {
    return {value * md.kPadTriggerTestFactor, md.kPadTriggerThreshold};
  }
  const float threshold = input < 12 ? md.kPadLeftStickThreshold : md.kPadRightStickThreshold;
  return {value * md.kPadStickTestFactor, threshold};
}

bool IsDownIn(const PadInputBlock& block, uint32_t input) {
  if (input >= kPadInputCount) return false;
  if (kButtonSlot[input] >= 0) return block.buttons[kButtonSlot[input]] != 0;
  const AnalogTest test = TestOf(block, input);
  return test.product > test.threshold;
}

// A stick direction: the axis towards its side times the factor, else 0.0.
float Direction(int16_t axis, bool positiveSide, float factor) {
  const bool onSide = positiveSide ? axis > 0 : axis < 0;
  return onSide ? static_cast<float>(axis) * factor : 0.0f;
}

// The speed the motor is sent: the request scaled to the motor's range. The range is 0 to 65535;
// a request outside it (or a NaN) would otherwise wrap into an unrelated speed, so it is held at
// the nearest end, NaN at 0.
uint16_t MotorSpeed(float wanted, float scale) {
  const float scaled = (wanted * scale) * md::Data().kPadRumbleFactor;
  if (!(scaled > 0.0f)) return 0;
  if (scaled >= 65535.0f) return 65535;
  return static_cast<uint16_t>(static_cast<int32_t>(scaled));
}

bool Differs(float a, float b) { return !(a == b); }

}  // namespace

int32_t& PadRepeatDelay() { return g_padRepeatDelay; }
int32_t& PadRepeatInterval() { return g_padRepeatInterval; }

void InitPads(PadArray& pads) {
  const float scale = md::Data().kPadInitialRumbleScale;
  for (PadState& pad : pads) {
    pad.current = PadInputBlock{};
    pad.rumbleScale = scale;
    pad.connected = 0;
    pad.heldInput = -1;
    pad.repeatDelayCountdown = -1;
    pad.repeatIntervalCountdown = -1;
  }
  for (int k = 0; k < kPadCount; ++k) pads[k].port = k;
}

void UpdatePads(PadArray& pads) {
  for (PadState& pad : pads) pad.Update();
}

void PadState::Update() {
  const auto& md = md::Data();
  if (Differs(current.leftMotorSpeed, previous.leftMotorSpeed) ||
      Differs(current.rightMotorSpeed, previous.rightMotorSpeed)) {
    g_padVibration.left_motor_speed = MotorSpeed(current.leftMotorSpeed, rumbleScale);
    g_padVibration.right_motor_speed = MotorSpeed(current.rightMotorSpeed, rumbleScale);
    loom::input::XInputSetState(static_cast<uint32_t>(port), &g_padVibration);
  }
  previous = current;

  loom::input::XInputState state;
  if (game::XInputGetState(static_cast<uint32_t>(port), &state) != 0) {
    current = PadInputBlock{};
    connected = 0;
    return;
  }
  connected = 1;
  const loom::input::XInputGamepad& pad = state.gamepad;
  const int16_t lx = pad.thumb_lx, ly = pad.thumb_ly, rx = pad.thumb_rx, ry = pad.thumb_ry;
  current.sticks = {
      Direction(lx, false, md.kPadLeftFactor), Direction(lx, true, md.kPadRightFactor),
      Direction(ly, true, md.kPadUpFactor),    Direction(ly, false, md.kPadDownFactor),
      Direction(rx, false, md.kPadLeftFactor), Direction(rx, true, md.kPadRightFactor),
      Direction(ry, true, md.kPadUpFactor),    Direction(ry, false, md.kPadDownFactor)};
  current.leftTrigger = static_cast<float>(pad.left_trigger) * md.kPadTriggerFactor;
  current.rightTrigger = static_cast<float>(pad.right_trigger) * md.kPadTriggerFactor;
  const uint16_t buttons = pad.buttons;
  for (uint32_t input = 0; input < kPadInputCount; ++input) {
    if (kButtonSlot[input] >= 0) {
      current.buttons[kButtonSlot[input]] = (buttons & kButtonMask[input]) != 0 ? 1 : 0;
    }
  }

  int32_t lowest = -1;
  for (uint32_t input = 0; input < kPadInputCount; ++input) {
    if (IsDownIn(current, input)) {
      lowest = static_cast<int32_t>(input);
      break;
    }
  }
  if (lowest < 0) {
    heldInput = repeatDelayCountdown = repeatIntervalCountdown = -1;
  } else if (lowest != heldInput) {
    heldInput = lowest;
    repeatDelayCountdown = g_padRepeatDelay;
    repeatIntervalCountdown = 0;
  } else if (repeatDelayCountdown > 0) {
    --repeatDelayCountdown;
  } else if (repeatIntervalCountdown > 0) {
    --repeatIntervalCountdown;
  } else {
    repeatIntervalCountdown = g_padRepeatInterval;
  }
}

float PadState::GetValue(uint32_t input) const {
  if (input >= kPadInputCount) return 0.0f;
  if (kButtonSlot[input] >= 0) return current.buttons[kButtonSlot[input]] != 0 ? 1.0f : 0.0f;
  return AnalogValue(current, input);
}

bool PadState::IsDown(uint32_t input) const { return IsDownIn(current, input); }

bool PadState::WasPressed(uint32_t input) const {
  if (input >= kPadInputCount) return false;
  if (kButtonSlot[input] >= 0) {
    return current.buttons[kButtonSlot[input]] != 0 && previous.buttons[kButtonSlot[input]] == 0;
  }
  const AnalogTest now = TestOf(current, input);
  const AnalogTest before = TestOf(previous, input);
  if (IsTrigger(input)) {
    // Not-less against less: a trigger landing exactly on the threshold reports its edge while
    // the down test still says up, as the game has always read it.
    return !(now.product < now.threshold) && before.product < before.threshold;
  }
  return now.product > now.threshold && !(before.product > before.threshold);
}

bool PadState::WasTriggered(uint32_t input) const {
  if (WasPressed(input)) return true;
  return input < kPadInputCount && heldInput == static_cast<int32_t>(input) &&
         repeatDelayCountdown == 0 && repeatIntervalCountdown == 0;
}

}  // namespace game
