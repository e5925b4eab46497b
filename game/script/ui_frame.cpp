#include "game/script/ui_frame.h"

#include "game/ui/ui_element.h"

namespace game {
namespace {

float g_uiFrameTime = 0.0f;
bool g_popupLayerActive = false;

}  // namespace

float UIFrameTime() { return g_uiFrameTime; }
void SetUIFrameTime(float seconds) { g_uiFrameTime = seconds; }

void StepTransitionTimer(ElementTimer& timer) {
  timer.value = timer.forward != 0 ? timer.value + g_uiFrameTime : timer.value - g_uiFrameTime;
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
