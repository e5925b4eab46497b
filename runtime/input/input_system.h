// runtime/input: the console's controller service. The game's input calls (state, capabilities,
// rumble, keystrokes) reach it for the four controller ports; it asks its drivers and answers
// with the console's records and codes.
//
// Several drivers may serve one port: the SDL controllers driver gives the first pad port 0 and
// the port's keyboard driver also answers for port 0, and a player expects both to work. So every
// driver that answers a port contributes, as if they were one device:
//   - state: the combination of every connected driver's reading (CombineGamepads); 1167 when no
//     driver serves the port;
//   - capabilities: what any of them has (CombineCapabilities), type and subtype of the first
//     driver, in the order they were added, that answers;
//   - rumble: sent to every driver that serves the port; success when any of them took it;
//   - keystrokes: drivers are asked in the order they were added, and the first one with a
//     keystroke queued gives it; 4306 when a driver serves the port but none has one.
// Ports 4 and above have no controller (1167; keystrokes also take kAnyUser). A null record is
// refused with 160.
//
// The active callback (SetActiveCallback) says whether the game may have the input: while it
// returns false (an overlay has the keyboard and the pads), state answers keep their connection
// but report nothing held, and a keystroke taken from a driver is dropped (4306). Capabilities
// and rumble are not input and pass either way. The callback is evaluated before any lock is
// taken, from the game's threads.
//
// A controller arriving at a port or leaving it is seen by the state polls (the game polls every
// port every frame): the connection callback then hears which ports are connected now. A port's
// first poll only sets what it is compared with, so controllers present from the start are not
// reported as changes. A controller pulled out of a port that a stand-in driver (the keyboard,
// InputDriver::IsController false) keeps serving leaves the port connected: the callback hears of
// that too, and TakeControllersLost names the port once.
//
// The packet number of a state is the system's own per port: it changes whenever the combined
// reading the game is given changes (also when the gating or a driver's arrival changes it), so
// it stays right however the drivers number their packets.
//
// Threads: queries come from the game's threads, AddDriver, AttachWindow and SetActiveCallback
// from the UI thread. Drivers stay until the system is destroyed (in reverse order of addition).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <vector>

#include "runtime/input/gamepad_state.h"
#include "runtime/input/input_driver.h"
#include "runtime/input/xinput_records.h"
#include "runtime/status.h"

namespace loom::ui {
class Window;
}

namespace loom::input {

class InputSystem {
 public:
  using ActiveCallback = std::function<bool()>;
  // Bit n set: port n has a controller. Called on the polling thread with no lock held.
  using ConnectionCallback = std::function<void(uint32_t connected_ports)>;

  InputSystem();
  ~InputSystem();
  InputSystem(const InputSystem&) = delete;
  InputSystem& operator=(const InputSystem&) = delete;

  // Takes the driver, runs its Setup and, when that succeeds, adds it after the others and hands
  // it the attached window. A driver whose Setup fails is logged and destroyed; the status says
  // so. A null driver is refused with kInvalidParameter.
  Status AddDriver(std::unique_ptr<InputDriver> driver);

  // The window drivers take keyboard and focus events from, passed on to every driver now and to
  // those added later; null detaches. The system itself never uses the window. UI thread.
  void AttachWindow(ui::Window* window);
  ui::Window* window() const;

  // An empty callback means the game always has the input.
  void SetActiveCallback(ActiveCallback callback);
  bool IsActive() const;

  // An empty callback hears nothing. Any thread.
  void SetConnectionCallback(ConnectionCallback callback);

  // Bit n set: a controller left port n since the last call while a stand-in driver kept the
  // port connected. Clears what it returns. Any thread.
  uint32_t TakeControllersLost();

  uint32_t GetCapabilities(uint32_t user, uint32_t flags, XInputCapabilities* out);
  uint32_t GetState(uint32_t user, XInputState* out);
  uint32_t SetState(uint32_t user, const XInputVibration* vibration);
  uint32_t GetKeystroke(uint32_t user, uint32_t flags, XInputKeystroke* out);

  // Tells every driver to stop the motors on every port. The console's motors run until told
  // otherwise and a pad's rumble outlives the process that asked for it, so whoever ends the
  // process without the drivers' teardown calls this first.
  void StopAllVibration();

  size_t driver_count() const;

  // The first driver of type T, or null. It lives as long as the system.
  template <typename T>
  T* FindDriver() const {
    std::shared_lock lock(drivers_mutex_);
    for (const std::unique_ptr<InputDriver>& driver : drivers_) {
      if (T* found = dynamic_cast<T*>(driver.get())) {
        return found;
      }
    }
    return nullptr;
  }

 private:
  // Compares a port's poll with its last one and tells the connection callback of a change.
  // `controller`: a driver that is a controller (not a stand-in) served the port.
  void NotePortConnection(uint32_t user, bool connected, bool controller);
  template <typename Callback>
  void ReplaceCallback(std::shared_ptr<const Callback>& slot, Callback callback);

  mutable std::shared_mutex drivers_mutex_;  // drivers_ and window_
  std::vector<std::unique_ptr<InputDriver>> drivers_;
  ui::Window* window_ = nullptr;

  mutable std::mutex callback_mutex_;
  std::shared_ptr<const ActiveCallback> active_callback_;

  std::mutex packets_mutex_;
  struct PortPackets {
    uint32_t packet_number = 0;
    std::optional<GamepadState> last_given;  // none while nothing is connected
  };
  std::array<PortPackets, kMaxUsers> packets_;
  // Guarded by packets_mutex_: the ports polled at least once, and those connected at their
  // last poll.
  uint32_t polled_ports_ = 0;
  uint32_t connected_ports_ = 0;
  // Also under packets_mutex_: the ports a controller served at their last poll, and those a
  // controller left while the port stayed connected, not yet taken.
  uint32_t controller_ports_ = 0;
  uint32_t controllers_lost_ = 0;
  std::shared_ptr<const ConnectionCallback> connection_callback_;  // guarded by callback_mutex_
};

// The input system the runtime starts with. With `headless` (tests, runs without a display) it
// has the scripted driver (ScriptedInputDriver), which serves no port until a test scripts one;
// otherwise the SDL game controllers driver (pads with rumble on ports 0 to 3). A driver that
// cannot start is logged and left out: the system then serves no pads, and drivers added later
// (the port's keyboard) still work.
std::unique_ptr<InputSystem> CreateDefaultInputSystem(bool headless);

}  // namespace loom::input
