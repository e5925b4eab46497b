// game/ui/text_effect.h: per-glyph text animations. An effect keeps one value per glyph position,
// advances them each frame and reworks the glyphs of a laid-out string by them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace game {

struct GlyphPlacement;

constexpr int32_t kTextEffectCells = 384;

class TextEffect {
 public:
  virtual ~TextEffect() = default;
  // Reworks the placements of the string just laid out: `first` is the head of the placement
  // list (the glyph laid out last) and pairs with cell 0.
  virtual void Apply(GlyphPlacement* first, uint32_t count) = 0;
  virtual void Update(float dt) = 0;

  // Values 0, cursor 0, timer 0.
  void Clear();
  // Cursor at the capacity, every value 1.
  void Prime();
  // cursor >= limit.
  bool IsFinished() const;
  // Clamped to 0..384.
  void SetCapacity(int32_t capacity);

  float rateA = 1.0f;
  float rateB = 1.0f;
  float rateC = 0.0f;
  int32_t capacity = kTextEffectCells;
  std::array<float, kTextEffectCells> values{};
  int32_t cursor = 0;
  int32_t limit = 0;
  float timer = 0.0f;

 protected:
  TextEffect() = default;
};

// Kind 1: glyphs come in one by one and stay.
class RevealTextEffect : public TextEffect {
 public:
  RevealTextEffect();
  void Apply(GlyphPlacement* first, uint32_t count) override;
  void Update(float dt) override;

  float stepRate = 1.0f;
  float growRate = 1.0f;
};

// Kind 2: the reveal with its own step rate; its Apply records the glyph count as the limit.
class AltRevealTextEffect : public RevealTextEffect {
 public:
  AltRevealTextEffect();
  void Apply(GlyphPlacement* first, uint32_t count) override;
};

// Kind 3: pulses that run along the glyphs for ever.
class SweepTextEffect : public TextEffect {
 public:
  SweepTextEffect();
  void Apply(GlyphPlacement* first, uint32_t count) override;
  void Update(float dt) override;
};

// Kind 1, 2 or 3; any other kind gives null. The owner is not used.
std::unique_ptr<TextEffect> CreateTextEffect(const void* owner, int32_t kind);

}  // namespace game
