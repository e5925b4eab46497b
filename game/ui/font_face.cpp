/*
 * Turns the face's glyph and kerning lists into hash maps and answers lookups from them, so
 * BuildLookups has to run after the lists change and before either lookup is used.
 */
#include "game/ui/font_face.h"

namespace game {

void FontFace::BuildLookups() {
  glyphMap.clear();
  kerningMap.clear();
  for (const FontGlyph& glyph : glyphs) glyphMap[glyph.code] = glyph;
  for (const KerningPair& pair : pairs) {
    // The first code fills the high 16 bits, so the pair (1, 2) has key 0x00010002 and stays apart
    // from (2, 1).
    kerningMap[static_cast<uint32_t>(pair.first) << 16 | pair.second] =
        static_cast<float>(pair.amount);
  }
}

const FontGlyph* FontFace::FindGlyph(uint16_t code) const {
  const auto it = glyphMap.find(code);
  // The pointer leads into glyphMap and is dead after the next BuildLookups.
  return it != glyphMap.end() ? &it->second : nullptr;
}

float FontFace::Kerning(uint16_t first, uint16_t second) const {
  const auto it = kerningMap.find(static_cast<uint32_t>(first) << 16 | second);
  return it != kerningMap.end() ? it->second : 0.0f;
}

}  // namespace game
