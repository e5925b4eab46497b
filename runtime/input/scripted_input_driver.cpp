/*
 * Keeps four scripted ports and one keystroke queue in memory, filled by the scripting calls and
 * drained by the driver queries. Both sides work on the shared state under mutex_, so one thread
 * can script while another polls. The queries answer only for connected ports, yet readings and
 * keystrokes may be queued before Connect.
 */
#include "runtime/input/scripted_input_driver.h"

#include <algorithm>

namespace loom::input {

// On a port that is already connected this replaces only the capabilities; its reading, queued
// sequence and packet number carry on.
void ScriptedInputDriver::Connect(uint32_t user, const XInputCapabilities& capabilities) {
  if (user >= kMaxUsers) {
    return;
  }
  std::lock_guard lock(mutex_);
  ports_[user].connected = true;
  ports_[user].capabilities = capabilities;
}

void ScriptedInputDriver::Disconnect(uint32_t user) {
  if (user >= kMaxUsers) {
    return;
  }
  std::lock_guard lock(mutex_);
  Port& port = ports_[user];
  port.connected = false;
  port.current = GamepadState{};
  port.sequence.clear();
  // An empty last_reported differs from every reading, so the first poll after a reconnect raises
  // the packet number. That number is not reset here: a port that stopped at 5 goes on with 6,
  // even for a neutral reading.
  port.last_reported.reset();
  std::erase_if(keystrokes_, [user](const QueuedKeystroke& queued) { return queued.user == user; });
}

bool ScriptedInputDriver::IsConnected(uint32_t user) const {
  std::lock_guard lock(mutex_);
  return user < kMaxUsers && ports_[user].connected;
}

void ScriptedInputDriver::SetGamepad(uint32_t user, const GamepadState& state) {
  if (user >= kMaxUsers) {
    return;
  }
  std::lock_guard lock(mutex_);
  ports_[user].current = state;
}

void ScriptedInputDriver::QueueGamepads(uint32_t user, const std::vector<GamepadState>& sequence) {
  if (user >= kMaxUsers) {
    return;
  }
  std::lock_guard lock(mutex_);
  ports_[user].sequence.insert(ports_[user].sequence.end(), sequence.begin(), sequence.end());
}

void ScriptedInputDriver::QueueKeystroke(uint32_t user, uint16_t virtual_key, uint16_t flags,
                                         uint16_t unicode) {
  if (user >= kMaxUsers) {
    return;
  }
  XInputKeystroke keystroke;
  keystroke.virtual_key = virtual_key;
  keystroke.unicode = unicode;
  keystroke.flags = flags;
  keystroke.user_index = static_cast<uint8_t>(user);
  std::lock_guard lock(mutex_);
  keystrokes_.push_back({user, keystroke});
}

std::vector<XInputVibration> ScriptedInputDriver::Vibrations(uint32_t user) const {
  std::lock_guard lock(mutex_);
  return user < kMaxUsers ? ports_[user].vibrations : std::vector<XInputVibration>{};
}

uint32_t ScriptedInputDriver::StatePolls(uint32_t user) const {
  std::lock_guard lock(mutex_);
  return user < kMaxUsers ? ports_[user].state_polls : 0;
}

Status ScriptedInputDriver::Setup() { return status::kSuccess; }

uint32_t ScriptedInputDriver::GetCapabilities(uint32_t user, uint32_t, XInputCapabilities* out) {
  std::lock_guard lock(mutex_);
  if (user >= kMaxUsers || !ports_[user].connected) {
    return kInputDeviceNotConnected;
  }
  *out = ports_[user].capabilities;
  return kInputSuccess;
}

uint32_t ScriptedInputDriver::GetState(uint32_t user, XInputState* out) {
  std::lock_guard lock(mutex_);
  if (user >= kMaxUsers || !ports_[user].connected) {
    return kInputDeviceNotConnected;
  }
  Port& port = ports_[user];
  // Each answered poll takes at most one queued reading. On a fresh port with two different
  // readings A and B queued, four polls give A, B, B, B with packet numbers 1, 2, 2, 2.
  if (!port.sequence.empty()) {
    port.current = port.sequence.front();
    port.sequence.pop_front();
  }
  if (port.last_reported != port.current) {
    ++port.packet_number;
    port.last_reported = port.current;
  }
  ++port.state_polls;
  out->packet_number = port.packet_number;
  out->gamepad = ToRecord(port.current);
  return kInputSuccess;
}

uint32_t ScriptedInputDriver::SetState(uint32_t user, const XInputVibration& vibration) {
  std::lock_guard lock(mutex_);
  if (user >= kMaxUsers || !ports_[user].connected) {
    return kInputDeviceNotConnected;
  }
  ports_[user].vibrations.push_back(vibration);
  return kInputSuccess;
}

uint32_t ScriptedInputDriver::GetKeystroke(uint32_t user, uint32_t, XInputKeystroke* out) {
  std::lock_guard lock(mutex_);
  // The range check has to come before the index into ports_.
  const auto serves = [&](uint32_t port) {
    return port < kMaxUsers && ports_[port].connected && (user == kAnyUser || user == port);
  };
  // Keystrokes of ports that are not connected are passed over and stay queued until their port
  // connects.
  const auto found =
      std::find_if(keystrokes_.begin(), keystrokes_.end(),
                   [&](const QueuedKeystroke& queued) { return serves(queued.user); });
  if (found != keystrokes_.end()) {
    *out = found->keystroke;
    keystrokes_.erase(found);
    return kInputSuccess;
  }
  // With nothing to give, one served port is enough for the empty answer; kAnyUser accepts any
  // connected port.
  for (uint32_t port = 0; port < kMaxUsers; ++port) {
    if (serves(port)) {
      return kInputEmpty;
    }
  }
  return kInputDeviceNotConnected;
}

}  // namespace loom::input
