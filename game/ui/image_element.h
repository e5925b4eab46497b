// game/ui/image_element.h: the picture element, one textured and coloured quad, kept between
// frames and rebuilt only where the element's dirty bits say, so a still picture costs one copy
// into the draw list a frame.
#pragma once

#include <array>
#include <cstdint>

#include "game/ui/ui_element.h"

namespace game {

class ImageElement : public UIElement {
 public:
  ImageElement() = default;
  void Render() override;

  UIQuad quad{};
};

// The alpha bytes of four ARGB colours: with factor 0 the low byte of `value` (truncated,
// saturating); otherwise alpha x factor, held within 0 and the alpha ceiling. Red, green and
// blue stay.
void SetCornerAlpha(std::array<uint32_t, 4>& colours, float value, float factor);

}  // namespace game
