#include "game/script/ui_frame.h"

#include "game/script/ui_system.h"
#include "game/ui/ui_element.h"

namespace game {
namespace {

bool g_popupLayerActive = false;

}  // namespace

void StepTransitionTimer(ElementTimer& timer) {
  const float dt = FrameTime().dt;
  timer.value = timer.forward != 0 ? timer.value + dt : timer.value - dt;
  if (timer.length == 0.0f) return;
  if (timer.value > timer.length) {
    switch (timer.mode) {
      case 0:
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

bool PopupLayerActive() { return g_popupLayerActive; }
void SetPopupLayerActive(bool active) { g_popupLayerActive = active; }

}  // namespace game
