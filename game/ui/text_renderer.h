// game/ui/text_renderer.h: the UI's one text object: the per-frame text pool, the font faces,
// the icon table and the layout that turns UTF-16 text into glyph quads of the UI draw list.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game/foundation/matrix.h"
#include "game/foundation/script_record_table.h"
#include "game/ui/font_face.h"
#include "game/ui/ui_quad.h"
#include "game/ui/wide_text.h"

namespace game {

class TextEffect;

// A string-table id (0 or more) or a text-pool slot (negative: slot = ~ref).
using TextRef = int32_t;

constexpr uint32_t kTextPoolSlots = 1024;
constexpr size_t kTextPoolSlotUnits = 512;
constexpr uint32_t kGlyphPlacements = 512;
// What FormatToPool returns once the pool is full: a slot past the pool that is always empty.
constexpr TextRef kFullPoolRef = ~static_cast<int32_t>(kTextPoolSlots);

// Layout modes of LayoutText.
enum class LayoutMode : uint32_t {
  kDraw = 0,           // wraps at every break opportunity
  kDrawGlyphWrap = 1,  // wraps only after a glyph
  kMeasure = 2,        // width of the text, no wrapping, line breaks ignored
  kCountLines = 3,
};

struct GlyphPlacement {
  GlyphPlacement* next = nullptr;
  GlyphPlacement* prev = nullptr;
  int32_t texture = 0;
  uint8_t fromExtendedFace = 0;
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  float texU = 0.0f;
  float texV = 0.0f;
  float texW = 0.0f;
  float texH = 0.0f;
  std::array<uint32_t, 4> colours{};
  uint32_t source = 0;  // where in the laid-out text the glyph's unit stands
  uint32_t line = 0;    // the layout's line count when the glyph was placed
};

// One line of text a frame drew: its font glyphs' box in interface units (the layout's, whether
// or not the glyphs reached the draw list), the part of the text they show and whether a popup
// drew it.
struct DrawnTextLine {
  std::u16string text;
  float x0 = 0.0f;
  float y0 = 0.0f;
  float x1 = 0.0f;
  float y1 = 0.0f;
  bool popup = false;
};

// One named inline icon ("~~{X}~~").
struct TextIcon {
  std::array<char16_t, 20> name{};
  int32_t texture = 0;
  uint32_t colour = 0;
  float texU = 0.0f;
  float texV = 0.0f;
  float texW = 0.0f;
  float texH = 0.0f;
};

class TextRenderer {
 public:
  TextRenderer();

  void ResetTextState();

  // Formats into the next pool slot and returns its reference; a full pool returns the
  // reserved always-empty reference. A text over 511 units is cut.
  TextRef FormatToPool(std::u16string_view format, std::initializer_list<WideFormatArg> args);
  void ResetPool();
  // The text of a reference: a pool slot or a string-table text; empty when out of range.
  const char16_t* Resolve(TextRef ref) const;

  // Reads the font file (fatal when missing or short).
  void LoadFont(std::string_view path);
  // Parses font file bytes; false (nothing kept) when they end early or hold impossible counts.
  bool LoadFontBytes(std::span<const uint8_t> bytes);
  void SetIcons(std::vector<TextIcon> icons);
  // The icon table from the start-up script's records: the name as UTF-16 (cut to 19 units),
  // the colour, the texture number and the four texture numbers. No records keep the icons as
  // they were.
  void SetIconsFromRecords(std::span<const ScriptRecord> records);

  float LayoutText(const char16_t* text, const FontFace& face, LayoutMode mode, float size,
                   float wrapWidth, float lineSpacing);
  bool FitText(const char16_t* at, float penX, float limit);
  float MeasureText(const char16_t* text, int32_t face, float size, float lineSpacing);
  float MeasureTextById(TextRef ref, int32_t face, float size, float lineSpacing);
  float CountLinesById(TextRef ref, int32_t face, float size, float wrapWidth, float lineSpacing);
  // Justification 0 left, 1 centred, 2 right.
  void DrawElementText(const std::array<uint32_t, 4>& colours, TextRef ref, int32_t justify,
                       int32_t face, float size, float boxWidth, float lineSpacing,
                       const UIRenderState& renderState);
  void DrawTextBlock(const char16_t* text, int32_t face, int32_t justify, float size,
                     float boxWidth, float lineSpacing);

  // A face by index; null (logged once per index) when the index names no loaded face.
  const FontFace* Face(int32_t index);

  std::array<std::array<char16_t, kTextPoolSlotUnits>, kTextPoolSlots> textPool{};
  uint32_t poolCount = 0;
  float baseX = 0.0f;
  float baseY = 0.0f;
  const FontFace* currentFace = nullptr;
  float currentSize = 0.0f;
  std::array<uint32_t, 4> elementColours{kUIDefaultColour};
  std::array<uint32_t, 4> currentColours{kUIDefaultColour};
  UIRenderState fontRenderState{};
  Matrix transform = Matrix::Identity();
  uint32_t lineCount = 0;
  uint8_t ignoreColourCodes = 0;
  uint8_t tightSpacing = 0;
  float letterSpacing = 0.0f;
  int32_t charBudget = -1;
  float horizontalScale = 1.0f;
  int32_t fixedAdvanceMode = 0;
  float lineSpacing = 0.0f;
  float defaultLineSpacing = 0.0f;
  std::array<GlyphPlacement, kGlyphPlacements> placements{};
  TextEffect* textEffect = nullptr;
  std::vector<TextIcon> icons;
  GlyphPlacement* placementFirst = nullptr;
  GlyphPlacement* placementLast = nullptr;
  uint32_t placementCount = 0;
  uint32_t faceCount = 0;
  FontFace extendedFace;
  std::array<FontFace, kFontFaceCount> faces;
  uint32_t poolOverflows = 0;  // formats refused this frame for a full pool
  // Leaves the font's glyph quads out of the draw list (the layout, the element bounds and the
  // icons stay): a frame that shows what lies behind its texts.
  bool hideFontGlyphs = false;
  // While set, every line of text drawn is kept in drawnLines; the UI frame moves them to
  // shownLines once both layers are drawn, so a frame's texts can be read after it is presented.
  bool recordLines = false;
  bool drawingPopup = false;
  std::vector<DrawnTextLine> drawnLines;
  std::vector<DrawnTextLine> shownLines;

 private:
  void RecordLines(const char16_t* text);

  std::array<bool, 32> face_warned_{};
  bool pool_warned_ = false;
};

// g_textRenderer.
TextRenderer& Text();

}  // namespace game
