/*
 * Forwards the game's input calls to one process-wide input system held in an atomic pointer. The
 * pointer does not own the system, so it must outlive any call that has already loaded it.
 */
#include "runtime/input/xinput_api.h"

#include <atomic>

#include "runtime/input/input_system.h"

namespace loom::input {
namespace {

std::atomic<InputSystem*> g_currentInputSystem{nullptr};

}  // namespace

void SetCurrentInputSystem(InputSystem* system) {
  g_currentInputSystem.store(system, std::memory_order_release);
}

InputSystem* CurrentInputSystem() { return g_currentInputSystem.load(std::memory_order_acquire); }

void ClearCurrentInputSystem(const InputSystem* system) {
  InputSystem* expected = const_cast<InputSystem*>(system);
  // Clears the pointer only if it still holds this system, so tearing down an old system leaves a
  // newer one installed.
  g_currentInputSystem.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
}

uint32_t XInputGetState(uint32_t user, XInputState* state) {
  InputSystem* system = CurrentInputSystem();
  // Checked before the system, so a null record gives 160 even when none is installed.
  if (state == nullptr) {
    return kInputBadArguments;
  }
  if (system == nullptr) {
    return kInputDeviceNotConnected;
  }
  return system->GetState(user, state);
}

uint32_t XInputSetState(uint32_t user, XInputVibration* vibration) {
  InputSystem* system = CurrentInputSystem();
  if (vibration == nullptr) {
    return kInputBadArguments;
  }
  if (system == nullptr) {
    return kInputDeviceNotConnected;
  }
  return system->SetState(user, vibration);
}

uint32_t TakeControllersLost() {
  InputSystem* system = CurrentInputSystem();
  return system != nullptr ? system->TakeControllersLost() : 0;
}

}  // namespace loom::input
