// game/ui/meter_bar_element.h: a player's meter on the HUD: a pill and three markers drawn from
// one texture region, and a fill whose length follows the player's meter, eased from frame to
// frame. While the player's meter is frozen the fill shows the freeze time still left instead,
// with its second texture layer moved to another origin.
#pragma once

#include <array>
#include <cstdint>

#include "game/ui/ui_element.h"

namespace game {

class MeterBarElement : public UIElement {
 public:
  MeterBarElement();

  void LoadFromTable(lua_State* state) override;
  void Render() override;

  // The fill quads' second-layer coordinates from overlayOrigins[variant] (0 or 1).
  void SetOverlayCoordinates(uint32_t variant);
  // The fill the player's state asks for now, 0.0 to 1.0.
  float TargetFill();

  int32_t player = 0;
  Vector3 shapeOrigin{};  // the decoration's texture origin (u, v)
  Vector3 shapeSize{};
  Vector3 fillOrigin{};
  Vector3 fillSize{};
  std::array<Vector3, 2> overlayOrigins{};  // while the player's flag is clear, while it is set
  Vector3 overlaySize{};
  // 0-2 the fill's left cap, middle and right cap, 3-5 the markers, 6-8 the pill.
  std::array<UIQuad, 9> quads{};
  uint32_t fillColour = kUIDefaultColour;
  float displayedFill = 0.0f;
  uint8_t snapNext = 0;  // the next change of the target is shown at once
  uint8_t playerFlag = 0;

 private:
  // The session player the bar reads: 0 or 1; any other number reads player 0.
  int32_t StatePlayer();
  bool warned_player_ = false;
};

}  // namespace game
