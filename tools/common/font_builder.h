// tools/common/font_builder.h: the UI font file and its atlas, rasterised with FreeType from
// outline fonts. Every glyph gets a cell of the face's nominal size in height, with the glyph on
// its baseline, because the game draws every glyph quad at the full text height; the pixel size
// is the one at which ascender minus descender is that height. The atlas is white with the
// coverage in alpha. The file is big-endian throughout: a header word, the face count, then
// per face its 292-byte record, its 28-byte glyphs, the pair count and the 6-byte pairs.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tools {

struct FontFaceSource {
  std::string name;  // stored in the file, at most 127 bytes
  std::string path;  // the outline font
  int32_t nominalSize = 0;
  bool kerning = true;
};

struct BuiltGlyph {
  uint16_t code = 0;
  float texLeft = 0.0f, texTop = 0.0f, texRight = 0.0f, texBottom = 0.0f;
  int16_t xOffset = 0, width = 0, advance = 0;
};

struct BuiltFace {
  FontFaceSource source;
  std::vector<BuiltGlyph> glyphs;
  struct Pair {
    uint16_t first = 0, second = 0;
    int8_t amount = 0;
  };
  std::vector<Pair> pairs;
};

struct BuiltFont {
  uint32_t atlasWidth = 0;
  uint32_t atlasHeight = 0;
  std::vector<uint8_t> atlas;  // RGBA8, rows top first
  std::vector<BuiltFace> faces;
  std::vector<uint8_t> file;  // the font file's bytes
};

// The units the game's texts use: printable ASCII, Latin-1's letters and signs, typographic
// quotes, dashes, the ellipsis and the euro sign.
inline std::vector<char32_t> UIFontCodes() {
  std::vector<char32_t> codes;
  for (char32_t c = 0x20; c <= 0x7E; ++c) codes.push_back(c);
  for (char32_t c = 0xA0; c <= 0xFF; ++c) codes.push_back(c);
  for (char32_t c : {0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x2026, 0x20AC}) {
    codes.push_back(c);
  }
  return codes;
}

// The 26.6 character size at which a face's ascender minus descender is `nominal` pixels.
inline FT_F26Dot6 CellCharSize(FT_Face face, int32_t nominal) {
  const double span = static_cast<double>(face->ascender - face->descender);
  return static_cast<FT_F26Dot6>(std::lround(nominal * 64.0 * face->units_per_EM / span));
}

// Opens `source` at its cell size; false with the reason in `error`.
inline bool OpenCellFace(FT_Library library, const FontFaceSource& source, FT_Face* face,
                         std::string* error) {
  if (FT_New_Face(library, source.path.c_str(), 0, face) != 0) {
    *error = "cannot open the font " + source.path;
    return false;
  }
  if (FT_Set_Char_Size(*face, 0, CellCharSize(*face, source.nominalSize), 72, 72) != 0) {
    *error = "cannot size the font " + source.path;
    FT_Done_Face(*face);
    return false;
  }
  return true;
}

namespace font_detail {

inline void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}
inline void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  PutU16(out, static_cast<uint16_t>(v >> 16));
  PutU16(out, static_cast<uint16_t>(v));
}
inline void PutF32(std::vector<uint8_t>& out, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  PutU32(out, v);
}
inline void PutName(std::vector<uint8_t>& out, const std::string& name) {
  char field[128] = {};
  std::memcpy(field, name.data(), std::min<size_t>(name.size(), 127));
  out.insert(out.end(), field, field + 128);
}

}  // namespace font_detail

inline std::vector<uint8_t> EncodeFontFile(const BuiltFont& font) {
  using namespace font_detail;
  std::vector<uint8_t> out;
  PutU32(out, 0);
  PutU32(out, static_cast<uint32_t>(font.faces.size()));
  for (const BuiltFace& face : font.faces) {
    PutName(out, face.source.name);
    PutU32(out, 0);
    PutName(out, face.source.name);
    PutU32(out, font.atlasWidth);
    PutU32(out, font.atlasHeight);
    PutU32(out, static_cast<uint32_t>(face.glyphs.size()));
    PutU32(out, static_cast<uint32_t>(face.source.nominalSize));
    PutU32(out, 0);  // start offset
    PutU32(out, 1);  // tracking adjust
    PutF32(out, 0.0f);
    PutF32(out, 1.0f);
    for (const BuiltGlyph& g : face.glyphs) {
      PutU16(out, g.code);
      PutU16(out, 0);
      PutF32(out, g.texLeft);
      PutF32(out, g.texTop);
      PutF32(out, g.texRight);
      PutF32(out, g.texBottom);
      PutU16(out, static_cast<uint16_t>(g.xOffset));
      PutU16(out, static_cast<uint16_t>(g.width));
      PutU16(out, static_cast<uint16_t>(g.advance));
      PutU16(out, 0);
    }
    PutU32(out, static_cast<uint32_t>(face.pairs.size()));
    for (const BuiltFace::Pair& p : face.pairs) {
      PutU16(out, p.first);
      PutU16(out, p.second);
      out.push_back(static_cast<uint8_t>(p.amount));
      out.push_back(0);
    }
  }
  return out;
}

// Rasterises every face's `codes` into one atlas of width x height (codes a face lacks are
// skipped; the first code, a space, always exists). False with the reason in `error` when a
// font cannot be opened or the atlas is too small.
inline bool BuildFont(const std::vector<FontFaceSource>& sources,
                      const std::vector<char32_t>& codes, uint32_t width, uint32_t height,
                      BuiltFont& font, std::string* error) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) {
    *error = "FreeType does not start";
    return false;
  }
  font = BuiltFont{};
  font.atlasWidth = width;
  font.atlasHeight = height;
  font.atlas.assign(static_cast<size_t>(width) * height * 4, 0);
  for (size_t i = 0; i < font.atlas.size(); i += 4) {
    font.atlas[i] = font.atlas[i + 1] = font.atlas[i + 2] = 255;
  }
  uint32_t x = 1, y = 1;
  bool ok = true;
  for (const FontFaceSource& source : sources) {
    FT_Face face = nullptr;
    if (!OpenCellFace(library, source, &face, error)) {
      ok = false;
      break;
    }
    BuiltFace built;
    built.source = source;
    const int32_t cell = source.nominalSize;
    const long baseline = std::lround(face->size->metrics.ascender / 64.0);
    std::vector<FT_UInt> indices;
    std::vector<uint16_t> kept;
    for (const char32_t code : codes) {
      const FT_UInt index = FT_Get_Char_Index(face, code);
      if (index == 0 && code != 0x20) continue;
      if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0 ||
          FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
        continue;
      }
      const FT_GlyphSlot slot = face->glyph;
      const FT_Bitmap& bitmap = slot->bitmap;
      const uint32_t w = bitmap.width;
      if (x + w + 1 > width) {
        x = 1;
        y += static_cast<uint32_t>(cell) + 1;
      }
      if (y + static_cast<uint32_t>(cell) + 1 > height) {
        *error = "the font atlas is too small";
        ok = false;
        break;
      }
      // The glyph's rows, placed on the cell's baseline; ink outside the cell is cut.
      const long top = baseline - slot->bitmap_top;
      for (uint32_t row = 0; row < bitmap.rows; ++row) {
        const long cy = top + static_cast<long>(row);
        if (cy < 0 || cy >= cell) continue;
        for (uint32_t col = 0; col < w; ++col) {
          const uint8_t coverage = bitmap.buffer[static_cast<long>(row) * bitmap.pitch + col];
          const size_t at =
              ((static_cast<size_t>(y) + static_cast<size_t>(cy)) * width + x + col) * 4;
          font.atlas[at + 3] = coverage;
        }
      }
      BuiltGlyph g;
      g.code = static_cast<uint16_t>(code);
      g.texLeft = static_cast<float>(x) / static_cast<float>(width);
      g.texTop = static_cast<float>(y) / static_cast<float>(height);
      g.texRight = static_cast<float>(x + w) / static_cast<float>(width);
      g.texBottom =
          static_cast<float>(y + static_cast<uint32_t>(cell)) / static_cast<float>(height);
      g.xOffset = static_cast<int16_t>(slot->bitmap_left);
      g.width = static_cast<int16_t>(w);
      g.advance = static_cast<int16_t>(std::lround(slot->advance.x / 64.0) - slot->bitmap_left);
      built.glyphs.push_back(g);
      indices.push_back(index);
      kept.push_back(g.code);
      x += w + 1;
    }
    if (ok && source.kerning && FT_HAS_KERNING(face)) {
      for (size_t a = 0; a < indices.size(); ++a) {
        for (size_t b = 0; b < indices.size(); ++b) {
          FT_Vector k{};
          if (FT_Get_Kerning(face, indices[a], indices[b], FT_KERNING_DEFAULT, &k) != 0) continue;
          const long amount = std::clamp<long>(std::lround(k.x / 64.0), -128, 127);
          if (amount != 0) {
            built.pairs.push_back({kept[a], kept[b], static_cast<int8_t>(amount)});
          }
        }
      }
    }
    FT_Done_Face(face);
    if (!ok) break;
    font.faces.push_back(std::move(built));
    // Each face starts on a row of its own.
    x = 1;
    y += static_cast<uint32_t>(cell) + 1;
  }
  FT_Done_FreeType(library);
  if (ok) font.file = EncodeFontFile(font);
  return ok;
}

// The UI's four faces from the DejaVu fonts: sans 32, sans bold 32, sans mono 24 without
// kerning, serif 28; `folder` holds the TrueType files.
inline std::vector<FontFaceSource> UIFontSources(const std::string& folder) {
  return {
      {"DejaVu Sans", folder + "/DejaVuSans.ttf", 32, true},
      {"DejaVu Sans Bold", folder + "/DejaVuSans-Bold.ttf", 32, true},
      {"DejaVu Sans Mono", folder + "/DejaVuSansMono.ttf", 24, false},
      {"DejaVu Serif", folder + "/DejaVuSerif.ttf", 28, true},
  };
}

inline constexpr const char* kDejaVuFolder = "/usr/share/fonts/truetype/dejavu";

}  // namespace tools
