// game/ui/list_menu_element.h: the list menu: a vertical list of framed rows that scrolls to the
// selection, fades its rows at the box's edges and slides them after the element's x.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "game/ui/text_effect.h"
#include "game/ui/ui_menu.h"

namespace game {

constexpr uint32_t kListMenuElementType = 2;

struct ItemSlide {
  float delay = 0.0f;
  float x = 0.0f;
};

class ListMenuElement : public UIMenu {
 public:
  ListMenuElement();

  void LoadFromTable(lua_State* state) override;
  void Update(float dt) override;
  void HandleMessage(const ScriptMessage& message) override;
  void Render() override;

  // Restoring a row by value steps to it, so the window scrolls with the selection as it does
  // for the pad's presses.
  void SelectByValue(int32_t value) override;

  void SelectPrevious();
  void SelectNext();
  void SelectItemByValue(int32_t value);

  int32_t followMode = 0;  // 1 rows follow with a delay, 2 at once (also: chosen)
  std::array<uint32_t, 4> selectedColours{kUIDefaultColour};
  std::array<uint32_t, 4> textColours{kUIDefaultColour};
  std::array<uint32_t, 4> disabledSelectedColours{kUIDefaultColour};
  std::array<uint32_t, 4> disabledColours{kUIDefaultColour};
  int32_t rowOffset = 0;
  float scrollOffset = 0.0f;
  int32_t font = 0;
  float textOffsetX = 0.0f;
  float textOffsetY = 0.0f;
  float textHeight = 0.0f;
  float rowPitch = 0.0f;
  int32_t player = -1;
  float endSize = 0.0f;
  std::array<UIRenderState, 5> textStates{};  // selected, normal, disabled selected, disabled, sub
  UIQuad leftEndQuad{};
  UIQuad rightEndQuad{};
  UIQuad spareQuad{};
  UIQuad lineQuad{};
  uint8_t movedThisFrame = 0;
  std::array<std::array<Vector3, 4>, 3> quadHomeCorners{};
  std::unique_ptr<ItemSlide[]> slides;
  SweepTextEffect highlightEffect;
  Vector3 subTextOffset{};
};

// The fade level 0..255 of a row edge at `y`: full inside the element's box, fading out over one
// row pitch above and below it.
uint8_t ComputeRowFade(const ListMenuElement& menu, float y);

}  // namespace game
