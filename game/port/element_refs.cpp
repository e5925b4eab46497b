/*
 * Finds elements by address in the screen and popup layers, and clears the references the options
 * and Visualiser menu states hold when their elements are about to go. The lookups compare
 * pointers and never follow the one they are given, so a stale address can be asked about.
 * ForgetLayerElements has to run while the layer's list can still be walked, since it takes the
 * addresses to forget from it.
 */
#include "game/port/element_refs.h"

#include "game/port/options_menu.h"
#include "game/port/visualiser_menu.h"
#include "game/script/ui_frame.h"
#include "game/ui/ui_element_manager.h"

namespace game {
namespace {

template <typename Ref>
void Forget(Ref*& ref, const UIElement* element) {
  if (ref != nullptr && static_cast<const UIElement*>(ref) == element) ref = nullptr;
}

void ForgetElement(const UIElement* element) {
  OptionsMenuState& options = OptionsMenu();
  Forget(options.labelsSpinner, element);
  Forget(options.timingSpinner, element);
  Forget(options.anchorSpinner, element);
  for (SpinnerElement*& row : options.pcRows) Forget(row, element);
  // A console spinner gone leaves its slot empty; the count stays, as the page recorded it.
  for (SpinnerElement*& spinner : options.consoleSpinners) Forget(spinner, element);
  VisualiserMenuState& visualiser = VisualiserMenu();
  Forget(visualiser.lastParsedMenu, element);
  Forget(visualiser.lastShownMenu, element);
  Forget(visualiser.injectedMenu, element);
}

}  // namespace

bool ElementInLayer(const ElementList& layer, const UIElement* element) {
  if (element == nullptr) return false;
  int walked = 0;
  for (const UIElement* node : layer.elements) {
    // 256 nodes are compared and a 257th ends the search, so a list without an end cannot hang it.
    if (walked++ == kMaxLayerWalk) break;
    if (node == element) return true;
  }
  return false;
}

bool ElementInLiveLayers(const UIElement* element) {
  const UIElementManager& manager = ElementManager();
  return ElementInLayer(manager.screenLayer, element) ||
         ElementInLayer(manager.popupLayer, element);
}

bool PopupOpen() { return PopupLayerActive(); }

const ElementList& ActiveElementLayer() {
  const UIElementManager& manager = ElementManager();
  return PopupOpen() ? manager.popupLayer : manager.screenLayer;
}

void ForgetLayerElements(const ElementList& layer) {
  for (const UIElement* element : layer.elements) ForgetElement(element);
}

}  // namespace game
