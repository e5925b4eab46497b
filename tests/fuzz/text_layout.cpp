// UI texts mix string-table values, player names and formatted numbers with inline commands and
// colour codes: any UTF-16 text must lay out, wrap and draw without leaving its buffers.
#include <spdlog/spdlog.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "game/module_data.h"
#include "game/ui/text_renderer.h"
#include "game/ui/ui_draw_list.h"

namespace {

// One face of ASCII glyphs, each 6 pixels wide, with a kerning pair, and one icon.
void LoadFace(game::TextRenderer& text) {
  game::FontFace& face = text.faces[0];
  face.textureWidth = face.textureHeight = 256;
  face.nominalSize = 16;
  for (uint16_t c = 0x21; c < 0x7F; ++c) {
    game::FontGlyph g{};
    g.code = c;
    g.width = 6;
    g.advance = 7;
    face.glyphs.push_back(g);
  }
  face.pairs.push_back({u'A', u'V', -3, 0});
  face.glyphCount = static_cast<uint32_t>(face.glyphs.size());
  face.pairCount = 1;
  face.BuildLookups();
  text.faceCount = 1;
  // The alphabet's "{X}" names this icon.
  game::TextIcon icon{};
  game::WideCopy(icon.name.data(), icon.name.size(), u"{X}");
  icon.texture = 5;
  icon.colour = 0x80FFFFFFu;
  text.SetIcons({icon});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool loaded =
      (game::md::LoadSynthetic(), spdlog::set_level(spdlog::level::off), true);
  (void)loaded;
  game::TextRenderer& text = game::Text();
  static const bool face = (LoadFace(text), true);
  (void)face;
  // Pairs of bytes as units; the alphabet leans towards tildes, digits and spaces.
  std::u16string units;
  for (size_t i = 0; i + 1 < size; i += 2) {
    const uint16_t raw = static_cast<uint16_t>(data[i] | data[i + 1] << 8);
    static constexpr char16_t kCommon[] = u"~~/n/t/s/y r0123456789ABCDEFabcdef {X}\u3042";
    units.push_back(raw < 0xC000 ? kCommon[raw % (sizeof(kCommon) / 2 - 1)]
                                 : static_cast<char16_t>(raw));
  }
  game::DrawList().BeginFrame();
  text.ResetPool();
  const game::TextRef ref = text.FormatToPool(u"%ls", {std::u16string_view(units)});
  const std::array<uint32_t, 4> colours = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  for (int32_t justify : {0, 1, 2}) {
    text.DrawElementText(colours, ref, justify, 0, 20.0f, justify == 0 ? 0.0f : 120.0f, 1.0f,
                         game::UIRenderState{});
  }
  text.CountLinesById(ref, 0, 20.0f, 90.0f, 1.0f);
  return 0;
}
