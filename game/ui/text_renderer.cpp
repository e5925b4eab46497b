/*
 * Loads the font faces, keeps the frame's formatted texts in a pool and lays strings out into
 * glyph quads. A text reference is resolved to characters, LayoutText walks them once, and in a
 * drawing mode it fills the placement list, lets the effect rework it and sends the quads to the
 * draw list. Measuring, counting lines and drawing share that walk, so their widths agree. Pen
 * origin, colours, current face, size and line spacing are members that nested calls overwrite, so
 * callers set them before a layout and FitText puts back what it disturbs.
 */
#include "game/ui/text_renderer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "game/foundation/data_file.h"
#include "game/foundation/disc_error.h"
#include "game/module_data.h"
#include "game/port/ui_hooks.h"
#include "game/ui/string_table.h"
#include "game/ui/text_effect.h"
#include "game/ui/ui_draw_list.h"
#include "runtime/logging/logging.h"

namespace game {
namespace {

constexpr char16_t kTilde = u'~';
constexpr size_t kCommandUnits = 31;
constexpr char16_t kEmptyText[1] = {0};

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Big-endian reader over the font file's bytes; every read fails once the bytes run out.
class FontReader {
 public:
  explicit FontReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  // at_ moves only after a successful check, so it never passes the size and the subtraction
  // cannot wrap.
  size_t left() const { return bytes_.size() - at_; }
  bool Bytes(void* out, size_t n) {
    if (left() < n) return false;
    std::memcpy(out, bytes_.data() + at_, n);
    at_ += n;
    return true;
  }
  bool U32(uint32_t& out) {
    uint8_t b[4];
    if (!Bytes(b, 4)) return false;
    out = uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
    return true;
  }
  bool U16(uint16_t& out) {
    uint8_t b[2];
    if (!Bytes(b, 2)) return false;
    out = static_cast<uint16_t>(b[0] << 8 | b[1]);
    return true;
  }
  bool F32(float& out) {
    uint32_t bits = 0;
    if (!U32(bits)) return false;
    std::memcpy(&out, &bits, 4);
    return true;
  }

 private:
  std::span<const uint8_t> bytes_;
  size_t at_ = 0;
};

// Six 16-bit fields and four floats: 6 * 2 + 4 * 4 = 28. It must follow the reads in ReadFace, or
// the count check there lets through too much or too little.
constexpr size_t kGlyphRecordBytes = 28;
constexpr size_t kPairRecordBytes = 6;

// Reads one face in file order. On a short read it returns false with the face half filled, and
// LoadFontBytes then drops the whole set.
bool ReadFace(FontReader& in, FontFace& face) {
  char scratch[128];
  uint32_t words[8];
  if (!in.Bytes(face.name.data(), 128)) return false;
  face.name.back() = '\0';  // a name without a terminator is cut, never read past
  if (!in.U32(face.faceWord) || !in.Bytes(scratch, 128)) return false;
  for (uint32_t& word : words) {
    if (!in.U32(word)) return false;
  }
  face.textureWidth = static_cast<int32_t>(words[0]);
  face.textureHeight = static_cast<int32_t>(words[1]);
  face.glyphCount = words[2];
  face.nominalSize = static_cast<int32_t>(words[3]);
  face.startOffset = static_cast<int32_t>(words[4]);
  face.trackingAdjust = static_cast<int32_t>(words[5]);
  // These two words are floats: U32 has already put their bytes in host order, so the bits are
  // copied as they are.
  std::memcpy(&face.extYOffset, &words[6], 4);
  std::memcpy(&face.extScale, &words[7], 4);
  // Counts are checked against the bytes left before anything is allocated.
  if (face.glyphCount > in.left() / kGlyphRecordBytes) return false;
  face.glyphs.resize(face.glyphCount);
  for (FontGlyph& g : face.glyphs) {
    uint16_t unused = 0;
    uint16_t offset = 0, width = 0, advance = 0;
    if (!in.U16(g.code) || !in.U16(unused) || !in.F32(g.texLeft) || !in.F32(g.texTop) ||
        !in.F32(g.texRight) || !in.F32(g.texBottom) || !in.U16(offset) || !in.U16(width) ||
        !in.U16(advance) || !in.U16(unused)) {
      return false;
    }
    g.xOffset = static_cast<int16_t>(offset);
    g.width = static_cast<int16_t>(width);
    g.advance = static_cast<int16_t>(advance);
  }
  if (!in.U32(face.pairCount)) return false;
  // The same check as for the glyphs: with 60 bytes left, at most 60 / 6 = 10 pairs are accepted.
  if (face.pairCount > in.left() / kPairRecordBytes) return false;
  face.pairs.resize(face.pairCount);
  for (KerningPair& p : face.pairs) {
    uint8_t amount[2];
    if (!in.U16(p.first) || !in.U16(p.second) || !in.Bytes(amount, 2)) return false;
    // Only the first of the two bytes is used, as a signed amount from -128 to 127.
    p.amount = static_cast<int8_t>(amount[0]);
  }
  // Metrics scale by size / nominalSize and coordinates by the texture size: a face that gives
  // neither keeps no glyphs and so draws nothing.
  if (face.nominalSize <= 0 || face.textureWidth <= 0 || face.textureHeight <= 0) {
    face.glyphs.clear();
    face.pairs.clear();
  }
  // Runs last so that it sees the glyphs and pairs as they will stay, after any clearing.
  face.BuildLookups();
  return true;
}

}  // namespace

TextRenderer::TextRenderer() { ResetTextState(); }

// Puts the per-draw settings back to neutral: no character budget, no effect, natural advances.
// DrawElementText ends with it, so a setting holds for one element and must be made again for the
// next.
void TextRenderer::ResetTextState() {
  charBudget = -1;
  ignoreColourCodes = 0;
  tightSpacing = 0;
  letterSpacing = 0.0f;
  fixedAdvanceMode = 0;
  horizontalScale = 1.0f;
  textEffect = nullptr;
}

// Starts the slots over without wiping them. A reference made earlier then reads whatever is next
// written to its slot, so references must not be kept past this call.
void TextRenderer::ResetPool() {
  poolCount = 0;
  pool_warned_ = false;
  poolOverflows = 0;
}

TextRef TextRenderer::FormatToPool(std::u16string_view format,
                                   std::initializer_list<WideFormatArg> args) {
  if (poolCount >= kTextPoolSlots) {
    // Slot 0 holds another element's text: a full pool answers with the reserved empty slot.
    ++poolOverflows;
    if (!pool_warned_) {
      pool_warned_ = true;
      LOOM_LOG_WARN("game", "UI text pool full: {} slots used this frame", kTextPoolSlots);
    }
    return kFullPoolRef;
  }
  const uint32_t slot = poolCount++;
  char16_t* out = textPool[slot].data();
  if (!WideFormat(out, kTextPoolSlotUnits, format, args)) {
    // Too long for a slot: cut at 511 units rather than refused.
    WideCopy(out, kTextPoolSlotUnits, WideFormatCut(kTextPoolSlotUnits - 1, format, args));
  }
  // The complement keeps pool references apart from string ids, which are not negative: slot 0
  // gives -1 and slot 5 gives -6. Resolve undoes it the same way.
  return ~static_cast<int32_t>(slot);
}

const char16_t* TextRenderer::Resolve(TextRef ref) const {
  if (ref < 0) {
    const uint32_t slot = ~static_cast<uint32_t>(ref);
    // A negative reference beyond the pool reads as an empty text rather than outside the array.
    return slot < kTextPoolSlots ? textPool[slot].data() : kEmptyText;
  }
  return Strings().GetTerminated(ref);
}

void TextRenderer::SetIcons(std::vector<TextIcon> list) { icons = std::move(list); }

void TextRenderer::SetIconsFromRecords(std::span<const ScriptRecord> records) {
  // An empty list leaves the present icons in use.
  if (records.empty()) return;
  std::vector<TextIcon> list(records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    const ScriptRecord& record = records[i];
    TextIcon& icon = list[i];
    WideCopy(icon.name.data(), icon.name.size(), WidenUtf8(record.name));
    icon.texture = record.value;
    icon.colour = record.colour;
    icon.texU = record.numbers[0];
    icon.texV = record.numbers[1];
    icon.texW = record.numbers[2];
    icon.texH = record.numbers[3];
  }
  icons = std::move(list);
}

bool TextRenderer::LoadFontBytes(std::span<const uint8_t> bytes) {
  FontReader in(bytes);
  uint32_t header = 0, count = 0;
  if (!in.U32(header) || !in.U32(count)) return false;
  // The faces are read into a local array and moved over only when all of them are complete, so a
  // failed load leaves the font in use as it was.
  std::array<FontFace, kFontFaceCount> loaded;
  const int32_t wanted = static_cast<int32_t>(count);
  const int32_t kept = std::clamp(wanted, 0, static_cast<int32_t>(kFontFaceCount));
  if (wanted > kept) {
    LOOM_LOG_WARN("game", "font file lists {} faces; the UI keeps the first {}", wanted, kept);
  }
  for (int32_t i = 0; i < kept; ++i) {
    if (!ReadFace(in, loaded[static_cast<size_t>(i)])) return false;
  }
  faces = std::move(loaded);
  faceCount = static_cast<uint32_t>(kept);
  defaultLineSpacing = md::Data().kDefaultLineSpacing;
  // A new font may hold other faces, so each missing index may be warned about once more.
  face_warned_.fill(false);
  return true;
}

void TextRenderer::LoadFont(std::string_view path) {
  DataFile file;
  file.Open(path);
  file.LoadToMemory();
  std::vector<uint8_t> bytes(file.size());
  if (!bytes.empty()) file.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
  file.Close();
  // A file that ends before its counts say is a short read.
  if (!LoadFontBytes(bytes)) DiscErrorLoop(path);
}

const FontFace* TextRenderer::Face(int32_t index) {
  if (index >= 0 && static_cast<uint32_t>(index) < faceCount)
    return &faces[static_cast<size_t>(index)];
  // Indices 0 to 30 have a mark of their own; 31 and all others outside that range share the last
  // one, so a bad index does not fill the log every frame.
  const size_t mark = index >= 0 && index < 32 ? static_cast<size_t>(index) : 31;
  if (!face_warned_[mark]) {
    face_warned_[mark] = true;
    LOOM_LOG_WARN("game", "UI text asks for font face {}, which the font file does not hold",
                  index);
  }
  return nullptr;
}

// Returns true when the line must break at `at`, that is when what follows does not fit before
// `limit`. At a space it measures the space and the word after it; at a unit above U+3000, that
// unit alone or with a closing mark; anywhere else it returns false. With the pen at 80, a space
// of 5, a word of 30 and a limit of 100, 115 reaches the limit and the line breaks. Reaching the
// limit exactly counts as too wide.
bool TextRenderer::FitText(const char16_t* at, float penX, float limit) {
  const FontFace& face = currentFace != nullptr ? *currentFace : extendedFace;
  const float size = currentSize;
  const float spacing = lineSpacing;
  // LayoutText overwrites the current face, size and line spacing, so they are put back after each
  // unit. The recursion ends here because kMeasure never calls FitText.
  auto measure = [&](char16_t c) {
    const char16_t one[2] = {c, 0};
    const float w = LayoutText(one, face, LayoutMode::kMeasure, size, 0.0f, spacing);
    currentFace = &face;
    currentSize = size;
    lineSpacing = spacing;
    return w;
  };
  const char16_t c = *at;
  if (c == u' ') {
    float width = measure(u' ');
    const char16_t* p = at + 1;
    while (*p != 0 && *p != u' ' && *p != u'\n') {
      if (*p == kTilde && p[1] == kTilde) {
        const char16_t* command = p + 2;
        if (command[0] == u'/' && command[1] == u'n') penX = baseX;
        const char16_t* close = command;
        while (*close != 0 && *close != kTilde) ++close;
        if (*close == 0) break;  // cut by the end of the text
        p = close + 1;
        if (*p != 0) ++p;
        // A command counts as one text size wide here, whatever it does.
        width += size;
        continue;
      }
      if (*p == kTilde) {
        const char16_t* close = p + 1;
        if (*close != 0) ++close;
        while (*close != 0 && *close != kTilde) ++close;
        if (*close == 0) break;
        p = close + 1;
        if (*p == kTilde) ++p;
        continue;
      }
      width += measure(*p);
      ++p;
    }
    return limit <= penX + width;
  }
  if (c <= 0x3000) return false;
  float width = measure(c);
  const std::u16string& closing = md::Data().kClosingPunctuation;
  // A closing mark is measured together with the character before it, so the pair moves to the
  // next line as one.
  if (at[1] != 0 && closing.find(at[1]) != std::u16string::npos) width += measure(at[1]);
  return limit <= penX + width;
}

// Lays out one string from (baseX, baseY) and returns how far the pen went. kMeasure places
// nothing and never starts a line; kCountLines breaks lines without placing; kDraw also places
// glyphs; kDrawGlyphWrap places them but tests for a wrap only after a glyph, not before a break.
// A wrapWidth of 0 turns wrapping off. It leaves currentColours as the last colour code set them,
// so the caller sets them again for a new text.
float TextRenderer::LayoutText(const char16_t* text, const FontFace& face, LayoutMode mode,
                               float size, float wrapWidth, float spacing) {
  if (text == nullptr) return 0.0f;
  const md::ModuleData& data = md::Data();
  const bool drawing = mode == LayoutMode::kDraw || mode == LayoutMode::kDrawGlyphWrap;
  // Only the drawing modes reset the list, so the measuring calls FitText makes in the middle of a
  // draw leave the placed glyphs alone.
  if (drawing) {
    placementFirst = placementLast = nullptr;
    placementCount = 0;
  }
  uint32_t nextPlacement = 0;
  // The advance of "0" is the cell width for the fixed-advance modes; a face without that glyph
  // lends its first one.
  const FontGlyph* zeroGlyph = face.FindGlyph(u'0');
  if (zeroGlyph == nullptr && !face.glyphs.empty()) zeroGlyph = &face.glyphs.front();
  currentFace = &face;
  currentSize = size;
  // The colours to which the code "~r" returns.
  const std::array<uint32_t, 4> saved = currentColours;
  int32_t budget = charBudget;
  const float start = face.nominalSize > 0 ? size * static_cast<float>(face.startOffset) /
                                                 static_cast<float>(face.nominalSize)
                                           : 0.0f;
  // The first line begins left of baseX by the scaled start offset: an offset of 4 at size 16 and
  // nominal size 32 gives 2. Lines after a break begin at baseX itself.
  float penX = baseX - start;
  float penY = baseY;
  lineSpacing = spacing == data.kUseDefaultLineSpacing ? defaultLineSpacing : spacing;
  float sizeNow = size;

  auto newLine = [&] {
    penY += lineSpacing * sizeNow;
    penX = baseX;
    ++lineCount;
  };
  auto isBreak = [](char16_t c) { return c == u' ' || c > 0x3000; };
  auto place = [&]() -> GlyphPlacement* {
    // When the placements run out, further glyphs are not drawn, but the pen still moves on and
    // the width stays right.
    if (nextPlacement >= kGlyphPlacements) return nullptr;
    GlyphPlacement* p = &placements[nextPlacement++];
    p->prev = nullptr;
    // New glyphs go in at the head, so `next` runs from the last glyph back to the first and
    // `prev` runs in reading order.
    p->next = placementFirst;
    if (placementFirst != nullptr) placementFirst->prev = p;
    placementFirst = p;
    if (placementLast == nullptr) placementLast = p;
    ++placementCount;
    return p;
  };

  const char16_t* read = text;
  while (*read != 0) {
    // -1 means no limit. Spaces, icons and codes do not use the budget up: with 2, "A B" still
    // shows both letters.
    if (budget != -1 && budget <= 0) break;
    if ((mode == LayoutMode::kDraw || mode == LayoutMode::kCountLines) && wrapWidth != 0.0f &&
        isBreak(*read)) {
      const FontFace* keep = currentFace;
      if (FitText(read, penX, baseX + wrapWidth)) {
        // The space at a wrap is swallowed, while a character above U+3000 stays and opens the new
        // line.
        if (*read == u' ') ++read;
        newLine();
      }
      currentFace = keep;
      // The swallowed space may have been the last unit; without this test the next read would
      // step past the terminator.
      if (*read == 0) break;
    }
    const char16_t c = *read++;
    const char16_t d = *read;
    currentFace = &face;
    if (c == kTilde) {
      if (d == kTilde) {
        ++read;
        char16_t command[kCommandUnits + 1] = {};
        size_t n = 0;
        while (*read != 0 && *read != kTilde) {
          if (n < kCommandUnits) command[n++] = *read;  // longer commands are cut
          ++read;
        }
        if (*read == 0) break;  // a command cut by the end of the text stops the layout
        ++read;                 // the first closing "~"
        const char16_t first = command[0], second = command[1];
        // Up to three digits after the two-unit name: "~~/t120~~" gives the command "/t120" and
        // the number 120. A command with nothing after its name gives 0.
        const int32_t number = n > 2 ? [&] {
          char16_t digits[4] = {};
          for (size_t k = 0; k < 3 && command[2 + k] != 0; ++k) digits[k] = command[2 + k];
          return WideToInt(digits);
        }() : 0;
        bool isIcon = false;
        if (first == u'/' && (second == u't' || second == u'T')) {
          // A position counted from the line start, not a step from the pen, so it can also move
          // back.
          penX = baseX + static_cast<float>(number);
        } else if (first == u'/' && (second == u'y' || second == u'Y')) {
          penY += static_cast<float>(number);
        } else if (first == u'/' && (second == u's' || second == u'S')) {
          // The size is relative to the current one, so several of these commands multiply.
          const float newSize = sizeNow * static_cast<float>(number) * data.kSizePercent;
          // The pen shifts by a share of the difference so that one height is common to both
          // sizes: the line at 1 - kSizeAnchor of the glyph's height stays where it was.
          penY += (sizeNow - newSize) * (1.0f - data.kSizeAnchor);
          sizeNow = newSize;
          currentSize = newSize;
        } else if ((first == u'/' && (second == u'n' || second == u'N')) ||
                   (first == u'n' && second == u'n')) {
          // Measuring passes over the break, so the width covers the text on both sides of it as
          // one line.
          if (mode != LayoutMode::kMeasure) {
            // The unit after the first closing "~", then a space after it, are consumed.
            const bool skipSpace = *read != 0 && read[1] == u' ';
            if (*read != 0) ++read;
            if (skipSpace) ++read;
            newLine();
            continue;
          }
        } else if (first != u'/') {
          // Anything else without a slash is the name of an icon; an unknown slash command is
          // dropped without effect.
          isIcon = true;
        }
        if (*read != 0) ++read;  // the code unit after the first closing "~"
        if (isIcon) {
          const bool hidden = !GamepadConnected() && (!HudActive() || VisualiserHudActive()) &&
                              IsButtonGlyphToken(command, std::min<size_t>(n, 15));
          if (!hidden && drawing) {
            const auto it = std::find_if(icons.begin(), icons.end(), [&](const TextIcon& icon) {
              return WideCompare(icon.name.data(), command) == 0;
            });
            if (it != icons.end()) {
              if (GlyphPlacement* p = place()) {
                p->texture = it->texture;
                p->fromExtendedFace = 0;
                p->x = penX;
                p->y = penY;
                p->width = p->height = sizeNow;
                p->texU = it->texU;
                p->texV = it->texV;
                p->texW = it->texW;
                p->texH = it->texH;
                // Icon and text alpha are multiplied, so the icon fades with its text: 128 and 128
                // give 128 * 128 / 255 = 64.
                const uint32_t alpha = ((it->colour >> 24) * (currentColours[0] >> 24)) / 255u;
                p->colours.fill((it->colour & 0x00FFFFFFu) | alpha << 24);
              }
            }
          }
          // The pen moves by the same amount for an icon that is hidden, not in the list or only
          // measured, so the rest of the text does not shift.
          penX += lineSpacing * sizeNow;
        }
        continue;
      }
      if (d == u'r') {
        currentColours = saved;
        ++read;
        continue;
      }
      // A colour code: eight hex units, then its closing unit.
      size_t units = 0;
      while (units < 8 && read[units] != 0) ++units;
      if (units < 8) break;  // cut by the end of the text
      size_t used = 0;
      const uint32_t colour = WideHexScan(read, 8, &used);
      read += 8;
      if (drawing && ignoreColourCodes == 0) {
        // The alpha is the bitwise AND of both alphas, not their product: FF with 80 gives 80. The
        // fill gives all four corners one colour, so a gradient is gone until "~r".
        const uint32_t value =
            (colour & 0x00FFFFFFu) | ((colour & currentColours[0]) & 0xFF000000u);
        currentColours.fill(value);
      }
      if (*read != 0) ++read;
      continue;
    }
    const FontFace* use = &face;
    uint8_t extended = 0;
    if (c > 0x3000 && !extendedFace.glyphs.empty()) {
      // A unit above U+3000 comes from the extended face when one is loaded; otherwise from the
      // face in use, so a name in another script never empties the whole text.
      use = &extendedFace;
      extended = 1;
      currentFace = &extendedFace;
    }
    // Spaces only move the pen: they take no placement, letter spacing or budget.
    if (c == u' ' || c == 0x00A0) {
      penX += data.kSpaceWidth * sizeNow;
      continue;
    }
    // Leaves before the drawing step, so glyphs already placed in this call are not sent either.
    if (!use->Usable()) return 0.0f;
    const FontGlyph* glyph = use->FindGlyph(c);
    // A character the face lacks is shown as the face's first glyph.
    if (glyph == nullptr) glyph = &use->glyphs.front();
    const float scaleX = horizontalScale * sizeNow / static_cast<float>(use->nominalSize);
    // Mode 1 gives digits the advance of "0", mode 2 gives it to everything but digits, and mode 3
    // to all characters.
    const bool fixed =
        zeroGlyph != nullptr && (fixedAdvanceMode == 3 || (fixedAdvanceMode == 1 && IsDigit(c)) ||
                                 (fixedAdvanceMode == 2 && !IsDigit(c)));
    const float spacingUnits = letterSpacing * data.kLetterSpacingScale;
    if (drawing) {
      float x = penX + static_cast<float>(glyph->xOffset) * scaleX;
      float w = static_cast<float>(glyph->width) * scaleX;
      float y = penY;
      float h = sizeNow;
      if (fixed) {
        // Shifts the glyph by a share of the room left in its cell: a cell of 20 and a glyph of 12
        // leave 8 to share out.
        x += ((spacingUnits + static_cast<float>(zeroGlyph->advance)) * scaleX - w) *
             data.kBlockCentring;
      }
      if (extended != 0) {
        y = penY + use->extYOffset * sizeNow;
        h = use->extScale * sizeNow;
        w = use->extScale * w;
      }
      const float tw = static_cast<float>(use->textureWidth);
      const float th = static_cast<float>(use->textureHeight);
      // Coordinates are scaled to end one texel short of the edge: in a texture 256 wide, 1.0
      // becomes 255 / 256.
      const float left = glyph->texLeft * (tw - 1.0f) / tw;
      const float right = glyph->texRight * (tw - 1.0f) / tw;
      const float top = glyph->texTop * (th - 1.0f) / th;
      const float bottom = glyph->texBottom * (th - 1.0f) / th;
      if (GlyphPlacement* p = place()) {
        p->texture = kUIFontTexture;
        p->fromExtendedFace = extended;
        p->x = x;
        p->y = y;
        p->width = w;
        p->height = h;
        p->texU = left;
        p->texV = top;
        p->texW = right - left;
        p->texH = bottom - top;
        p->colours = currentColours;
        // `read` is already past the character, so one is taken off to get its index in the text,
        // which RecordLines needs.
        p->source = static_cast<uint32_t>(read - 1 - text);
        p->line = lineCount;
      }
    }
    float units;
    if (extended != 0) {
      // The extended face comes before the fixed modes and takes no letter spacing: an advance of
      // 30 at scale 0.5 gives (30 + 2) * 0.5 = 16 units.
      units = (static_cast<float>(glyph->advance) + 2.0f) * use->extScale;
    } else if (fixed) {
      units = spacingUnits + static_cast<float>(zeroGlyph->advance);
    } else {
      units =
          spacingUnits + static_cast<float>(glyph->xOffset) + static_cast<float>(glyph->advance);
    }
    penX += units * scaleX;
    if (tightSpacing != 0) {
      penX -=
          static_cast<float>(use->trackingAdjust) * sizeNow / static_cast<float>(use->nominalSize);
    }
    // Tested with the pen already past the glyph. It is the only wrap test for kDrawGlyphWrap.
    if (mode != LayoutMode::kMeasure && wrapWidth != 0.0f && isBreak(*read)) {
      const FontFace* keep = currentFace;
      if (FitText(read, penX, baseX + wrapWidth)) {
        if (*read == u' ') ++read;
        newLine();
      }
      currentFace = keep;
    }
    // A fixed advance takes no kerning, so that its cells stay equally wide.
    if (!fixed) penX += use->Kerning(c, d) * scaleX;
    if (budget > 0) --budget;
  }
  if (drawing) {
    // The effect must run first, because the recorded lines and the quads both take the boxes it
    // has changed.
    if (textEffect != nullptr) textEffect->Apply(placementFirst, placementCount);
    if (recordLines) RecordLines(text);
    UIQuad quad{};
    UIDrawList& list = DrawList();
    for (GlyphPlacement* p = placementFirst; p != nullptr; p = p->next) {
      // Hidden glyphs are still recorded above, and icons are still drawn.
      if (hideFontGlyphs && p->texture == kUIFontTexture) continue;
      quad.renderState = p->texture == kUIFontTexture ? fontRenderState : UIDefaultRenderState();
      quad.texture0 = p->texture;
      quad.SetRect({p->x, p->y, 0.0f}, transform, p->width, p->height, p->texU, p->texV, p->texW,
                   p->texH);
      quad.SetColours(p->colours);
      list.Add(quad);
    }
  }
  // Adds the start offset back: from -2 to 38 with baseX 0 and an offset of 2, the width is 38 + 2
  // - 0 = 40.
  return penX + start - baseX;
}

// Gathers the drawn glyphs into one text and one bounding box for each line and appends them to
// drawnLines. Icons are left out. The boxes come from the transformed corners, so they are in the
// space of the quads and cover turned text as well.
void TextRenderer::RecordLines(const char16_t* text) {
  // The placements run from the last laid out to the first; a line ends where the layout started
  // a new one. A glyph drawn fully transparent shows nothing.
  bool open = false;
  uint32_t lineNumber = 0;
  uint32_t first = 0, last = 0;
  DrawnTextLine line;
  const auto close = [&] {
    if (!open) return;
    // Taken straight from the source between the first and last visible glyph, so spaces and codes
    // between them are part of it.
    line.text.assign(text + first, text + last + 1);
    line.popup = drawingPopup;
    drawnLines.push_back(line);
    open = false;
  };
  for (GlyphPlacement* p = placementLast; p != nullptr; p = p->prev) {
    if (p->texture != kUIFontTexture || (p->colours[0] >> 24) == 0) continue;
    UIQuad quad{};
    quad.SetRect({p->x, p->y, 0.0f}, transform, p->width, p->height, 0.0f, 0.0f, 0.0f, 0.0f);
    float x0 = quad.vertices[0].x, x1 = x0, y0 = quad.vertices[0].y, y1 = y0;
    for (const auto& v : quad.vertices) {
      x0 = std::min(x0, v.x), x1 = std::max(x1, v.x), y0 = std::min(y0, v.y),
      y1 = std::max(y1, v.y);
    }
    if (open && p->line != lineNumber) close();
    if (!open) {
      open = true;
      lineNumber = p->line;
      first = p->source;
      line = DrawnTextLine{{}, x0, y0, x1, y1, false};
    }
    last = std::max(last, p->source);
    first = std::min(first, p->source);
    line.x0 = std::min(line.x0, x0), line.x1 = std::max(line.x1, x1);
    line.y0 = std::min(line.y0, y0), line.y1 = std::max(line.y1, y1);
  }
  close();
}

float TextRenderer::MeasureText(const char16_t* text, int32_t face, float size, float spacing) {
  const FontFace* f = Face(face);
  if (f == nullptr) return 0.0f;
  return LayoutText(text, *f, LayoutMode::kMeasure, size, 0.0f, spacing);
}

float TextRenderer::MeasureTextById(TextRef ref, int32_t face, float size, float spacing) {
  return MeasureText(Resolve(ref), face, size, spacing);
}

float TextRenderer::CountLinesById(TextRef ref, int32_t face, float size, float wrapWidth,
                                   float spacing) {
  const FontFace* f = Face(face);
  // LayoutText only adds to the counter, so it starts from 0 here.
  lineCount = 0;
  if (f != nullptr) LayoutText(Resolve(ref), *f, LayoutMode::kCountLines, size, wrapWidth, spacing);
  // The counter holds breaks, so two breaks make 3 lines; an empty text or a missing face gives 1.
  return static_cast<float>(lineCount + 1);
}

// Measures the text as one line and picks the way to draw it. Text that fits, or has a box width
// of 0, is drawn in one go; wider text with justify 0 wraps inside LayoutText; wider text with
// another justify goes to DrawTextBlock, since every line then needs its own start. A missing face
// draws nothing but still resets the text state.
void TextRenderer::DrawElementText(const std::array<uint32_t, 4>& colours, TextRef ref,
                                   int32_t justify, int32_t faceIndex, float size, float boxWidth,
                                   float spacing, const UIRenderState& renderState) {
  const char16_t* text = Resolve(ref);
  const FontFace* face = Face(faceIndex);
  if (text != nullptr && face != nullptr) {
    baseX = baseY = 0.0f;
    fontRenderState = renderState;
    elementColours = currentColours = colours;
    const float width = LayoutText(text, *face, LayoutMode::kMeasure, size, 0.0f, spacing);
    const bool fits = !(width > boxWidth) || boxWidth == 0.0f;
    RecordElementPosition(width, size, justify);
    if (justify != 0 && !fits) {
      DrawTextBlock(text, faceIndex, justify, size, boxWidth, spacing);
    } else {
      elementColours = currentColours = colours;
      baseX = baseY = 0.0f;
      if (justify == 1) baseX = md::Data().kElementCentring * width;
      // Right-aligned text ends at the element's origin: a width of 40 starts at -40.
      if (justify == 2) baseX = -width;
      LayoutText(text, *face, fits ? LayoutMode::kDrawGlyphWrap : LayoutMode::kDraw, size, boxWidth,
                 spacing);
    }
  }
  ResetTextState();
}

// Collects one line at a time in a buffer, measures it and lays it out on its own, because baseX
// depends on the width of the finished line. DrawElementText sets baseX, baseY and the colours
// first.
void TextRenderer::DrawTextBlock(const char16_t* text, int32_t faceIndex, int32_t justify,
                                 float size, float boxWidth, float spacing) {
  const FontFace* face = Face(faceIndex);
  if (text == nullptr || face == nullptr || *text == 0) {
    baseX = 0.0f;
    return;
  }
  constexpr size_t kLineUnits = 255;
  char16_t line[kLineUnits + 1] = {};
  size_t n = 0;
  auto placeLine = [&](float w) {
    line[n] = 0;
    if (justify == 1) baseX = -(w * md::Data().kBlockCentring);
    if (justify == 2) baseX = -w;
    // Wrapping is off here as the line is already cut to width. The colours are not reset between
    // lines, so a colour code goes on into the next one.
    LayoutText(line, *face, LayoutMode::kDrawGlyphWrap, size, 0.0f, spacing);
    // LayoutText has just turned the default-spacing marker into a real value in lineSpacing, so
    // the member is used and not the parameter.
    baseY += lineSpacing * size;
    ++lineCount;
    n = 0;
  };
  auto measureLine = [&] {
    line[n] = 0;
    return LayoutText(line, *face, LayoutMode::kMeasure, size, 0.0f, spacing);
  };
  const char16_t* p = text;
  while (*p != 0 && n < kLineUnits) {
    if (p[1] == 0) {
      line[n++] = *p;
      placeLine(measureLine());
      break;
    }
    if (boxWidth != 0.0f && (*p == u' ' || *p > 0x3000)) {
      const float w = measureLine();
      // The line's own width stands for the pen, so the limit is the bare box width.
      if (FitText(p, w, boxWidth)) {
        placeLine(w);
        ++p;
        continue;
      }
    }
    if (*p == kTilde) {
      // The construct is copied whole; one cut by the end of the text ends the copy there.
      const bool command = p[1] == kTilde;
      line[n++] = *p++;
      if (command && n < kLineUnits) line[n++] = *p++;
      while (*p != 0 && *p != kTilde && n < kLineUnits) line[n++] = *p++;
      if (*p == kTilde && n < kLineUnits) line[n++] = *p++;
      // A command closes with two units; the second is copied too, since LayoutText consumes one
      // unit after the first closing "~".
      if (command && *p != 0 && n < kLineUnits) line[n++] = *p++;
      if (*p == 0) {
        placeLine(measureLine());
        break;
      }
      continue;
    }
    line[n++] = *p++;
  }
  baseX = 0.0f;
}

TextRenderer& Text() {
  static TextRenderer* renderer = new TextRenderer();  // large: kept off the static image
  return *renderer;
}

}  // namespace game
