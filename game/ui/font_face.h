// game/ui/font_face.h: one face of the UI font file: texture size, line metrics, glyphs with
// their texture rectangles and advances, and kerning pairs.
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace game {

// File and memory layout; pixels at the face's nominalSize.
struct FontGlyph {
  uint16_t code = 0;
  uint16_t unused0 = 0;
  float texLeft = 0.0f;
  float texTop = 0.0f;
  float texRight = 0.0f;
  float texBottom = 0.0f;
  int16_t xOffset = 0;
  int16_t width = 0;
  int16_t advance = 0;
  uint16_t unused1 = 0;
};
static_assert(sizeof(FontGlyph) == 28);

struct KerningPair {
  uint16_t first = 0;
  uint16_t second = 0;
  int8_t amount = 0;
  uint8_t unused = 0;
};
static_assert(sizeof(KerningPair) == 6);

constexpr uint32_t kFontFaceCount = 12;

struct FontFace {
  std::array<char, 128> name{};
  uint32_t faceWord = 0;
  int32_t textureWidth = 0;
  int32_t textureHeight = 0;
  uint32_t glyphCount = 0;
  int32_t nominalSize = 0;
  int32_t startOffset = 0;
  int32_t trackingAdjust = 0;
  float extYOffset = 0.0f;
  float extScale = 0.0f;
  std::vector<FontGlyph> glyphs;
  uint32_t pairCount = 0;
  std::vector<KerningPair> pairs;
  std::unordered_map<uint16_t, FontGlyph> glyphMap;
  std::unordered_map<uint32_t, float> kerningMap;

  // Later glyphs and pairs with the same key replace earlier ones.
  void BuildLookups();
  const FontGlyph* FindGlyph(uint16_t code) const;
  float Kerning(uint16_t first, uint16_t second) const;
  // A face with no glyphs, or a size the metrics cannot be scaled from, draws nothing.
  bool Usable() const { return !glyphs.empty() && nominalSize > 0; }
};

}  // namespace game
