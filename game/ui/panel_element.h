// game/ui/panel_element.h: the nine-slice panel: a frame of any size drawn from one texture
// region, its corners at their own size, its edges stretched one way and its centre both ways.
#pragma once

#include <array>

#include "game/ui/ui_element.h"

namespace game {

class PanelElement : public UIElement {
 public:
  PanelElement() = default;
  void LoadFromTable(lua_State* state) override;
  void Render() override;

  // 0-3 the top-left, top-right, bottom-left and bottom-right corners, 4 the centre, 5-8 the
  // top, left, bottom and right edges.
  std::array<UIQuad, 9> sliceQuads{};
  float cornerWidth = 0.0f;
  float cornerHeight = 0.0f;
  float cornerU = 0.0f;
  float cornerV = 0.0f;
};

}  // namespace game
