// runtime/input: the interface every input driver implements. The input system asks its drivers
// for the console's controller records; a driver answers for the users (controller ports) it
// serves and says 1167 (kInputDeviceNotConnected) for the others.
//
// Drivers are called from the game's threads (state, capabilities, rumble, keystrokes) and from
// the UI thread (AttachWindow); each guards its own state. Records are written only when the
// answer is kInputSuccess.
#pragma once

#include <cstdint>

#include "runtime/input/xinput_records.h"
#include "runtime/status.h"

namespace loom::ui {
class Window;
}

namespace loom::input {

class InputDriver {
 public:
  InputDriver() = default;
  InputDriver(const InputDriver&) = delete;
  InputDriver& operator=(const InputDriver&) = delete;
  virtual ~InputDriver() = default;

  // Called once when the driver joins an input system; a failure keeps it out.
  virtual Status Setup() = 0;
  // `flags` is the console's query filter (1: gamepads only); drivers may ignore it.
  virtual uint32_t GetCapabilities(uint32_t user, uint32_t flags, XInputCapabilities* out) = 0;
  virtual uint32_t GetState(uint32_t user, XInputState* out) = 0;
  virtual uint32_t SetState(uint32_t user, const XInputVibration& vibration) = 0;
  // `user` may be kAnyUser. kInputEmpty when the driver serves the user but has nothing queued.
  virtual uint32_t GetKeystroke(uint32_t user, uint32_t flags, XInputKeystroke* out) = 0;
  // The window whose keyboard and focus events a driver may listen to; null detaches. The input
  // system passes its window on to every driver; drivers that do not need one ignore it.
  virtual void AttachWindow(ui::Window* window) { (void)window; }
  // Whether the driver serves a port with a controller a player can pull out; a driver that
  // stands in for one (the keyboard) serves its port whatever is plugged in.
  virtual bool IsController() const { return true; }
};

}  // namespace loom::input
