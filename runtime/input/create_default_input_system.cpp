/*
 * Builds an input system with one driver, scripted when headless and SDL otherwise; the system is
 * returned even if the driver's set-up fails and leaves it empty.
 */
#include <memory>

#include "runtime/input/input_system.h"
#include "runtime/input/scripted_input_driver.h"
#include "runtime/input/sdl/sdl_input_driver.h"

namespace loom::input {

std::unique_ptr<InputSystem> CreateDefaultInputSystem(bool headless) {
  auto system = std::make_unique<InputSystem>();
  if (headless) {
    system->AddDriver(std::make_unique<ScriptedInputDriver>());
  } else {
    system->AddDriver(std::make_unique<sdl::SDLInputDriver>());  // a failure is logged there
  }
  return system;
}

}  // namespace loom::input
