/*
 * Puts SDL game controllers on the four ports and turns their readings into the console's records.
 * Setup starts SDL's subsystem; until it succeeds no device is scanned and no port is connected.
 * Each query then locks mutex_ and runs RefreshPortsLocked before it looks at a port, so the table
 * follows plugging and unplugging without events. Methods ending in Locked need mutex_ already
 * held and must not take it again. A port owns its open controller, which is closed when it
 * detaches or when the driver is destroyed.
 */
#include "runtime/input/sdl/sdl_input_driver.h"

#include <algorithm>
#include <utility>

#include "runtime/logging/logging.h"

namespace loom::input::sdl {

namespace {

// Longest rumble SDL accepts (SDL_MAX_RUMBLE_DURATION_MS).
constexpr uint32_t kRumbleDurationMs = 0xFFFF;

struct ButtonBit {
  SDL_GameControllerButton sdl;
  uint16_t bit;
};
// An SDL button without a row here, such as the guide button, is never reported to the game.
constexpr ButtonBit kSdlButtonBits[] = {
    {SDL_CONTROLLER_BUTTON_DPAD_UP, kDpadUp},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, kDpadDown},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, kDpadLeft},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, kDpadRight},
    {SDL_CONTROLLER_BUTTON_START, kStart},
    {SDL_CONTROLLER_BUTTON_BACK, kBack},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, kLeftThumb},
    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, kRightThumb},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, kLeftShoulder},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, kRightShoulder},
    {SDL_CONTROLLER_BUTTON_A, kButtonA},
    {SDL_CONTROLLER_BUTTON_B, kButtonB},
    {SDL_CONTROLLER_BUTTON_X, kButtonX},
    {SDL_CONTROLLER_BUTTON_Y, kButtonY},
};

// SDL's Y axes grow downwards; the console's grow upwards. -32768 has no opposite in 16 bits.
int16_t SdlAxisUp(Sint16 value) {
  // Widening to int before negating keeps the extreme value in range: -32768 becomes 32768 and is
  // clamped to 32767, while 32767 becomes -32767.
  return static_cast<int16_t>(std::clamp(-static_cast<int>(value), -32768, 32767));
}

// SDL triggers run 0 to 32767; the console's 0 to 255.
uint8_t SdlTriggerByte(Sint16 value) {
  // A negative reading would wrap to a large byte in the cast below, so it counts as released.
  const int clamped = std::clamp(static_cast<int>(value), 0, 32767);
  // Adding 16383, half the divisor, rounds to the nearest step: 64 gives 0, 65 gives 1 and 32767
  // gives exactly 255. The largest product, 8355585, fits an int easily.
  return static_cast<uint8_t>((clamped * 255 + 16383) / 32767);
}

const char* ControllerName(SDL_GameController* controller) {
  // SDL gives null for a controller it has no name for, and the log line needs a real string.
  const char* name = SDL_GameControllerName(controller);
  return name != nullptr ? name : "unnamed controller";
}

}  // namespace

GamepadState ReadGamepad(SDL_GameController* controller) {
  GamepadState state;
  for (const ButtonBit& button : kSdlButtonBits) {
    if (SDL_GameControllerGetButton(controller, button.sdl) != 0) {
      state.buttons |= button.bit;
    }
  }
  state.left_trigger =
      SdlTriggerByte(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
  state.right_trigger =
      SdlTriggerByte(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
  state.thumb_lx = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTX);
  state.thumb_ly = SdlAxisUp(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTY));
  state.thumb_rx = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_RIGHTX);
  state.thumb_ry = SdlAxisUp(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_RIGHTY));
  return state;
}

SDLInputDriver::SDLInputDriver() : SDLInputDriver(&SDL_GameControllerOpen) {}

SDLInputDriver::SDLInputDriver(ControllerOpener open_controller)
    : open_controller_(std::move(open_controller)) {}

SDLInputDriver::~SDLInputDriver() {
  std::lock_guard lock(mutex_);
  // Controllers are closed before the subsystem quits, because SDL's handles do not outlive it.
  for (Port& port : ports_) {
    if (port.controller != nullptr) {
      SDL_GameControllerClose(port.controller);
      port.controller = nullptr;
    }
  }
  // SDL counts subsystem starts, so this quits only when Setup made the matching one.
  if (started_) {
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  }
}

Status SDLInputDriver::Setup() {
  std::lock_guard lock(mutex_);
  // A second Setup must not start the subsystem again, as the destructor gives back a single
  // start.
  if (started_) {
    return status::kSuccess;
  }
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
    LOOM_LOG_ERROR("input", "SDL game controllers are unavailable: {}", SDL_GetError());
    return status::kUnsuccessful;
  }
  // Has to be set before the refresh, which returns at once while it is false. After a failed
  // start it stays false, so Setup can be called again.
  started_ = true;
  RefreshPortsLocked();
  return status::kSuccess;
}

void SDLInputDriver::RefreshPortsLocked() {
  if (!started_) {
    return;
  }
  // Departed controllers are cleared out first, so a port freed here can go to a new controller in
  // the same call.
  for (size_t user = 0; user < ports_.size(); ++user) {
    Port& port = ports_[user];
    if (port.controller != nullptr && SDL_GameControllerGetAttached(port.controller) == SDL_FALSE) {
      LOOM_LOG_INFO("input", "Controller on port {} disconnected", user);
      SDL_GameControllerClose(port.controller);
      // Resets the whole port, so the next controller here starts with packet number 0 and no
      // remembered reading.
      port = Port{};
    }
  }
  // SDL reports failure as a negative count, which simply skips the loop.
  const int count = SDL_NumJoysticks();
  for (int index = 0; index < count; ++index) {
    if (SDL_IsGameController(index) == SDL_FALSE) {
      continue;
    }
    // Device indices shift as controllers come and go, whereas the instance id stays with a
    // controller while it is plugged in, so open controllers are recognised by id.
    const SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(index);
    const bool known = std::any_of(ports_.begin(), ports_.end(), [instance](const Port& port) {
      return port.controller != nullptr && port.instance == instance;
    });
    if (known) {
      continue;
    }
    const auto free = std::find_if(ports_.begin(), ports_.end(),
                                   [](const Port& port) { return port.controller == nullptr; });
    if (free == ports_.end()) {
      return;  // four pads are in use; a fifth waits for a free port
    }
    SDL_GameController* controller = open_controller_(index);
    if (controller == nullptr) {
      // Every port's queries run this each frame; one line per controller is enough.
      if (std::find(unopenable_.begin(), unopenable_.end(), instance) == unopenable_.end()) {
        unopenable_.push_back(instance);
        LOOM_LOG_WARN("input", "Controller {} could not be opened: {}", index, SDL_GetError());
      }
      // Moves on to the next device, so one controller that will not open does not keep the others
      // from a port.
      continue;
    }
    free->controller = controller;
    free->instance = instance;
    LOOM_LOG_INFO("input", "Controller connected on port {}: {}", free - ports_.begin(),
                  ControllerName(controller));
  }
}

// Refreshes first, so a controller found unplugged gives null rather than a stale port. The
// pointer leads into ports_ and is good only while the caller holds mutex_.
SDLInputDriver::Port* SDLInputDriver::ConnectedPortLocked(uint32_t user) {
  RefreshPortsLocked();
  if (user >= kMaxUsers || ports_[user].controller == nullptr) {
    return nullptr;
  }
  return &ports_[user];
}

uint32_t SDLInputDriver::GetCapabilities(uint32_t user, uint32_t, XInputCapabilities* out) {
  std::lock_guard lock(mutex_);
  Port* port = ConnectedPortLocked(user);
  if (port == nullptr) {
    return kInputDeviceNotConnected;
  }
  *out = StandardGamepadCapabilities(SDL_GameControllerHasRumble(port->controller) == SDL_TRUE);
  return kInputSuccess;
}

uint32_t SDLInputDriver::GetState(uint32_t user, XInputState* out) {
  std::lock_guard lock(mutex_);
  Port* port = ConnectedPortLocked(user);
  if (port == nullptr) {
    return kInputDeviceNotConnected;
  }
  const GamepadState reading = ReadGamepad(port->controller);
  // Packet number 0 marks a port that has not reported yet. Without that test a controller at
  // rest, equal to the default last_reported, would answer with 0. At rest, then a button pressed,
  // then still held gives 1, 2, 2.
  if (port->packet_number == 0 || reading != port->last_reported) {
    ++port->packet_number;
    port->last_reported = reading;
  }
  out->packet_number = port->packet_number;
  out->gamepad = ToRecord(reading);
  return kInputSuccess;
}

uint32_t SDLInputDriver::SetState(uint32_t user, const XInputVibration& vibration) {
  std::lock_guard lock(mutex_);
  Port* port = ConnectedPortLocked(user);
  if (port == nullptr) {
    return kInputDeviceNotConnected;
  }
  // A pad without motors takes the request and does nothing, as the console's do.
  if (SDL_GameControllerRumble(port->controller, vibration.left_motor_speed,
                               vibration.right_motor_speed, kRumbleDurationMs) != 0) {
    LOOM_LOG_DEBUG("input", "Rumble on port {} not taken: {}", user, SDL_GetError());
  }
  return kInputSuccess;
}

uint32_t SDLInputDriver::GetKeystroke(uint32_t user, uint32_t, XInputKeystroke*) {
  std::lock_guard lock(mutex_);
  RefreshPortsLocked();
  // kAnyUser is handled apart because it names no single port: one open controller anywhere is
  // enough. The record is left untouched in either case.
  const bool serves = user == kAnyUser
                          ? std::any_of(ports_.begin(), ports_.end(),
                                        [](const Port& port) { return port.controller != nullptr; })
                          : user < kMaxUsers && ports_[user].controller != nullptr;
  return serves ? kInputEmpty : kInputDeviceNotConnected;
}

}  // namespace loom::input::sdl
