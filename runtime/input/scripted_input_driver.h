// runtime/input: an input driver that plays what a test or a headless run tells it: ports are
// connected and given readings by hand, or a sequence of readings that the game's state polls
// take one at a time, and every rumble request is kept for inspection.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "runtime/input/gamepad_state.h"
#include "runtime/input/input_driver.h"

namespace loom::input {

class ScriptedInputDriver final : public InputDriver {
 public:
  // Ports start disconnected. Calls naming a port of kMaxUsers or above are ignored.
  void Connect(uint32_t user, const XInputCapabilities& capabilities =
                                  StandardGamepadCapabilities(/*rumble=*/true));
  // Forgets the port's readings, queued sequence and keystrokes; its rumble history stays.
  void Disconnect(uint32_t user);
  bool IsConnected(uint32_t user) const;

  // The reading every poll gives from now on (after any queued sequence has run out).
  void SetGamepad(uint32_t user, const GamepadState& state);
  // Readings for the next polls, one each; when they have run out the last one stays.
  void QueueGamepads(uint32_t user, const std::vector<GamepadState>& sequence);
  // Keystrokes come out in the order they were queued, for their port or for kAnyUser.
  void QueueKeystroke(uint32_t user, uint16_t virtual_key, uint16_t flags, uint16_t unicode = 0);

  // Every rumble request the port took, oldest first.
  std::vector<XInputVibration> Vibrations(uint32_t user) const;
  // State polls the port answered.
  uint32_t StatePolls(uint32_t user) const;

  Status Setup() override;
  uint32_t GetCapabilities(uint32_t user, uint32_t flags, XInputCapabilities* out) override;
  uint32_t GetState(uint32_t user, XInputState* out) override;
  uint32_t SetState(uint32_t user, const XInputVibration& vibration) override;
  uint32_t GetKeystroke(uint32_t user, uint32_t flags, XInputKeystroke* out) override;

 private:
  struct Port {
    bool connected = false;
    XInputCapabilities capabilities;
    GamepadState current;
    std::deque<GamepadState> sequence;
    std::optional<GamepadState> last_reported;
    uint32_t packet_number = 0;
    uint32_t state_polls = 0;
    std::vector<XInputVibration> vibrations;
  };
  struct QueuedKeystroke {
    uint32_t user;
    XInputKeystroke keystroke;
  };

  mutable std::mutex mutex_;
  std::array<Port, kMaxUsers> ports_;
  std::deque<QueuedKeystroke> keystrokes_;
};

}  // namespace loom::input
