// game/ui/ui_element_manager.h: the two element layers (screen and popup), the element type
// registry and the constants published to the scripts as UIEnums.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <string>

#include "game/ui/ui_element.h"

struct lua_State;

namespace game {

// One layer: its elements in creation order (also their update and drawing order) and the id the
// next created element gets. The list owns its elements.
class ElementList {
 public:
  ElementList() = default;
  ~ElementList();
  ElementList(const ElementList&) = delete;
  ElementList& operator=(const ElementList&) = delete;

  void Update(uint32_t phase);
  void DispatchMessage(const ScriptMessage& message);
  void RenderVisible();
  void RestartTimers();
  // Tells every element its screen ended; the elements stay.
  void Clear();
  // Frees every element; nextId is kept.
  void DeleteAll();
  // DeleteAll, then ids from 0 again.
  void Reset();
  UIElement* FindById(uint32_t id) const;
  void Append(UIElement* element) { elements.push_back(element); }

  std::list<UIElement*> elements;
  uint32_t nextId = 0;
};

using ElementFactory = UIElement* (*)();

struct ElementTypeEntry {
  ElementFactory factory = nullptr;
  uint32_t typeId = 0;
  std::string name;
};

constexpr uint32_t kElementTypeCount = 13;

class UIElementManager {
 public:
  UIElementManager();

  // A new element of the type in the active layer with that layer's next id; null for a type
  // outside 0..12 or a factory that yields nothing.
  UIElement* CreateElement(uint32_t type);
  UIElement* FindElement(uint32_t id) const;
  void RenderLayers();
  void ClearPopupLayer();
  ElementList& ActiveLayer();
  const ElementList& ActiveLayer() const;

  std::array<ElementTypeEntry, kElementTypeCount> registry;
  ElementList screenLayer;
  ElementList popupLayer;
};

// The registry's static initialiser: every type registered in the game's order.
void InitElementTypeRegistry(UIElementManager& manager);
// Registers `type` when its entry is still empty.
void RegisterElementType(UIElementManager& manager, uint32_t type, ElementFactory factory,
                         std::string_view name);
// Fills the global table UIEnums (which must exist) with ButtonTypes, Justify and the further
// constant groups.
void RegisterElementEnums(const UIElementManager& manager, lua_State* state);

// g_uiElementManager.
UIElementManager& ElementManager();

}  // namespace game
