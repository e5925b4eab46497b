// game/ui/text_element.h: the TEXT element: a line or block of text in the element's box, from
// a string id or a display key expanded every frame, with up to two text effects.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "game/ui/text_effect.h"
#include "game/ui/ui_element.h"

namespace game {

constexpr uint32_t kTextElementType = 1;

class TextElement : public UIElement {
 public:
  TextElement() = default;

  void LoadFromTable(lua_State* state) override;
  void Update(float dt) override;
  void Render() override;

  // The four script operations on an effect slot; indices other than 0 and 1 do nothing.
  void SelectEffect(int32_t index);
  void ClearEffect(int32_t index);
  void PrimeEffect(int32_t index);
  bool IsEffectFinished(int32_t index) const;

  std::array<std::unique_ptr<TextEffect>, 2> textEffects;
  std::array<char, 48> displayKey{};
  int32_t effectSelector = 0;
  int32_t textRef = 0;
  int32_t font = 0;
  int32_t fixedAdvanceMode = 0;
};

}  // namespace game
