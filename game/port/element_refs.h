// game/port/element_refs.h: how the port finds again the elements it keeps references to. A
// reference is a pointer into one of the two element layers; it is followed only once the
// element has been found in a live layer, and every reference into a layer is dropped as that
// layer's elements are freed, so a freed element's address can never match a new one.
#pragma once

namespace game {

class ElementList;
class UIElement;

// At most this many nodes of a layer are looked at.
constexpr int kMaxLayerWalk = 256;

bool ElementInLayer(const ElementList& layer, const UIElement* element);
// The screen layer, then the popup layer.
bool ElementInLiveLayers(const UIElement* element);
// Whether a popup layer is open (the popup-active byte).
bool PopupOpen();
// The popup layer while a popup is open, else the screen layer.
const ElementList& ActiveElementLayer();

// Called before the layer's elements are freed: the port forgets every reference into it.
void ForgetLayerElements(const ElementList& layer);

}  // namespace game
