/*
 * Animates the glyphs of a string through one array of values: Update moves the values and the
 * cursor on by the frame time, and Apply turns a value into a scale of the matching glyph's box.
 * The two run separately, so Apply works with whatever the last Update left. Cursor, timer and
 * values carry over from frame to frame until Clear or Prime sets them anew.
 */
#include "game/ui/text_effect.h"

#include <algorithm>
#include <cmath>

#include "game/module_data.h"
#include "game/ui/text_renderer.h"

namespace game {
namespace {

// Scales a glyph's box by (sx, sy) about the point half-way across it.
void ScaleBox(GlyphPlacement& glyph, float sx, float sy) {
  const float h = md::Data().kUIHalf;
  // The position moves first because it needs the size from before the scaling.
  glyph.x = glyph.x + h * (glyph.width - glyph.width * sx);
  glyph.y = glyph.y + h * (glyph.height - glyph.height * sy);
  glyph.width = glyph.width * sx;
  glyph.height = glyph.height * sy;
}

// Pairs value i with the i-th placement from the head; glyphs past the values keep their box.
template <typename Fn>
void ForEachGlyph(const std::array<float, kTextEffectCells>& values, GlyphPlacement* first,
                  Fn&& fn) {
  size_t i = 0;
  for (GlyphPlacement* glyph = first; glyph != nullptr && i < values.size(); glyph = glyph->next) {
    fn(*glyph, values[i++]);
  }
}

}  // namespace

void TextEffect::Clear() {
  timer = 0.0f;
  cursor = 0;
  values.fill(0.0f);
}

void TextEffect::Prime() {
  timer = 0.0f;
  cursor = capacity;
  values.fill(1.0f);
}

bool TextEffect::IsFinished() const {
  // The limit starts at 0, which counts as finished at once. As the compare is unsigned, a
  // negative limit acts as a huge one.
  return static_cast<uint32_t>(cursor) >= static_cast<uint32_t>(limit);
}

void TextEffect::SetCapacity(int32_t value) { capacity = std::clamp(value, 0, kTextEffectCells); }

RevealTextEffect::RevealTextEffect() {
  rateA = 1.0f;
  rateB = 1.0f;
  stepRate = 1.0f;
  growRate = md::Data().kTextEffectE3;
}

void RevealTextEffect::Update(float dt) {
  for (float& value : values) {
    // A value of 0 marks a glyph that has not started; the kick below is what sets it growing.
    if (value != 0.0f && value < 1.0f) value = std::min(value + growRate * dt, 1.0f);
  }
  timer = timer - stepRate * dt;
  const md::ModuleData& data = md::Data();
  // A long frame can start several glyphs. At the capacity the loop ends with the timer still
  // below zero.
  while (timer < 0.0f) {
    if (cursor >= capacity) break;
    values[static_cast<size_t>(cursor)] += dt * data.kRevealKick;
    timer += data.kRevealStep;
    ++cursor;
  }
}

void RevealTextEffect::Apply(GlyphPlacement* first, uint32_t /*count*/) {
  const float stretch = md::Data().kRevealStretch;
  ForEachGlyph(values, first, [&](GlyphPlacement& glyph, float v) {
    ScaleBox(glyph, v, (1.0f - v) * stretch + 1.0f);
  });
}

AltRevealTextEffect::AltRevealTextEffect() { stepRate = md::Data().kTextEffectE1; }

void AltRevealTextEffect::Apply(GlyphPlacement* first, uint32_t count) {
  ForEachGlyph(values, first, [&](GlyphPlacement& glyph, float v) { ScaleBox(glyph, v, v); });
  // Lets IsFinished turn true once the cursor reaches the glyph count of the last layout.
  limit = static_cast<int32_t>(count);
}

SweepTextEffect::SweepTextEffect() {
  const md::ModuleData& data = md::Data();
  rateA = 1.0f;
  rateB = data.kTextEffectE1;
  rateC = data.kTextEffectE2;
}

void SweepTextEffect::Update(float dt) {
  for (float& value : values) {
    if (value != 0.0f) value = std::max(value - rateB * dt, 0.0f);
  }
  timer = timer - rateA * dt;
  const float step = md::Data().kChaseStep;
  while (timer < 0.0f) {
    // A capacity of 0 has no cell to light: the pulse clock just runs on.
    if (capacity > 0) {
      // Prime or a smaller capacity can leave the cursor past the last cell in use.
      if (cursor < 0 || cursor >= capacity) cursor = 0;
      values[static_cast<size_t>(cursor)] = 1.0f;
    }
    timer += step;
    ++cursor;
    if (cursor >= capacity) cursor = 0;
  }
}

void SweepTextEffect::Apply(GlyphPlacement* first, uint32_t /*count*/) {
  const float frequency = md::Data().kSweepFrequency;
  ForEachGlyph(values, first, [&](GlyphPlacement& glyph, float v) {
    // An unlit glyph has v = 0, so the sine is 0 and its size stays as laid out.
    const float s = 1.0f + rateC * std::sin(v * frequency);
    ScaleBox(glyph, s, s);
  });
}

std::unique_ptr<TextEffect> CreateTextEffect(const void* /*owner*/, int32_t kind) {
  switch (kind) {
    case 1:
      return std::make_unique<RevealTextEffect>();
    case 2:
      return std::make_unique<AltRevealTextEffect>();
    case 3:
      return std::make_unique<SweepTextEffect>();
    default:
      return nullptr;
  }
}

}  // namespace game
