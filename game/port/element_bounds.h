// game/port/element_bounds.h: the screen boxes of what the mouse can hit, recorded while the UI
// draws and tested by the port in the next frame's screen update.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/foundation/matrix.h"

namespace game {

class UIElement;

// What a box belongs to.
constexpr uint32_t kBoundsText = 1;
constexpr uint32_t kBoundsMenuItem = 2;
constexpr uint32_t kBoundsSpinner = 6;

// A frame never records more boxes than this; later elements are not clickable.
constexpr size_t kMaxElementBounds = 256;

struct ElementBounds {
  // Compared by address only until the element is found in a live layer: the box may outlive it.
  const UIElement* element = nullptr;
  uint32_t id = 0;  // text id (text), item index (menu item), 0 (spinner)
  uint32_t kind = 0;
  float minX = 0.0f;
  float minY = 0.0f;
  float maxX = 0.0f;
  float maxY = 0.0f;
};

// The mouse's part of the Visualiser and menu hook state: the boxes of the frame being drawn,
// the text element the text renderer is drawing (with the transform it draws with), and the
// spinner a click on an options page is stepping.
struct MouseTargetState {
  std::vector<ElementBounds> elementBounds;
  const UIElement* currentTextElement = nullptr;
  const Matrix* currentTextTransform = nullptr;
  const UIElement* pendingSelect = nullptr;
};
MouseTargetState& MouseTargets();

// The boxes drawn since the last call; the list starts empty for the frame being drawn.
std::vector<ElementBounds> TakeElementBounds();
// Forgets the boxes, the text being drawn and the pending select.
void ClearMouseTargets();
// The text element whose text the next DrawElementText draws and its transform; null clears it.
void SetCurrentTextTarget(const UIElement* element, const Matrix* transform);

}  // namespace game
