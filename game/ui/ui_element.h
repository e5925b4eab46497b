// game/ui/ui_element.h: the element base every visible thing of a menu screen derives from, its
// timers and effects, and the loaders of the properties all element types share.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "game/foundation/matrix.h"
#include "game/ui/ui_quad.h"

struct lua_State;

namespace game {

struct ScriptMessage;

// Dirty bits of UIElement::dirty: what a render has to rebuild.
constexpr uint8_t kDirtyGeometry = 0x01;
constexpr uint8_t kDirtyColour = 0x04;
constexpr uint8_t kDirtyTexture = 0x08;

// Transition phases ElementList::Update passes down.
constexpr uint32_t kPhaseIn = 0;
constexpr uint32_t kPhaseActive = 1;
constexpr uint32_t kPhaseOut = 2;

struct ElementTimer {
  float value = 0.0f;
  float length = 0.0f;  // 0.0: no ends
  float startValue = 0.0f;
  uint8_t forward = 1;
  uint8_t restartable = 1;
  uint32_t mode = 0;  // 0 loop, 1 bounce, 2 hold, other runs on
};

struct ElementEffect {
  Vector3 from{};
  Vector3 to{};
  uint32_t fromColour = 0;
  uint32_t toColour = 0;
  uint32_t kind = 0;     // 0 move .. 7 texture offset
  uint32_t trigger = 0;  // 0..2 phase, 3 always, 4..9 player states
  float startTime = 0.0f;
  float duration = 0.0f;
  uint8_t timer = 0;
};

constexpr uint32_t kMaxElementTimers = 4;
constexpr uint32_t kMaxElementEffects = 6;

// Position to justify: the block the base constructor clears as a whole.
struct UIElementRenderBlock {
  Vector3 position{};
  Vector3 homePosition{};
  Vector3 size{};
  Matrix effectMatrix;
  Matrix postMatrix;
  std::array<uint32_t, 4> cornerColours{};
  UIRenderState renderState{};
  std::array<TextureRegion, 2> textureRegions{};
  int32_t justify = 0;

  UIElementRenderBlock();
};

class UIElement : public UIElementRenderBlock {
 public:
  UIElement();
  virtual ~UIElement();
  UIElement(const UIElement&) = delete;
  UIElement& operator=(const UIElement&) = delete;

  virtual void OnCreate() {}
  virtual void LoadFromTable(lua_State* /*state*/) {}
  virtual void Update(float /*dt*/) {}
  virtual void HandleMessage(const ScriptMessage& /*message*/) {}
  virtual void Render() {}
  virtual void OnScreenClear() {}
  virtual void SetSelected(bool selected) { this->selected = selected ? 1 : 0; }

  // Common fields from the element table on top of the stack; the stack is left as it was.
  void LoadCommonProperties(lua_State* state, uint32_t type);
  // One effect from the table on top of the stack; not a table or a seventh effect: nothing.
  void AddEffectFromTable(lua_State* state);
  void ApplyEffects(uint32_t phase);
  uint8_t ApplyEffect(const ElementEffect& effect, uint32_t phase, float t);

  uint32_t id = 0;
  std::array<ElementTimer, kMaxElementTimers> timers{};
  std::array<ElementEffect, kMaxElementEffects> effects{};
  uint32_t typeId = 0;
  uint8_t dirty = 0xFF;
  uint8_t timerCount = 0;
  uint8_t effectCount = 0;
  uint8_t selected = 1;
  uint8_t visible = 1;
};

// The element's effect matrix moved along its own axes to the element's position, times its
// post matrix: where the element's local space lies on screen.
Matrix ElementTransform(const UIElementRenderBlock& element);
// Corner k (vertex order) of the element's size rectangle, placed by its justify anchor, through
// `transform`.
Vector3 AnchoredCorner(const UIElementRenderBlock& element, const Matrix& transform, size_t k);

bool EffectTriggerMet(const ElementEffect& effect, uint32_t phase);
void LerpCornerColour(const ElementEffect& effect, float f, uint32_t& colour);

// Fills a texture region from the table on top of the stack (tex, u, v, u_size, v_size).
void ApplyTextureRegionFromTable(TextureRegion& region, lua_State* state);
// One colour string into all four corners; empty text changes nothing.
void ParseQuadColours(std::array<uint32_t, 4>& colours, std::string_view text);
// Reads the texture region t[key] of the table on top (u, v, u_size, v_size, texture) and places
// the quad at `at` with that size, untransformed; nothing when t[key] is not a table.
void LoadQuadFromTable(UIQuad& quad, lua_State* state, const char* key, const Vector3& at,
                       float width, float height);
// "a b c d" as the render-state colour word b:c:d:a (each number's low byte); empty text gives 0.
void ParseRenderStateColour(uint32_t& out, std::string_view text);
// The `render_state` sub-table of the table on top of the stack; without it the flags are 0.
void ReadRenderStateFromTable(UIRenderState& state, lua_State* lua);

}  // namespace game
