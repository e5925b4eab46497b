// game/ui/spinner_element.h: the one-line option chooser: a bar of three quads, a title and the
// selected item's text, stepped with left and right.
#pragma once

#include <array>
#include <cstdint>

#include "game/ui/text_style.h"
#include "game/ui/ui_menu.h"

namespace game {

constexpr uint32_t kSpinnerElementType = 6;

class SpinnerElement : public UIMenu {
 public:
  SpinnerElement() = default;

  void LoadFromTable(lua_State* state) override;
  void HandleMessage(const ScriptMessage& message) override;
  void Render() override;
  void SetSelected(bool selected) override;
  void SelectByValue(int32_t value) override;

  // Width of the selected item's text at the element's text size.
  float MeasureSelectedText() const;

  int32_t textFont = 0;
  float textHeight = 0.0f;
  float textOffsetY = 0.0f;
  int32_t titleRef = 0;
  int32_t player = -1;
  TextStyle titleSelected{};
  TextStyle titleDeselected{};
  TextStyle valueSelected{};
  TextStyle valueDeselected{};
  float titleWidth = 0.0f;
  float valueWidth = 0.0f;
  float endSize = 0.0f;
  UIQuad leftEndQuad{};
  UIQuad lineQuad{};
  UIQuad rightEndQuad{};
  std::array<uint32_t, 4> selectedColours{kUIDefaultColour};
};

}  // namespace game
