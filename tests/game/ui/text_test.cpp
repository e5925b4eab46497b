/*
 * Checks the text side of the UI with string files, fonts and script records built in memory. It
 * covers parsing numbered texts, formatting into pool slots, laying out marked-up text and
 * applying glyph effects. A formatted text becomes a negative reference, layout turns a text into
 * a width, a line count or quads in the draw list, and the tests read those results back. The
 * renderer from Text() and the list from DrawList() are shared, so a test that changes a mode,
 * colour, effect or icon either puts it back or relies on a fixture's SetUp. Module data has to be
 * loaded before the code under test runs. Expected coordinates are worked out by hand from the
 * metrics in TinyFont.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <lua.hpp>
#include <string>
#include <vector>

#include "game/foundation/script_record_table.h"
#include "game/module_data.h"
#include "game/ui/string_table.h"
#include "game/ui/text_effect.h"
#include "game/ui/text_renderer.h"
#include "game/ui/ui_draw_list.h"
#include "game/ui/wide_text.h"
#include "tests/game/foundation/disc_error_expect.h"
#include "tests/game/foundation/memory_game_files.h"
#include "tests/game/ui/ui_test_support.h"
#include "tests/support/log_capture.h"

namespace game {
namespace {

using testing::Utf16File;

// Pairs a string table with a Lua state. The texts stay in table_, while the key-to-id mapping
// goes to a Lua table; the id found there is the index that Get takes.
class StringTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    md::LoadSynthetic();
    // This table stays on top of the stack for the whole test. Id addresses it as index -1, so any
    // other value left pushed would make the lookups read the wrong thing.
    lua_newtable(lua_.get());
  }
  void TearDown() override { table_.Clear(); }
  std::u16string Text(int32_t id) const { return std::u16string(table_.Get(id)); }
  // A key without a number gives -1, which cannot be confused with a real id because ids start at
  // 0. The pop removes the looked-up value and brings the key table back to the top.
  int32_t Id(const std::string& key) {
    lua_getfield(lua_.get(), -1, key.c_str());
    const int32_t id =
        lua_isnumber(lua_.get(), -1) ? static_cast<int32_t>(lua_tointeger(lua_.get(), -1)) : -1;
    lua_pop(lua_.get(), 1);
    return id;
  }

  testing::LuaState lua_;
  StringTable table_;
};

TEST_F(StringTableTest, LinesAndTheirIds) {
  struct Case {
    const char* what;
    std::u16string file;
    std::vector<std::u16string> texts;
  };
  const Case cases[] = {
      {"two lines", u"A = x\r\nB=y\r\n", {u"x", u"y"}},
      {"a word after the key", u"KEY other = value\r\n", {u"value"}},
      {"an equals sign in the value", u"K = a=b\r\n", {u"a=b"}},
      {"every space after the equals sign is skipped",
       u"A =   x  y\r\nB   =    z\r\n",
       {u"x  y", u"z"}},
      {"an empty line ends the table", u"A = 1\r\n\r\nB = 2\r\n", {u"1"}},
      {"a last line without CR LF is dropped", u"A = 1\r\nB = 2", {u"1"}},
      {"a value ending the file at its CR is kept", u"A = 1\r\nB = 2\r", {u"1", u"2"}},
      {"LF-only lines keep every unit", u"A = 1\nB = 2\nC = 3\n", {u"1", u"2", u"3"}},
      {"accented text",
       u"FR = \u00e9t\u00e9 \u00e0 No\u00ebl\r\n",
       {u"\u00e9t\u00e9 \u00e0 No\u00ebl"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clearing first makes the first line of the case id 0, whatever the previous case held.
    table_.Clear();
    table_.Parse(lua_.get(), Utf16File(c.file));
    ASSERT_EQ(table_.count(), c.texts.size());
    for (size_t i = 0; i < c.texts.size(); ++i)
      EXPECT_EQ(Text(static_cast<int32_t>(i)), c.texts[i]);
  }
  // The Lua table itself is not emptied between the cases, so KEY still carries id 0 from the case
  // with a word after the key. Reading 2 below shows that a later parse overwrites an existing
  // key.
  table_.Clear();
  table_.Parse(lua_.get(), Utf16File(u"A = x\r\nB=y\r\nKEY other = v\r\n"));
  EXPECT_EQ(Id("A"), 0);
  EXPECT_EQ(Id("B"), 1);
  EXPECT_EQ(Id("KEY"), 2);
}

// A language file that gives the menus nothing, or less than it holds, is named with what is
// wrong with it; one that cannot be read at all is named before the disc-error screen.
TEST_F(StringTableTest, LanguageFilesTheTableCannotUseAreNamed) {
  std::string path = md::Data().kStringTablePath;
  // Builds the same path that Load asks for by putting the language name in place of the two
  // characters "%s". The template must contain them: find would otherwise return npos and replace
  // would throw.
  path.replace(path.find("%s"), 2, GetLanguageName());
  std::vector<uint8_t> odd = Utf16File(u"A = x\r\nB = y\r\n");
  // One byte after two complete lines makes the size odd. Both lines still have to be read, so the
  // warning for this case reports 2 texts.
  odd.push_back(0x41);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    uint32_t texts;
    std::string warning;  // empty: none
  };
  const Case cases[] = {
      {"a good file", Utf16File(u"A = x\r\n"), 1, ""},
      {"empty", {}, 0, "is empty; 0 texts were read from it, so the menus show no text"},
      {"random bytes", {0x13, 0x37, 0xC0, 0x01, 0x5A}, 0, "has no UTF-16 byte-order mark"},
      {"an odd size", odd, 2, "has an odd number of bytes (its text is cut); 2 texts were read"},
      {"a mark and nothing else", {0xFF, 0xFE}, 0, "holds no line the table can read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own set of files and its own log capture, so neither a file nor a warning
    // carries over. The table is not cleared here: the empty file must bring the count from 1 back
    // to 0 through Load itself.
    testing::MemoryGameFiles files;
    files.Add(path, c.bytes);
    fwk::test::CategoryCapture log("game", spdlog::level::warn);
    table_.Load(lua_.get());
    EXPECT_EQ(table_.count(), c.texts);
    const std::vector<std::string> lines = log.Texts();
    if (c.warning.empty()) {
      EXPECT_TRUE(lines.empty()) << ::testing::PrintToString(lines);
      continue;
    }
    ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
    // The space after the path proves that the message names the full path and not merely a longer
    // one that begins with it.
    EXPECT_NE(lines[0].find("Language file " + path + " "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(c.warning), std::string::npos) << lines[0];
  }
  testing::MemoryGameFiles none;
  EXPECT_DISC_ERROR(table_.Load(lua_.get()),
                    "Language file " + testing::RegexEscape(path) + " cannot be read");
  // Here the file exists but its read comes up short by 2, which must end on the disc-error screen
  // just as a file that is absent does. The expected text is a regular expression, hence the
  // escaping of the path.
  none.Add(path, Utf16File(u"A = x\r\n"), {.shortReadBy = 2});
  EXPECT_DISC_ERROR(table_.Load(lua_.get()), testing::RegexEscape(path));
}

TEST_F(StringTableTest, BoundsOfKeysValuesAndIds) {
  const std::u16string longKey(250, u'k');
  const std::u16string longValue(1200, u'v');
  table_.Parse(lua_.get(), Utf16File(longKey + u" = a\r\nV = " + longValue + u"\r\nW = after\r\n"));
  // The key of 250 units is found under its first 200, so keys are cut to that length and not
  // rejected.
  EXPECT_EQ(Id(std::string(200, 'k')), 0);
  EXPECT_EQ(Text(1), std::u16string(kStringValueUnits, u'v'));
  EXPECT_EQ(Text(2), u"after") << "the rest of a long value is skipped, not the next line";

  table_.Clear();
  EXPECT_EQ(table_.count(), 0u);
  EXPECT_EQ(Text(0), u"") << "Get after Clear gives the fallback";

  std::u16string many;
  // Writes K0 to K1000, one line more than the table holds. K999 takes the last id, K1000 gets
  // none, and the two Get calls below probe just outside the valid range 0 to 999.
  for (int i = 0; i < 1001; ++i) many += u"K" + WidenUtf8(std::to_string(i)) + u" = t\r\n";
  table_.Parse(lua_.get(), Utf16File(many));
  EXPECT_EQ(table_.count(), kStringTableSize);
  EXPECT_EQ(Id("K999"), 999);
  EXPECT_EQ(Id("K1000"), -1);
  EXPECT_EQ(Text(-1), u"");
  EXPECT_EQ(Text(1000), u"");
}

TEST_F(StringTableTest, NonAsciiKeysBecomeUtf8) {
  table_.Parse(lua_.get(), Utf16File(u"CL\u00c9 = v\r\n"));
  // Lua keys are byte strings, so U+00C9 has to be looked up by its two UTF-8 bytes, C3 89.
  EXPECT_EQ(Id("CL\xc3\x89"), 0);
}

// Works on the shared renderer and empties its pool first, so that the first reference handed out
// in a test is -1.
class TextPoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    md::LoadSynthetic();
    text_.ResetPool();
  }
  TextRenderer& text_ = Text();
};

TEST_F(TextPoolTest, SlotsReferencesAndTheFullPool) {
  EXPECT_EQ(text_.FormatToPool(u"%d apples", {int64_t{3}}), -1);
  EXPECT_EQ(std::u16string(text_.Resolve(-1)), u"3 apples");
  // A reference is -(slot + 1). Slot 0 is taken above and this loop fills slots 1 to
  // kTextPoolSlots - 2, which leaves exactly one; "last" takes slot 1023 and therefore gets -1024.
  for (uint32_t i = 1; i < kTextPoolSlots - 1; ++i) text_.FormatToPool(u"x", {});
  EXPECT_EQ(text_.FormatToPool(u"last", {}), -1024);
  const TextRef full = text_.FormatToPool(u"overflow", {});
  EXPECT_EQ(std::u16string(text_.Resolve(full)), u"") << "a full pool answers with an empty text";
  EXPECT_EQ(std::u16string(text_.Resolve(-1)), u"3 apples") << "slot 0 keeps its text";
  EXPECT_EQ(text_.poolOverflows, 1u);
  // Frees the slots again, because the pool belongs to the shared renderer and would stay full for
  // whoever uses it next.
  text_.ResetPool();
}

// A slot keeps at most 511 units: a text of 511 comes back whole and one of 512 loses its last
// unit.
TEST_F(TextPoolTest, LongTextsAreCut) {
  const std::u16string fits(511, u'a');
  const std::u16string over(512, u'b');
  EXPECT_EQ(WideLength(text_.Resolve(text_.FormatToPool(u"%ls", {std::u16string_view(fits)}))),
            511u);
  EXPECT_EQ(WideLength(text_.Resolve(text_.FormatToPool(u"%ls", {std::u16string_view(over)}))),
            511u);
  EXPECT_EQ(std::u16string(text_.Resolve(text_.FormatToPool(
                u"%s|%ls|%x",
                {std::string_view("\xc3\xa9\xff"), std::u16string_view(u"w"), int64_t{255}}))),
            u"\u00e9\u00ff|w|ff")
      << "narrow text is UTF-8, undecodable bytes Latin-1";
}

// Font files in the file's big-endian layout.
class FontWriter {
 public:
  // The face count is written as given and is not tied to the number of Face calls, which lets a
  // test claim 0, -3 or 13 faces.
  explicit FontWriter(int32_t faces) {
    U32(0x464E5431u);
    U32(static_cast<uint32_t>(faces));
  }
  struct Glyph {
    uint16_t code;
    int16_t xOffset, width, advance;
  };
  // Appends one face: 292 bytes of header, 28 per glyph, a 4-byte pair count and 6 per kerning
  // pair. A nonzero claimedGlyphs replaces the true glyph count in the header, and the face then
  // ends after its glyphs.
  void Face(std::vector<Glyph> glyphs, std::vector<KerningPair> pairs, int32_t nominal = 10,
            int32_t textureSize = 64, uint32_t claimedGlyphs = 0, const char* name = "Face") {
    std::string n(128, '\0');
    // Copies the name without its terminator into a field of 128 zero bytes; the name must be
    // shorter than the field for a zero to remain behind it.
    std::copy(name, name + std::strlen(name), n.begin());
    Bytes(n);
    U32(7);
    Bytes(std::string(128, 'x'));
    for (uint32_t w : {static_cast<uint32_t>(textureSize), static_cast<uint32_t>(textureSize),
                       claimedGlyphs != 0 ? claimedGlyphs : static_cast<uint32_t>(glyphs.size()),
                       static_cast<uint32_t>(nominal), 0u, 1u, 0u, 0x3F800000u}) {
      U32(w);
    }
    for (const Glyph& g : glyphs) {
      U16(g.code);
      U16(0);
      for (int i = 0; i < 4; ++i) U32(0x3F000000u);  // 0.5
      U16(static_cast<uint16_t>(g.xOffset));
      U16(static_cast<uint16_t>(g.width));
      U16(static_cast<uint16_t>(g.advance));
      U16(0);
    }
    if (claimedGlyphs != 0) return;
    U32(static_cast<uint32_t>(pairs.size()));
    for (const KerningPair& p : pairs) {
      U16(p.first);
      U16(p.second);
      // The cast keeps the two's complement byte, so -2 is written as FE and -128 as 80. The
      // reader has to sign-extend it.
      bytes_.push_back(static_cast<uint8_t>(p.amount));
      bytes_.push_back(0);
    }
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  void U32(uint32_t v) {
    // Writes the highest byte first, so 10 becomes 00 00 00 0A whatever the byte order of the
    // host.
    for (int s = 24; s >= 0; s -= 8) bytes_.push_back(static_cast<uint8_t>(v >> s));
  }
  void U16(uint16_t v) {
    bytes_.push_back(static_cast<uint8_t>(v >> 8));
    bytes_.push_back(static_cast<uint8_t>(v));
  }
  void Bytes(const std::string& s) { bytes_.insert(bytes_.end(), s.begin(), s.end()); }
  std::vector<uint8_t> bytes_;
};

// A tiny face: nominal size 10, every glyph 6 wide with advance 8, "0" 4 wide, kerning A-V -2.
std::vector<uint8_t> TinyFont() {
  FontWriter w(1);
  // "?" comes first because the first record of a face stands in for missing glyphs. Lowercase
  // letters, line feeds and CJK units therefore measure 8 in these tests.
  std::vector<FontWriter::Glyph> glyphs = {{u'?', 0, 6, 8}, {u'0', 0, 4, 10}};
  // A letter moves the pen by xOffset 1 + advance 7 = 8 at size 10, and its quad starts 1 right of
  // the pen. That is the "+ 1.0f" in the expected x positions below.
  for (char16_t c = u'A'; c <= u'Z'; ++c) glyphs.push_back({c, 1, 6, 7});
  for (char16_t c = u'1'; c <= u'9'; ++c) glyphs.push_back({c, 0, 3, 5});
  // The amounts 127 and -128 are the two ends of a signed byte; the A-V pair is the one used for
  // widths.
  w.Face(glyphs, {{u'A', u'V', -2, 0}, {u'T', u'O', 127, 0}, {u'L', u'T', -128, 0}});
  return w.bytes();
}

class LayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    md::LoadSynthetic();
    // Asserted because the tests index faces[0] straight away. The statements after it bring
    // position, transform and colours back to known values, since earlier tests may have moved
    // them.
    ASSERT_TRUE(text_.LoadFontBytes(TinyFont()));
    DrawList().BeginFrame();
    text_.ResetTextState();
    text_.baseX = text_.baseY = 0.0f;
    text_.transform = Matrix::Identity();  // the renderer is shared with other tests
    text_.currentColours.fill(0xFF112233u);
  }
  // Returns the width without wrapping. The copy into a string supplies the terminator that
  // LayoutText needs, which a view does not promise.
  float Measure(std::u16string_view s, float size = 10.0f) {
    const std::u16string t(s);
    return text_.LayoutText(t.c_str(), text_.faces[0], LayoutMode::kMeasure, size, 0.0f, 1.0f);
  }
  // Starts a new frame first, so quads[0] and the count belong to this text alone.
  float Draw(std::u16string_view s, float size = 10.0f, float wrap = 0.0f,
             LayoutMode mode = LayoutMode::kDrawGlyphWrap) {
    DrawList().BeginFrame();
    const std::u16string t(s);
    return text_.LayoutText(t.c_str(), text_.faces[0], mode, size, wrap, 1.0f);
  }
  TextRenderer& text_ = Text();
};

TEST_F(LayoutTest, FontFilesAndTheirFaults) {
  const FontFace& face = text_.faces[0];
  EXPECT_EQ(text_.faceCount, 1u);
  EXPECT_EQ(face.Kerning(u'T', u'O'), 127.0f);
  EXPECT_EQ(face.Kerning(u'L', u'T'), -128.0f);

  TextRenderer other;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool loads;
    uint32_t faces;
  };
  FontWriter none(0);
  FontWriter negative(-3);
  FontWriter thirteen(13);
  for (int i = 0; i < 13; ++i) thirteen.Face({{u'A', 0, 1, 1}}, {});
  FontWriter lying(1);
  // At 28 bytes a glyph this count asks for 7 x 2^32 bytes, which is 0 in 32-bit arithmetic. The
  // load can be refused only if the size check does not wrap.
  lying.Face({{u'A', 0, 1, 1}}, {}, 10, 64, 0x40000000u);
  FontWriter zeroSize(1);
  zeroSize.Face({{u'A', 0, 1, 1}}, {}, 0);
  std::vector<uint8_t> cut = TinyFont();
  // The file ends with 6-byte kerning pairs, so dropping 3 bytes cuts the last pair in half.
  cut.resize(cut.size() - 3);
  const Case cases[] = {
      {"no face", none.bytes(), true, 0},
      {"a negative count", negative.bytes(), true, 0},
      {"13 faces keep 12", thirteen.bytes(), true, 12},
      {"a glyph count the file cannot hold", lying.bytes(), false, 0},
      {"a file cut short", cut, false, 0},
      {"a face of size 0", zeroSize.bytes(), true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TextRenderer r;
    EXPECT_EQ(r.LoadFontBytes(c.bytes), c.loads);
    // The face count is compared only after a successful load; after a failed one the test expects
    // nothing of it.
    if (c.loads) {
      EXPECT_EQ(r.faceCount, c.faces);
    }
  }
  // A later glyph or pair with the same code replaces the earlier one in the lookups; the first
  // record stays the fallback glyph.
  FontWriter duplicates(1);
  duplicates.Face({{u'A', 0, 1, 1}, {u'B', 0, 2, 2}, {u'A', 0, 3, 3}},
                  {{u'A', u'B', -5, 0}, {u'A', u'B', 4, 0}});
  TextRenderer twice;
  ASSERT_TRUE(twice.LoadFontBytes(duplicates.bytes()));
  const FontFace& d = twice.faces[0];
  ASSERT_NE(d.FindGlyph(u'A'), nullptr);
  EXPECT_EQ(d.FindGlyph(u'A')->width, 3);
  EXPECT_EQ(d.glyphs.front().width, 1);
  EXPECT_EQ(d.Kerning(u'A', u'B'), 4.0f);

  TextRenderer zero;
  ASSERT_TRUE(zero.LoadFontBytes(zeroSize.bytes()));
  EXPECT_FALSE(zero.faces[0].Usable()) << "a face that cannot scale has no glyphs";
  EXPECT_EQ(zero.Face(5), nullptr);
}

TEST_F(LayoutTest, WidthsFromTheFileMetrics) {
  // Per letter: (xOffset 1 + advance 7) x size 20 / nominal 10 = 16.
  EXPECT_EQ(Measure(u"AB", 20.0f), 32.0f);
  EXPECT_EQ(Measure(u"AV", 10.0f), 16.0f - 2.0f) << "kerning";
  EXPECT_EQ(Measure(u"A~~/n~~B"), Measure(u"AB")) << "no break while measuring";
  EXPECT_EQ(Measure(u"A~80FF0000~B"), Measure(u"AB"));
  EXPECT_EQ(Measure(u"a"), 8.0f) << "a missing glyph is the face's first";
  EXPECT_EQ(Measure(u"A\nB"), 24.0f) << "a line feed is laid out as a glyph";
  // The tab moves the pen to 100 and B adds 8. Without a number, in the next check, the pen goes
  // back to 0 and the width is just the 8 of B.
  EXPECT_EQ(Measure(u"A~~/t100~~B"), 108.0f);
  EXPECT_EQ(Measure(u"A~~/t~~B"), 8.0f);
  // Constructs cut by the end of the text stop there.
  for (const char16_t* cutText : {u"AB~", u"AB~~/t1", u"AB~80FF"}) {
    EXPECT_EQ(Measure(cutText), 16.0f) << NarrowUtf8(cutText);
  }
  // A CJK unit while the extended face is empty comes from the face in use.
  EXPECT_EQ(Measure(u"A\u4e2d"), 16.0f);
}

TEST_F(LayoutTest, ColourCodesBudgetAndDigits) {
  Draw(u"A~80FF0000~B~rC");
  const UIDrawList& list = DrawList();
  ASSERT_EQ(list.count, 3u);
  // Quads leave the list newest first: C, B, A.
  EXPECT_EQ(list.quads[0].vertices[0].colour, 0xFF112233u);
  EXPECT_EQ(list.quads[1].vertices[0].colour, 0x80FF0000u);
  EXPECT_EQ(list.quads[2].vertices[0].colour, 0xFF112233u);
  text_.currentColours.fill(0xFF112233u);

  text_.charBudget = 3;
  // The budget of 3 is spent on A, B and C. It is set back to -1, no limit, because the renderer
  // outlives the test.
  Draw(u"AB CDE");
  EXPECT_EQ(DrawList().count, 3u) << "spaces do not count against the budget";
  text_.charBudget = -1;

  text_.fixedAdvanceMode = 1;
  EXPECT_EQ(Measure(u"11"), 20.0f) << "digits take the advance of 0";
  Draw(u"1");
  // A "1" is 3 wide in a cell of 10, so it starts at 3.5. Letters keep their own advance in this
  // mode, as the AA check shows.
  EXPECT_EQ(DrawList().quads[0].vertices[0].x, (10.0f - 3.0f) * 0.5f) << "centred in it";
  EXPECT_EQ(Measure(u"AA"), 16.0f);
  text_.fixedAdvanceMode = 0;
}

TEST_F(LayoutTest, SixHundredGlyphsAndBreaks) {
  const std::u16string many(600, u'A');
  EXPECT_EQ(Draw(many), 600 * 8.0f) << "the width counts every glyph";
  // The list keeps 512 of the 600 quads, while the returned width still covers 4800.
  EXPECT_EQ(DrawList().count, 512u);
  text_.lineCount = 0;
  text_.LayoutText(u"A~~/n~~ B", text_.faces[0], LayoutMode::kCountLines, 10.0f, 0.0f, 1.0f);
  // LayoutText adds one to lineCount per break, whereas CountLinesById returns lines: no break
  // gives 1 there, and one break gives 2.
  EXPECT_EQ(text_.lineCount, 1u);
  EXPECT_EQ(text_.CountLinesById(text_.FormatToPool(u"AB", {}), 0, 10.0f, 0.0f, 1.0f), 1.0f);
  Draw(u"AAA AAA AAA", 10.0f, 50.0f, LayoutMode::kDraw);
  EXPECT_GT(DrawList().quads[0].vertices[0].y, 0.0f) << "wrapped below the first line";
}

TEST_F(LayoutTest, FitText) {
  // A space of kSpaceWidth x size, then a word: the fit compares penX + the word with the limit.
  text_.currentFace = &text_.faces[0];
  // FitText takes only the text, the pen and the limit; face, size and line spacing come from the
  // renderer's current state, so they must be set before the call.
  text_.currentSize = 10.0f;
  text_.lineSpacing = 1.0f;
  const float space = md::Data().kSpaceWidth * 10.0f;
  const float word = Measure(u"AAA");
  const float pen = 90.0f;
  const float edge = pen + space + word;
  // True means that the word must wrap. Reaching the limit exactly already counts, so limits of
  // edge - 1 and edge wrap, and edge + 1 does not.
  EXPECT_TRUE(text_.FitText(u" AAA", pen, edge - 1.0f));
  EXPECT_TRUE(text_.FitText(u" AAA", pen, edge));
  EXPECT_FALSE(text_.FitText(u" AAA", pen, edge + 1.0f));
  EXPECT_FALSE(text_.FitText(u"AAA", pen, 0.0f)) << "only at a space or a wide unit";
}

// An inline icon in the word counts one size towards its width, a colour code nothing; a line
// break inside the word measures it from the line's start.
TEST_F(LayoutTest, FitTextCountsAnIconInTheWord) {
  text_.currentFace = &text_.faces[0];
  text_.currentSize = 10.0f;
  text_.lineSpacing = 1.0f;
  const float space = Measure(u" ");
  const float pen = 90.0f;
  struct Case {
    const char16_t* text;
    float width;  // after the space
  } cases[] = {
      {u" A~~{X}~~A", 8.0f + 10.0f + 8.0f},
      {u" ~~{X}~~", 10.0f},
      {u" A~~{X}~~~~{Y}~~A", 8.0f + 10.0f + 10.0f + 8.0f},
      {u" A~80FF0000~A", 16.0f},
      {u" A~~{X}~~A B", 8.0f + 10.0f + 8.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(NarrowUtf8(c.text));
    const float edge = pen + space + c.width;
    // The two limits lie half a unit on either side of the expected edge, which pins the measured
    // width down. In the last case B is not counted, because the word ends at the next space.
    EXPECT_TRUE(text_.FitText(c.text, pen, edge - 0.5f));
    EXPECT_FALSE(text_.FitText(c.text, pen, edge + 0.5f));
  }
  text_.baseX = 5.0f;
  // The break counts 10 like an icon, so the word is 8 + 10 + 8 = 26 wide. It is measured from
  // baseX 5, and the pen at 90 drops out of the sum.
  EXPECT_TRUE(text_.FitText(u" A~~/n~~A", pen, 5.0f + space + 26.0f - 0.5f));
  EXPECT_FALSE(text_.FitText(u" A~~/n~~A", pen, 5.0f + space + 26.0f + 0.5f));
  text_.baseX = 0.0f;
}

// A word that holds an icon wraps when the icon takes it past the wrap width, and stays on the
// line when it does not.
TEST_F(LayoutTest, AWordWithAnIconWrapsByItsWholeWidth) {
  const float space = Measure(u" ");
  const UIDrawList& list = DrawList();
  // Drawing and counting must break at the same place, so both modes run with the same limits;
  // quads are checked only when drawing.
  for (const LayoutMode mode : {LayoutMode::kDraw, LayoutMode::kCountLines}) {
    SCOPED_TRACE(static_cast<int>(mode));
    // "AAA", a space, then A, a 10-wide icon and A: 24 + space + 26.
    text_.lineCount = 0;
    Draw(u"AAA A~~{Q}~~A", 10.0f, 24.0f + space + 26.0f + 1.0f, mode);
    EXPECT_EQ(text_.lineCount, 0u);
    if (mode == LayoutMode::kDraw) {
      // The five quads are the letters. No icon is named {Q}, so it takes its width without adding
      // a quad.
      ASSERT_EQ(list.count, 5u);
      EXPECT_EQ(list.quads[0].vertices[0].y, list.quads[4].vertices[0].y);
      EXPECT_FLOAT_EQ(list.quads[0].vertices[0].x, 24.0f + space + 8.0f + 10.0f + 1.0f);
    }
    // Without the icon the word would fit in 24 + space + 16.
    text_.lineCount = 0;
    Draw(u"AAA A~~{Q}~~A", 10.0f, 24.0f + space + 20.0f, mode);
    EXPECT_EQ(text_.lineCount, 1u);
    if (mode == LayoutMode::kDraw) {
      ASSERT_EQ(list.count, 5u) << "the space at the break is not drawn";
      EXPECT_GT(list.quads[0].vertices[0].y, list.quads[4].vertices[0].y);
      EXPECT_EQ(list.quads[1].vertices[0].x, 1.0f) << "the word starts the new line";
      EXPECT_EQ(list.quads[0].vertices[0].x, 8.0f + 10.0f + 1.0f);
    }
  }
}

TEST_F(LayoutTest, DrawElementTextResetsItsOptionsAndCentres) {
  const TextRef ref = text_.FormatToPool(u"AAAAAAAAAA", {});  // 80 wide
  text_.charBudget = 2;
  SweepTextEffect effect;
  text_.textEffect = &effect;
  DrawList().BeginFrame();
  text_.DrawElementText({0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}, ref, 1, 0, 10.0f,
                        0.0f, 1.0f, UIRenderState{});
  // The budget and the effect serve one call and are then dropped. For the effect this also
  // matters because it points at a local object.
  EXPECT_EQ(text_.charBudget, -1);
  EXPECT_EQ(text_.textEffect, nullptr);
  ASSERT_EQ(DrawList().count, 2u);
  // The budget holds for the measure too: two glyphs, 16 wide, centred about the origin.
  EXPECT_EQ(DrawList().quads[1].vertices[0].x, -8.0f + 1.0f);
}

TEST_F(LayoutTest, TextBlocksCentreEachLineAndStopAtAnOverlongLine) {
  // Position and line count are renderer state that a block advances, so they are zeroed before
  // each one. The justify values used are 0 for left, 1 for centre and 2 for right.
  const auto block = [&](const std::u16string& s, int32_t justify, float box) {
    DrawList().BeginFrame();
    text_.baseX = text_.baseY = 0.0f;
    text_.lineCount = 0;
    text_.DrawTextBlock(s.c_str(), 0, justify, 10.0f, box, 1.0f);
  };
  // Two lines, 32 and 16 wide, each centred on its own width. Each line's quads leave the list
  // newest first, so the first glyphs of the lines are quads 3 and 5.
  block(u"AAAA AA", 1, 40.0f);
  const UIDrawList& list = DrawList();
  // The first word is 32 wide and the second 16, so with the space they exceed the box of 40 and
  // break into two lines. A block counts lines here, not breaks.
  ASSERT_EQ(text_.lineCount, 2u);
  ASSERT_EQ(list.count, 6u) << "the space at the break is not drawn";
  EXPECT_EQ(list.quads[3].vertices[0].x, -16.0f + 1.0f);
  EXPECT_EQ(list.quads[5].vertices[0].x, -8.0f + 1.0f);
  EXPECT_GT(list.quads[5].vertices[0].y, list.quads[3].vertices[0].y);
  EXPECT_EQ(text_.baseX, 0.0f) << "a block ends at the left edge";
  block(u"AAAA AA", 2, 40.0f);
  EXPECT_EQ(list.quads[3].vertices[0].x, -32.0f + 1.0f) << "right-aligned";
  EXPECT_EQ(list.quads[5].vertices[0].x, -16.0f + 1.0f);

  // A word longer than a line buffer ends the block: only the line before it is drawn.
  block(u"AB CD", 0, 100.0f);
  const uint32_t firstLine = list.count;
  block(u"AB CD " + std::u16string(300, u'A') + u" EF", 0, 100.0f);
  EXPECT_EQ(list.count, firstLine);
  EXPECT_EQ(text_.lineCount, 1u);

  EXPECT_EQ(text_.CountLinesById(text_.FormatToPool(u"A~~/n~~B", {}), 0, 10.0f, 0.0f, 1.0f), 2.0f);
}

// Icons come from the start-up script's record table; a name no record carries leaves its gap.
TEST_F(LayoutTest, IconsFromTheRecordTable) {
  testing::LuaState lua;
  const auto& md = md::Data();
  lua.Run(md.kRecordTableName + " = {{" + md.kRecordNameKey + " = '{X}', " + md.kRecordColourKey +
          " = '10 20 30 128', " + md.kRecordValueKey + " = 7, " + md.kRecordFloatKey0 +
          " = 0.25, " + md.kRecordFloatKey1 + " = 0.5, " + md.kRecordFloatKey2 + " = 0.125, " +
          md.kRecordFloatKey3 + " = 0.0625}}");
  std::vector<ScriptRecord> records;
  LoadScriptRecordTable(records, lua.get());
  // Keeps the renderer's icons so that the end of the test can restore them for others.
  const std::vector<TextIcon> before = text_.icons;
  text_.SetIconsFromRecords({});
  EXPECT_EQ(text_.icons.size(), before.size()) << "no records keep the icons";
  text_.SetIconsFromRecords(records);
  ASSERT_EQ(text_.icons.size(), 1u);
  EXPECT_EQ(std::u16string(text_.icons[0].name.data()), u"{X}");

  text_.currentColours.fill(0x80FFFFFFu);
  Draw(u"A~~{X}~~B");
  const UIDrawList& list = DrawList();
  ASSERT_EQ(list.count, 3u);
  // The icon is a size-by-size square after A; B follows one line-spacing x size later.
  const UIQuad& icon = list.quads[1];
  EXPECT_EQ(icon.vertices[0].x, 8.0f);
  EXPECT_EQ(icon.vertices[1].x - icon.vertices[0].x, 10.0f);
  EXPECT_EQ(icon.vertices[0].u0, 0.25f);
  EXPECT_EQ(icon.vertices[0].v0, 0.5f);
  // The record's "10 20 30 128" gives 0A, 14 and 1E for the colour. Its alpha of 128 times the
  // text's 128 over 255 is about 64, or 40 in hex.
  EXPECT_EQ(icon.vertices[0].colour, 0x400A141Eu) << "the icon's alpha scaled by the text's";
  EXPECT_EQ(list.quads[0].vertices[0].x, 8.0f + 10.0f + 1.0f);

  Draw(u"A~~{Q}~~B");
  ASSERT_EQ(list.count, 2u);
  EXPECT_EQ(list.quads[0].vertices[0].x, 8.0f + 10.0f + 1.0f);
  text_.SetIcons(before);
}

TEST_F(LayoutTest, EffectCellZeroIsTheLastGlyph) {
  AltRevealTextEffect effect;
  effect.values.fill(1.0f);
  effect.values[0] = 0.0f;
  text_.textEffect = &effect;
  Draw(u"AB");
  EXPECT_EQ(effect.limit, 2);
  // B was laid out last: it heads the list and takes cell 0, which shrinks it to its midpoint.
  const UIQuad& b = DrawList().quads[0];
  EXPECT_EQ(b.vertices[1].x - b.vertices[0].x, 0.0f);
  EXPECT_EQ(DrawList().quads[1].vertices[1].x - DrawList().quads[1].vertices[0].x, 6.0f);
  // The effect is a local object, so the renderer must let go of it before the test returns.
  text_.textEffect = nullptr;
}

TEST(TextEffectTest, KindsAndTheirOperations) {
  md::LoadSynthetic();
  for (int32_t kind : {0, 4, -1}) EXPECT_EQ(CreateTextEffect(nullptr, kind), nullptr);
  auto reveal = CreateTextEffect(nullptr, 1);
  auto alt = CreateTextEffect(nullptr, 2);
  auto sweep = CreateTextEffect(nullptr, 3);
  ASSERT_NE(dynamic_cast<RevealTextEffect*>(reveal.get()), nullptr);
  ASSERT_NE(dynamic_cast<AltRevealTextEffect*>(alt.get()), nullptr);
  ASSERT_NE(dynamic_cast<SweepTextEffect*>(sweep.get()), nullptr);
  EXPECT_TRUE(reveal->IsFinished()) << "limit 0 counts as finished";
  sweep->SetCapacity(100000);
  EXPECT_EQ(sweep->capacity, kTextEffectCells);
  sweep->SetCapacity(64);
  // Placed on the last cell with the timer at 0, the sweep takes its next step on a tiny update:
  // cell 63 is completed and the cursor returns to 0.
  sweep->cursor = 63;
  sweep->timer = 0.0f;
  sweep->Update(0.001f);
  EXPECT_EQ(sweep->cursor, 0) << "a sweep wraps at its capacity";
  EXPECT_EQ(sweep->values[63], 1.0f);

  reveal->SetCapacity(2);
  // Ten seconds in small steps run well past the end. The cursor then rests at 2, one past the
  // last cell in use, and cell 2 stays untouched.
  for (int i = 0; i < 200; ++i) reveal->Update(0.05f);
  EXPECT_EQ(reveal->cursor, 2) << "a reveal stops at its capacity";
  EXPECT_EQ(reveal->values[0], 1.0f);
  EXPECT_EQ(reveal->values[2], 0.0f);
  reveal->Prime();
  EXPECT_EQ(reveal->cursor, 2);
  reveal->Clear();
  EXPECT_EQ(reveal->cursor, 0);
  EXPECT_EQ(reveal->values[0], 0.0f);

  // Kind 1 at value 1 leaves a box as laid out; kind 3 with rateC 0 changes nothing.
  GlyphPlacement g{};
  g.x = 10.0f;
  g.width = 6.0f;
  g.height = 10.0f;
  const GlyphPlacement before = g;
  reveal->values[0] = 1.0f;
  reveal->Apply(&g, 1);
  EXPECT_EQ(g.width, before.width);
  EXPECT_EQ(g.height, before.height);
  sweep->rateC = 0.0f;
  // A value other than 0 makes sure that the unchanged position comes from rateC and not from an
  // idle cell.
  sweep->values[0] = 0.7f;
  sweep->Apply(&g, 1);
  EXPECT_EQ(g.x, before.x);
}

}  // namespace
}  // namespace game
