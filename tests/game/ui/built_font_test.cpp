// The font the data builder makes, checked against the outlines it came from: FreeType's own
// advances, kerning and bitmaps are the oracle for the laid-out glyphs and the atlas cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/module_data.h"
#include "game/ui/string_table.h"
#include "game/ui/text_renderer.h"
#include "game/ui/ui_draw_list.h"
#include "runtime/image/image_file.h"
#include "tests/game/ui/ui_test_support.h"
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

// Widths on the built face, computed from the file's own glyph metrics and pairs: the text
// operations read the metrics the data build wrote, whatever their values.
TEST_F(BuiltFontTest, WidthsFollowTheFileMetrics) {
  const FontFace& face = text_.faces[0];
  const float size = static_cast<float>(face.nominalSize);
  const auto glyphUnits = [&](char16_t c) {
    const FontGlyph* g = face.FindGlyph(c);
    if (g == nullptr) g = &face.glyphs.front();
    return static_cast<float>(g->xOffset + g->advance);
  };
  const float space = md::Data().kSpaceWidth * size;
  const float zero = static_cast<float>(face.FindGlyph(u'0')->advance);
  ASSERT_NE(face.Kerning(u'A', u'V'), 0.0f) << "the pair the cases lean on";
  struct Case {
    const char* what;
    std::u16string text;
    int32_t fixedAdvanceMode;
    float width;
  };
  const Case cases[] = {
      {"pairs and a space", u"AV To", 0,
       glyphUnits(u'A') + face.Kerning(u'A', u'V') + glyphUnits(u'V') + space + glyphUnits(u'T') +
           face.Kerning(u'T', u'o') + glyphUnits(u'o')},
      {"a colour code and its end part the pair", u"A~80FF0000~~rV", 0,
       glyphUnits(u'A') + glyphUnits(u'V')},
      {"a tab", u"A~~/t100~~V", 0, 100.0f + glyphUnits(u'V')},
      {"fixed digits take the advance of 0", u"1,71", 1,
       3.0f * zero + glyphUnits(u',') + face.Kerning(u',', u'7')},
      {"a missing glyph and a line feed are the first glyph", u"\u4e2d\n", 0,
       2.0f * glyphUnits(face.glyphs.front().code)},
      {"accents", u"\u00c9t\u00e9", 0,
       glyphUnits(u'\u00c9') + face.Kerning(u'\u00c9', u't') + glyphUnits(u't') +
           face.Kerning(u't', u'\u00e9') + glyphUnits(u'\u00e9')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    text_.fixedAdvanceMode = c.fixedAdvanceMode;
    EXPECT_NEAR(text_.LayoutText(c.text.c_str(), face, LayoutMode::kMeasure, size, 0.0f, 1.0f),
                c.width, 1e-3f);
  }
  text_.fixedAdvanceMode = 0;

  // The code colours the glyphs after it, with the text's alpha; "~r" restores the colours.
  text_.currentColours.fill(0xFFFFFFFFu);
  DrawList().BeginFrame();
  text_.LayoutText(u"A~80FF0000~B~rC", face, LayoutMode::kDrawGlyphWrap, size, 0.0f, 1.0f);
  ASSERT_EQ(DrawList().count, 3u);
  EXPECT_EQ(DrawList().quads[2].vertices[0].colour, 0xFFFFFFFFu);
  EXPECT_EQ(DrawList().quads[1].vertices[0].colour, 0x80FF0000u);
  EXPECT_EQ(DrawList().quads[0].vertices[0].colour, 0xFFFFFFFFu);
}

// Every text of every built language draws from the built faces with no missing glyph; the
// paragraph wraps at a width of 300.
TEST_F(BuiltFontTest, EveryLanguageTextHasItsGlyphs) {
  const std::string textFolder = std::string(FWK_GAMEDATA_DIR) + "/assets/UI/Text/";
  for (const char* file :
       {"English.ini", "French.ini", "german.ini", "Italian.ini", "spanish.ini"}) {
    SCOPED_TRACE(file);
    testing::LuaState lua;
    lua_newtable(lua.get());
    StringTable table;
    table.Parse(lua.get(), ReadBytes(textFolder + file));
    ASSERT_GE(table.count(), 7u);
    for (uint32_t id = 0; id < table.count(); ++id) {
      const std::u16string value = table.GetTerminated(static_cast<int32_t>(id));
      for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == u'~') {  // a construct: up to its closing tilde, or a colour reset
          if (i + 1 < value.size() && value[i + 1] == u'r') {
            ++i;
            continue;
          }
          const bool command = value[i + 1] == u'~';
          const size_t close = value.find(u'~', command ? i + 2 : i + 1);
          ASSERT_NE(close, std::u16string::npos) << "text " << id << " ends inside a construct";
          i = close + (command ? 1 : 0);
          continue;
        }
        if (value[i] == u' ' || value[i] == 0x00A0) continue;
        for (uint32_t face = 0; face < text_.faceCount; ++face) {
          EXPECT_NE(text_.faces[face].FindGlyph(value[i]), nullptr)
              << "text " << id << " unit " << static_cast<uint32_t>(value[i]) << " face " << face;
        }
      }
    }
    const int32_t paragraph = 5;
    text_.ResetPool();
    EXPECT_GE(text_.CountLinesById(
                  text_.FormatToPool(u"%ls", {std::u16string_view(table.GetTerminated(paragraph))}),
                  0, 20.0f, 300.0f, 1.0f),
              2.0f);
    table.Clear();
  }
}

// A line laid out from the file puts every glyph's ink where FreeType's pen, kerning and bitmap
// offset put it, within a pixel; the atlas cell holds FreeType's ink, within 10 %, in FreeType's
// ink box on the cell's baseline, within a pixel.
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
    ASSERT_TRUE(
        tools::OpenCellFace(library_, sources_[static_cast<size_t>(faceIndex)], &ft, &error))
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
      // The cell's ink box: its first and last inked row and column.
      long inkTop = -1, inkBottom = -1, inkLeft = glyph->width, inkRight = -1;
      for (uint32_t y = 0; y < static_cast<uint32_t>(face.nominalSize); ++y) {
        for (uint32_t x = 0; x < static_cast<uint32_t>(glyph->width); ++x) {
          const uint32_t alpha = atlas->ArgbAt(x0 + x, y0 + y) >> 24;
          cellInk += alpha;
          if (alpha == 0) continue;
          if (inkTop < 0) inkTop = y;
          inkBottom = y;
          inkLeft = std::min<long>(inkLeft, x);
          inkRight = std::max<long>(inkRight, x);
        }
      }
      // FreeType's ink box in the same cell: its rows hang from the baseline by bitmap_top.
      const long baseline = std::lround(ft->size->metrics.ascender / 64.0);
      long ftTop = -1, ftBottom = -1, ftLeft = slot->bitmap.width, ftRight = -1;
      for (uint32_t y = 0; y < slot->bitmap.rows; ++y) {
        for (uint32_t x = 0; x < slot->bitmap.width; ++x) {
          const uint8_t alpha = slot->bitmap.buffer[static_cast<long>(y) * slot->bitmap.pitch + x];
          ftInk += alpha;
          if (alpha == 0) continue;
          const long row = baseline - slot->bitmap_top + static_cast<long>(y);
          if (ftTop < 0) ftTop = row;
          ftBottom = row;
          ftLeft = std::min<long>(ftLeft, x);
          ftRight = std::max<long>(ftRight, x);
        }
      }
      EXPECT_NEAR(cellInk, ftInk, ftInk * 0.1) << "glyph " << i;
      EXPECT_NEAR(inkTop, std::max(ftTop, 0L), 1) << "glyph " << i;
      EXPECT_NEAR(inkBottom, std::min<long>(ftBottom, face.nominalSize - 1), 1) << "glyph " << i;
      EXPECT_NEAR(inkLeft, ftLeft, 1) << "glyph " << i;
      EXPECT_NEAR(inkRight, ftRight, 1) << "glyph " << i;
      pen += std::round(slot->advance.x / 64.0);
      previous = index;
    }
    FT_Done_Face(ft);
  }
}

}  // namespace
}  // namespace game
