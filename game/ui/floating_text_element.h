// game/ui/floating_text_element.h: short-lived texts that fly off the element's position (a
// score popping up over a hit): a FLOATING_TEXT_START message for the element's player starts
// one of 16 records in one of seven styles; it moves with a start velocity that changes by a
// fixed step every update, fades out and grows or shrinks until its life runs out.
#pragma once

#include <array>
#include <cstdint>
#include <list>

#include "game/ui/text_element.h"

namespace game {

struct FloatingTextRecord {
  uint8_t style = 0;  // 0 to 6 draw, other values draw nothing
  float life = 0.0f;  // seconds left
  Vector3 position{};
  Vector3 velocity{};
};

constexpr size_t kFloatingTextRecords = 16;
constexpr size_t kFloatingTextStyles = 7;

class FloatingTextElement : public TextElement {
 public:
  FloatingTextElement();

  void LoadFromTable(lua_State* state) override;
  void HandleMessage(const ScriptMessage& message) override;
  void Update(float dt) override;
  void Render() override;

  uint8_t spawnedThisFrame = 0;
  int32_t player = 0;
  std::array<FloatingTextRecord, kFloatingTextRecords> records{};
  // A style the table does not define shows the pool's reserved empty text.
  std::array<int32_t, kFloatingTextStyles> styleText{};
  std::array<UIRenderState, kFloatingTextStyles> styleRenderState{};
  Vector3 startVelocity{};
  Vector3 velocityStep{};  // added to every live record's velocity once per update
  float lifetime = 0.0f;
  std::list<FloatingTextRecord*> freeRecords;  // in the order they became free
  std::list<FloatingTextRecord*> liveRecords;  // in starting order
};

}  // namespace game
