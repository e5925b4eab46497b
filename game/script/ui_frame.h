// game/script/ui_frame.h: what the UI frame shares with the element code: the frame time, the
// transition-timer step and the popup layer's active flag.
#pragma once

namespace game {

struct ElementTimer;

// Advances a timer by the UI frame time (FrameTime().dt) (forward adds, backward subtracts); then,
// for a timer with a length: past it, mode 0 restarts at 0, mode 1 clamps and turns back, mode 2
// clamps; below 0 it clamps to 0 and, unless mode 2, turns forward.
void StepTransitionTimer(ElementTimer& timer);

// Non-zero while a popup script runs: element creation and lookup then use the popup layer.
bool PopupLayerActive();
void SetPopupLayerActive(bool active);

}  // namespace game
