// game/ui/press_flash_element.h: a player's press flash: a textured rectangle over a glow that
// switches to its second texture when the player's PRESS_FLASH message arrives and back once the
// flash time has run out.
#pragma once

#include <cstdint>

#include "game/ui/ui_element.h"

namespace game {

class PressFlashElement : public UIElement {
 public:
  PressFlashElement();

  void LoadFromTable(lua_State* state) override;
  void HandleMessage(const ScriptMessage& message) override;
  void Update(float dt) override;
  void Render() override;

  int32_t player = 0;  // the pad whose messages it answers
  float flashTimer = 0.0f;
  uint8_t flashing = 0;
  UIQuad mainQuad{};
  UIQuad backQuad{};  // drawn first, underneath mainQuad
};

}  // namespace game
