// game/ui/ui_menu.h: the item records and selection of the two menu element types (the list menu
// and the spinner).
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "game/ui/ui_element.h"

struct lua_State;

namespace game {

struct UIMenuItem {
  int32_t textRef = 0;  // string id; -1: `text` is a literal display key
  int32_t value = 0;
  std::array<char, 48> text{};
  std::array<char, 48> subText{};
  float extraHeight = 0.0f;
  uint32_t flagBits = 0;
  uint8_t enabled = 1;
};

class UIMenu : public UIElement {
 public:
  UIMenu() = default;
  ~UIMenu() override;

  // Menu operations the bindings call.
  virtual void SelectByValue(int32_t value);
  // The selected item's value; 0 on a menu without items.
  virtual int32_t GetSelectedItemValue() const;
  virtual void SetItemEnabled(int32_t value, uint8_t enabled);
  // The selected item's enabled flag; false on a menu without items.
  virtual bool IsSelectedItemEnabled() const;

  // The items of the table's `items` on top of the stack; selection 0.
  void BuildItemsFromTable(lua_State* state);
  void SelectItem(int32_t index);
  // Measured width of the selected item's text at `textSize` (face 0); 0 without items.
  float GetSelectedValue(float textSize) const;
  const UIMenuItem* SelectedItem() const;

  std::unique_ptr<UIMenuItem[]> items;
  int32_t itemCount = 0;
  int32_t selection = 0;
};

// The menus' move sound at the active player's sound volume.
void PlayMenuMoveSound();

}  // namespace game
