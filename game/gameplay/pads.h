// game/gameplay/pads.h: the four controller ports as the game reads them. Once per frame each pad
// reads its controller into 24 numbered logical inputs (14 buttons, eight stick directions and
// two triggers as magnitudes), keeps the previous frame's inputs for edges, tracks the lowest
// input held for auto-repeat, and sends its rumble request when the request changed.
//
// Logical inputs: 0 to 3 D-pad up, down, left, right; 4 to 7 A, B, X, Y; 8 to 11 the left stick
// left, right, up, down; 12 to 15 the right stick likewise; 16, 17 the shoulders; 18, 19 the
// triggers; 20, 21 the stick clicks; 22 Start; 23 Back. Numbers from 24 up name no input and are
// answered 0.0 or false.
#pragma once

#include <array>
#include <cstdint>

namespace game {

inline constexpr int kPadCount = 4;
inline constexpr uint32_t kPadInputCount = 24;

// One frame's inputs of a pad. The wanted motor speeds live here too, so the previous block
// holds the speeds wanted at the previous update: the rumble is sent when the two differ.
struct PadInputBlock {
  std::array<float, 8> sticks{};  // inputs 8 to 15
  float leftTrigger = 0.0f;       // input 18
  float rightTrigger = 0.0f;      // input 19
  float leftMotorSpeed = 0.0f;    // the rumble request, 0.0 to 1.0 at the initial rumble scale
  float rightMotorSpeed = 0.0f;
  // Inputs 2, 3, 0, 1, 20, 21, 16, 17, 4, 5, 6, 7, 22, 23, one byte each (1 while down).
  std::array<uint8_t, 14> buttons{};
  std::array<uint8_t, 2> unused{};
};
static_assert(sizeof(PadInputBlock) == 64);

struct PadState {
  // Reads the controller into the current block; the per-frame step.
  void Update();

  float GetValue(uint32_t input) const;
  bool IsDown(uint32_t input) const;
  bool WasPressed(uint32_t input) const;
  // Pressed in this frame, or auto-repeated: the held input whose countdowns both reached 0.
  bool WasTriggered(uint32_t input) const;

  float rumbleScale = 0.0f;  // multiplies both wanted speeds before they are sent
  int32_t port = 0;
  uint8_t connected = 0;  // this frame's read succeeded
  PadInputBlock previous;
  PadInputBlock current;
  int32_t heldInput = -1;  // the lowest input down, -1 when none is
  int32_t repeatDelayCountdown = -1;
  int32_t repeatIntervalCountdown = -1;
};
static_assert(sizeof(PadState) == 152);

using PadArray = std::array<PadState, kPadCount>;

// Auto-repeat timing (writable data of the game): frames from a press to its first repeat, and
// the reload of the interval countdown.
int32_t& PadRepeatDelay();
int32_t& PadRepeatInterval();

// At start-up: clears each pad's current block and sets its defaults and port.
void InitPads(PadArray& pads);
// Once per frame, first thing in the frame: each pad from its controller, ports 0 to 3.
void UpdatePads(PadArray& pads);

}  // namespace game
