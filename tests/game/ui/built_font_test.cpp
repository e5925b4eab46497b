// The font the data builder makes, checked against the outlines it came from: FreeType's own
// advances, kerning and bitmaps are the oracle for the laid-out glyphs and the atlas cells.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/module_data.h"
#include "game/ui/text_renderer.h"
#include "game/ui/ui_draw_list.h"
#include "runtime/image/image_file.h"
#include "tools/common/font_builder.h"

namespace game {
namespace {

const std::string kFontFolder = std::string(FWK_GAMEDATA_DIR) + "/assets/UI/Fonts/";

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class BuiltFontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    md::LoadSynthetic();
    const std::vector<uint8_t> bytes = ReadBytes(kFontFolder + "UIFont.fnt");
    ASSERT_FALSE(bytes.empty()) << "the data build writes the font";
    ASSERT_TRUE(text_.LoadFontBytes(bytes));
    text_.ResetTextState();
    text_.baseX = text_.baseY = 0.0f;
    text_.transform = Matrix::Identity();
    sources_ = tools::UIFontSources(tools::kDejaVuFolder);
    ASSERT_EQ(FT_Init_FreeType(&library_), 0);
  }
  void TearDown() override { FT_Done_FreeType(library_); }

  TextRenderer& text_ = Text();
  std::vector<tools::FontFaceSource> sources_;
  FT_Library library_ = nullptr;
};

TEST_F(BuiltFontTest, FacesCoverTheGameTexts) {
  ASSERT_EQ(text_.faceCount, 4u);
  const int32_t sizes[] = {32, 32, 24, 28};
  for (uint32_t i = 0; i < 4; ++i) {
    const FontFace& face = text_.faces[i];
    SCOPED_TRACE(face.name.data());
    EXPECT_EQ(face.nominalSize, sizes[i]);
    EXPECT_EQ(face.textureWidth, 1024);
    EXPECT_EQ(face.glyphs.front().code, u' ') << "the fallback glyph is the space";
    for (char32_t c : tools::UIFontCodes()) {
      EXPECT_NE(face.FindGlyph(static_cast<uint16_t>(c)), nullptr) << static_cast<uint32_t>(c);
    }
  }
  EXPECT_TRUE(text_.faces[2].pairs.empty()) << "the monospaced face has no pairs";
}

// A line laid out from the file puts every glyph's ink where FreeType's pen, kerning and bitmap
// offset put it, within a pixel; the atlas cell holds FreeType's ink, within 10 %.
TEST_F(BuiltFontTest, LayoutMatchesFreeTypeAndTheAtlasHoldsItsInk) {
  std::string error;
  const std::optional<loom::image::RgbaImage> atlas =
      loom::image::ReadImageFile(kFontFolder + "UIFont.png", &error);
  ASSERT_TRUE(atlas.has_value()) << error;
  const std::u16string line = u"AVToWa\u00e9\u00c4";
  for (const int32_t faceIndex : {0, 3}) {
    const FontFace& face = text_.faces[static_cast<size_t>(faceIndex)];
    SCOPED_TRACE(face.name.data());
    FT_Face ft = nullptr;
    ASSERT_TRUE(tools::OpenCellFace(library_, sources_[static_cast<size_t>(faceIndex)], &ft, &error))
        << error;
    DrawList().BeginFrame();
    text_.LayoutText(line.c_str(), face, LayoutMode::kDrawGlyphWrap,
                     static_cast<float>(face.nominalSize), 0.0f, 1.0f);
    ASSERT_EQ(text_.placementCount, line.size());
    // Placements run from the last glyph laid out to the first.
    std::vector<const GlyphPlacement*> order;
    for (const GlyphPlacement* p = text_.placementFirst; p != nullptr; p = p->next) {
      order.insert(order.begin(), p);
    }
    ASSERT_EQ(order.size(), line.size());
    double pen = 0.0;
    FT_UInt previous = 0;
    for (size_t i = 0; i < line.size(); ++i) {
      const FT_UInt index = FT_Get_Char_Index(ft, line[i]);
      if (previous != 0) {
        FT_Vector k{};
        FT_Get_Kerning(ft, previous, index, FT_KERNING_DEFAULT, &k);
        pen += std::round(k.x / 64.0);
      }
      ASSERT_EQ(FT_Load_Glyph(ft, index, FT_LOAD_DEFAULT), 0);
      ASSERT_EQ(FT_Render_Glyph(ft->glyph, FT_RENDER_MODE_NORMAL), 0);
      const FT_GlyphSlot slot = ft->glyph;
      EXPECT_NEAR(order[i]->x, pen + slot->bitmap_left, 1.0) << "glyph " << i;
      EXPECT_NEAR(order[i]->width, slot->bitmap.width, 1.0) << "glyph " << i;

      // The ink of the glyph's cell against FreeType's bitmap.
      const FontGlyph* glyph = face.FindGlyph(line[i]);
      ASSERT_NE(glyph, nullptr);
      double cellInk = 0.0, ftInk = 0.0;
      const uint32_t x0 = static_cast<uint32_t>(std::lround(glyph->texLeft * 1024.0f));
      const uint32_t y0 = static_cast<uint32_t>(std::lround(glyph->texTop * 1024.0f));
      for (uint32_t y = 0; y < static_cast<uint32_t>(face.nominalSize); ++y) {
        for (uint32_t x = 0; x < static_cast<uint32_t>(glyph->width); ++x) {
          cellInk += atlas->ArgbAt(x0 + x, y0 + y) >> 24;
        }
      }
      for (uint32_t y = 0; y < slot->bitmap.rows; ++y) {
        for (uint32_t x = 0; x < slot->bitmap.width; ++x) {
          ftInk += slot->bitmap.buffer[static_cast<long>(y) * slot->bitmap.pitch + x];
        }
      }
      EXPECT_NEAR(cellInk, ftInk, ftInk * 0.1) << "glyph " << i;
      pen += std::round(slot->advance.x / 64.0);
      previous = index;
    }
    FT_Done_Face(ft);
  }
}

}  // namespace
}  // namespace game
