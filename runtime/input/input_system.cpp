/*
 * Presents several input drivers as one set of controller ports, asking them in the order they
 * were added and merging their answers. Queries share drivers_mutex_, while adding drivers,
 * attaching a window and destruction take it exclusively. Packet numbers and port masks are
 * guarded by packets_mutex_, and the two callbacks by callback_mutex_. Polling a port's state also
 * drives connection tracking: a change found there is passed to the connection callback. While the
 * application is inactive, ports stay connected but read as untouched.
 */
#include "runtime/input/input_system.h"

#include <utility>

#include "runtime/input/xinput_api.h"
#include "runtime/logging/logging.h"

namespace loom::input {

InputSystem::InputSystem() = default;

InputSystem::~InputSystem() {
  ClearCurrentInputSystem(this);
  // Later drivers may lean on earlier ones (the port's keyboard on the SDL set-up), so they go
  // first.
  std::unique_lock lock(drivers_mutex_);
  // Removed one by one from the back because a vector does not promise the order in which it
  // destroys its elements.
  while (!drivers_.empty()) {
    drivers_.pop_back();
  }
}

Status InputSystem::AddDriver(std::unique_ptr<InputDriver> driver) {
  if (!driver) {
    return status::kInvalidParameter;
  }
  // Runs before the lock is taken, so a slow set-up does not hold up queries, and the driver
  // cannot be asked anything until it has succeeded.
  const Status setup = driver->Setup();
  if (Failed(setup)) {
    LOOM_LOG_ERROR("input", "Input driver set-up failed ({:08X}); the driver is left out", setup);
    return setup;
  }
  std::unique_lock lock(drivers_mutex_);
  // A driver added after the window still gets it. The check and the insertion share one lock, so
  // a window change cannot slip between them.
  if (window_ != nullptr) {
    driver->AttachWindow(window_);
  }
  drivers_.push_back(std::move(driver));
  return setup;
}

void InputSystem::AttachWindow(ui::Window* window) {
  std::unique_lock lock(drivers_mutex_);
  window_ = window;
  for (const std::unique_ptr<InputDriver>& driver : drivers_) {
    driver->AttachWindow(window);
  }
}

// Callers copy the shared callback under the lock and call it with no lock held, so a
// replacement never waits for a call in progress.
template <typename Callback>
void InputSystem::ReplaceCallback(std::shared_ptr<const Callback>& slot, Callback callback) {
  // An empty callback leaves this pointer null, which readers take as none set. The copy is built
  // before the lock to keep the locked part short.
  std::shared_ptr<const Callback> shared;
  if (callback) {
    shared = std::make_shared<const Callback>(std::move(callback));
  }
  std::lock_guard lock(callback_mutex_);
  slot = std::move(shared);
}

ui::Window* InputSystem::window() const {
  std::shared_lock lock(drivers_mutex_);
  return window_;
}

void InputSystem::SetActiveCallback(ActiveCallback callback) {
  ReplaceCallback(active_callback_, std::move(callback));
}

// With no callback set, the system counts as active.
bool InputSystem::IsActive() const {
  std::shared_ptr<const ActiveCallback> callback;
  {
    std::lock_guard lock(callback_mutex_);
    callback = active_callback_;
  }
  // Called with no lock held: the predicate reads the application's state and may be slow.
  return !callback || (*callback)();
}

void InputSystem::SetConnectionCallback(ConnectionCallback callback) {
  ReplaceCallback(connection_callback_, std::move(callback));
}

void InputSystem::NotePortConnection(uint32_t user, bool connected, bool controller) {
  // The port number must be below the width of the mask; GetState checks it against kMaxUsers
  // before calling.
  const uint32_t bit = 1u << user;
  uint32_t now_connected = 0;
  {
    std::lock_guard lock(packets_mutex_);
    const bool first_poll = (polled_ports_ & bit) == 0;
    const bool was_connected = (connected_ports_ & bit) != 0;
    const bool had_controller = (controller_ports_ & bit) != 0;
    polled_ports_ |= bit;
    connected_ports_ = connected ? (connected_ports_ | bit) : (connected_ports_ & ~bit);
    controller_ports_ = controller ? (controller_ports_ | bit) : (controller_ports_ & ~bit);
    // The first poll of a port only stores its starting state, so controllers present at start-up
    // raise no event.
    if (first_poll || (was_connected == connected && had_controller == controller)) return;
    // Notes a pad that went away while something else still serves the port. With a pad and a
    // keyboard on port 0, pulling the pad leaves the port connected, so the connection mask alone
    // would not show the loss.
    if (had_controller && !controller && connected) controllers_lost_ |= bit;
    // Copied under the lock because the callback runs after it is released. Ports 0 and 2
    // connected give 0b0101.
    now_connected = connected_ports_;
  }
  std::shared_ptr<const ConnectionCallback> callback;
  {
    std::lock_guard lock(callback_mutex_);
    callback = connection_callback_;
  }
  if (callback) (*callback)(now_connected);
}

uint32_t InputSystem::TakeControllersLost() {
  std::lock_guard lock(packets_mutex_);
  // Reads and clears under one lock, so each noted loss is handed out once.
  return std::exchange(controllers_lost_, 0u);
}

uint32_t InputSystem::GetCapabilities(uint32_t user, uint32_t flags, XInputCapabilities* out) {
  if (out == nullptr) {
    return kInputBadArguments;
  }
  if (user >= kMaxUsers) {
    return kInputDeviceNotConnected;
  }
  std::optional<XInputCapabilities> combined;
  {
    std::shared_lock lock(drivers_mutex_);
    for (const std::unique_ptr<InputDriver>& driver : drivers_) {
      XInputCapabilities caps;
      if (driver->GetCapabilities(user, flags, &caps) != kInputSuccess) {
        continue;
      }
      if (combined) {
        CombineCapabilities(*combined, caps);
      } else {
        // The first driver to answer supplies the type and subtype; later ones only add their
        // bits.
        combined = caps;
      }
    }
  }
  if (!combined) {
    return kInputDeviceNotConnected;
  }
  *out = *combined;
  return kInputSuccess;
}

uint32_t InputSystem::GetState(uint32_t user, XInputState* out) {
  if (out == nullptr) {
    return kInputBadArguments;
  }
  if (user >= kMaxUsers) {
    return kInputDeviceNotConnected;
  }
  // Asked before the driver lock is taken, as the predicate may be slow.
  const bool active = IsActive();
  std::optional<GamepadState> combined;
  bool controller = false;
  {
    std::shared_lock lock(drivers_mutex_);
    for (const std::unique_ptr<InputDriver>& driver : drivers_) {
      XInputState state;
      if (driver->GetState(user, &state) != kInputSuccess) {
        continue;
      }
      controller = controller || driver->IsController();
      const GamepadState reading = FromRecord(state.gamepad);
      if (combined) {
        CombineGamepads(*combined, reading);
      } else {
        combined = reading;
      }
    }
  }
  // Comes after the driver lock is released and before packets_mutex_ is taken here, since it
  // locks that mutex itself and may run the connection callback.
  NotePortConnection(user, combined.has_value(), controller);
  std::lock_guard lock(packets_mutex_);
  PortPackets& port = packets_[user];
  if (!combined) {
    // Forgetting the last reading makes the first one after a reconnection count as new, even if
    // it is identical.
    port.last_given.reset();
    return kInputDeviceNotConnected;
  }
  // A held button therefore reads as released when the application goes inactive, and the packet
  // number moves on with it.
  if (!active) {
    *combined = GamepadState{};
  }
  // The number changes only with the reading: button A held at packet 7 stays at 7 on repeated
  // polls, and its release gives 8.
  if (port.last_given != combined) {
    ++port.packet_number;
    port.last_given = combined;
  }
  out->packet_number = port.packet_number;
  out->gamepad = ToRecord(*combined);
  return kInputSuccess;
}

uint32_t InputSystem::SetState(uint32_t user, const XInputVibration* vibration) {
  if (vibration == nullptr) {
    return kInputBadArguments;
  }
  if (user >= kMaxUsers) {
    return kInputDeviceNotConnected;
  }
  uint32_t result = kInputDeviceNotConnected;
  std::shared_lock lock(drivers_mutex_);
  // There is no early exit, so each driver receives the speeds; one success is enough for the
  // whole call.
  for (const std::unique_ptr<InputDriver>& driver : drivers_) {
    if (driver->SetState(user, *vibration) == kInputSuccess) {
      result = kInputSuccess;
    }
  }
  return result;
}

void InputSystem::StopAllVibration() {
  const XInputVibration still{};
  std::shared_lock lock(drivers_mutex_);
  for (const std::unique_ptr<InputDriver>& driver : drivers_) {
    for (uint32_t user = 0; user < kMaxUsers; ++user) {
      driver->SetState(user, still);
    }
  }
}

uint32_t InputSystem::GetKeystroke(uint32_t user, uint32_t flags, XInputKeystroke* out) {
  if (out == nullptr) {
    return kInputBadArguments;
  }
  if (user >= kMaxUsers && user != kAnyUser) {
    return kInputDeviceNotConnected;
  }
  const bool active = IsActive();
  uint32_t result = kInputDeviceNotConnected;
  std::shared_lock lock(drivers_mutex_);
  // The first driver with a keystroke wins, and those after it are not asked, so their queues are
  // left for later calls.
  for (const std::unique_ptr<InputDriver>& driver : drivers_) {
    XInputKeystroke keystroke;
    const uint32_t answer = driver->GetKeystroke(user, flags, &keystroke);
    if (answer == kInputSuccess) {
      if (!active) {
        return kInputEmpty;  // taken from the driver so that it does not surface later
      }
      *out = keystroke;
      return kInputSuccess;
    }
    // One driver that serves the port with nothing queued is enough to report empty instead of not
    // connected.
    if (answer == kInputEmpty) {
      result = kInputEmpty;
    }
  }
  return result;
}

size_t InputSystem::driver_count() const {
  std::shared_lock lock(drivers_mutex_);
  return drivers_.size();
}

}  // namespace loom::input
