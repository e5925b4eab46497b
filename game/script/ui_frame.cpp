/*
 * Steps a transition timer in place by the frame's dt, and reads and sets the active byte that
 * Popup() holds.
 */
#include "game/script/ui_frame.h"

#include "game/script/popup_layer.h"
#include "game/script/ui_system.h"
#include "game/ui/ui_element.h"

namespace game {

void StepTransitionTimer(ElementTimer& timer) {
  const float dt = FrameTime().dt;
  timer.value = timer.forward != 0 ? timer.value + dt : timer.value - dt;
  // Without a length the value runs on unbounded, even below 0, and the direction stays as it is.
  if (timer.length == 0.0f) return;
  if (timer.value > timer.length) {
    switch (timer.mode) {
      case 0:
        // The overshoot is dropped: length 1.0, value 0.95 and dt 0.1 give 0, not 0.05.
        timer.value = 0.0f;
        break;
      case 1:
        timer.value = timer.length;
        timer.forward = 0;
        break;
      case 2:
        timer.value = timer.length;
        break;
      default:
        break;
    }
  } else if (timer.value < 0.0f) {
    timer.value = 0.0f;
    if (timer.mode != 2) timer.forward = 1;
  }
}

// The popup layer's own active byte decides: a shown popup owns element creation and lookup.
bool PopupLayerActive() { return Popup().active != 0; }
void SetPopupLayerActive(bool active) { Popup().active = active ? 1 : 0; }

}  // namespace game
