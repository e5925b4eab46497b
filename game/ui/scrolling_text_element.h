// game/ui/scrolling_text_element.h: the credits roll: the tagged text lines as a column that
// scrolls up at a steady speed, darkened near the top and bottom of the screen, and starts again
// from below once the last line has passed above the element. Holding Y speeds it up, holding X
// stops it, one frame per message.
#pragma once

#include <cstdint>

#include "game/ui/text_style.h"
#include "game/ui/ui_element.h"

namespace game {

class ScrollingTextElement : public UIElement {
 public:
  void LoadFromTable(lua_State* state) override;
  void HandleMessage(const ScriptMessage& message) override;
  void Update(float dt) override;
  void Render() override;

  int32_t font = 0;
  TextStyle styleM;  // plain lines
  TextStyle styleH;  // headings
  float heightM = 0.0f;
  float heightH = 0.0f;
  float scrollOffset = 0.0f;  // how far the text has moved up
  float scrollSpeed = 0.0f;   // units a second, this frame
};

}  // namespace game
