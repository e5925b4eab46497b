// game/ui/button_prompt_element.h: four button pictures around the element's position. A
// PROMPT_PULSE_n message swells glyph n for a moment; PROMPT_BURST releases the glyph's particle
// (a square of its colour that grows and fades) into the UI particle pool.
#pragma once

#include <array>
#include <cstdint>

#include "game/ui/ui_element.h"
#include "game/ui/ui_particle_pool.h"

namespace game {

class ButtonPromptElement;

struct PromptButton {
  // Fills the particle the button releases: a square of `extent` in `colour` at the button.
  void InitParticleTemplate(const TextureRegion& layer, uint32_t colour, float extent);
  // Places the quad at the button, scaled by its pulse, and queues it.
  void Draw(const ButtonPromptElement& element);

  float pulse = 0.0f;
  Vector3 position{};
  UIQuad quad{};
  UIParticle particleTemplate;
};

class ButtonPromptElement : public UIElement {
 public:
  void LoadFromTable(lua_State* state) override;
  void HandleMessage(const ScriptMessage& message) override;
  void Update(float dt) override;
  void Render() override;

  int32_t player = -1;  // -1 follows every pad
  std::array<PromptButton, 4> buttons{};
};

}  // namespace game
