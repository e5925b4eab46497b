// runtime/input/sdl: game controllers through SDL2, with rumble, on the four controller ports.
//
// A controller takes the lowest free port when it is first seen and keeps it until it is
// unplugged; the others keep theirs. Plugging and unplugging are noticed on the next call of any
// kind (SDL learns of them while the UI thread pumps its events), so no thread of our own runs.
// A controller that SDL lists but cannot open is tried again on every call and warned about once.
// SDL's joystick calls take SDL's own joystick lock, which makes them safe from the game's
// threads; the driver's mutex keeps the port table whole.
#pragma once

#include <SDL2/SDL.h>

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "runtime/input/gamepad_state.h"
#include "runtime/input/input_driver.h"

namespace loom::input::sdl {

// The SDL reading as the console reports it: Y axes turned to point up, triggers scaled to a byte.
GamepadState ReadGamepad(SDL_GameController* controller);

class SDLInputDriver final : public InputDriver {
 public:
  // Opens the controller at an SDL device index, or gives null with SDL's error set.
  using ControllerOpener = std::function<SDL_GameController*(int device_index)>;

  SDLInputDriver();
  // With a stand-in for SDL_GameControllerOpen, for controllers that will not open.
  explicit SDLInputDriver(ControllerOpener open_controller);
  ~SDLInputDriver() override;

  // Starts SDL's game controller subsystem; its failure is logged and returned.
  Status Setup() override;
  uint32_t GetCapabilities(uint32_t user, uint32_t flags, XInputCapabilities* out) override;
  uint32_t GetState(uint32_t user, XInputState* out) override;
  // SDL wants a duration; the console's motors run until told otherwise, so requests last as long
  // as SDL allows (about 65 seconds) and the game's next change replaces them.
  uint32_t SetState(uint32_t user, const XInputVibration& vibration) override;
  // Pads give no keystrokes here: 4306 for a connected port, 1167 otherwise.
  uint32_t GetKeystroke(uint32_t user, uint32_t flags, XInputKeystroke* out) override;

 private:
  struct Port {
    SDL_GameController* controller = nullptr;
    SDL_JoystickID instance = -1;
    GamepadState last_reported;
    uint32_t packet_number = 0;
  };

  // Closes ports whose controller went away and opens new controllers into free ports.
  void RefreshPortsLocked();
  Port* ConnectedPortLocked(uint32_t user);

  const ControllerOpener open_controller_;
  std::mutex mutex_;
  bool started_ = false;
  std::array<Port, kMaxUsers> ports_;
  // Controllers that would not open and have been warned about. SDL never gives an instance id
  // twice, so this grows only when such a controller is plugged in again.
  std::vector<SDL_JoystickID> unopenable_;
};

}  // namespace loom::input::sdl
