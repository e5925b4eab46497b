/*
 * Builds INI texts from the module data's own section names, keys and keywords, has
 * LoadFireworkPreset read them back by path, and compares the resulting tier fields. SectionText
 * pairs thirteen texts with the thirteen keys by position, so a value's index in the array decides
 * which field it reaches. PlainValues fills the number slots with values derived from a base,
 * which lets a test tell tiers and presets apart. The keyword parsers are also called directly.
 * Module data has to be loaded before any text is built, which SetUp does ahead of each test.
 */
#include "game/foundation/firework_preset.h"

#include <gtest/gtest.h>

#include <string>

#include "game/foundation/crt.h"
#include "game/module_data.h"
#include "tests/game/foundation/disc_error_expect.h"
#include "tests/game/foundation/memory_game_files.h"

namespace game {
namespace {

using testing::MemoryGameFiles;

class FireworkPresetTest : public ::testing::Test {
 protected:
  void SetUp() override { md::LoadSynthetic(); }

  static const std::string& Section(int tier) { return md::Data().kPresetSectionNames[tier]; }

  // One section with the thirteen keys set to the given texts.
  static std::string SectionText(int tier, const std::array<std::string, 13>& values) {
    // The texts are matched to the keys by index alone, so a caller's array has to follow the
    // order of kPresetKeys. Index 11, for example, ends up in trailSpriteIndex.
    const auto& keys = md::Data().kPresetKeys;
    std::string text = "[" + Section(tier) + "]\r\n";
    for (int k = 0; k < 13; ++k) text += keys[k] + " = " + values[k] + "\r\n";
    return text;
  }

  // Position i, counted from 1, holds base + i, some with a fraction added so that a float field
  // cut to a whole number would show. Positions 5 to 8 and 11 belong to keyword fields and stay
  // empty, which matches no keyword. With base 30 the twelfth text is "42".
  static std::array<std::string, 13> PlainValues(int base) {
    const auto n = [&](int i) { return std::to_string(base + i); };
    return {n(1), n(2) + ".5", n(3) + ".25",  n(4), "",    "",   "",
            "",   n(9),        n(10) + ".75", "",   n(12), n(13)};
  }

  MemoryGameFiles files_;
};

TEST_F(FireworkPresetTest, EveryFieldConvertsFromItsKey) {
  const auto& md = md::Data();
  // Each text tries one rule of the conversion: a number ends at the first character that doesn't
  // fit, leading blanks are skipped, exponents count, and a keyword is found inside longer text,
  // as in the flag keyword after "with". The two A keywords come from different groups, so their
  // bits 0x02 and 0x10 combine to 0x12.
  const std::array<std::string, 13> values = {
      "12abc",  // digits followed by letters
      "2.5",
      "-3.25",
      "nothing",  // no number: 0.0
      "\"" + md.kPresetKeywordsB[5] + "\"",
      md.kPresetKeywordsA[1] + "+" + md.kPresetKeywordsA[3],
      "with" + md.kPresetFlagKeyword,
      md.kPresetKeywordsC[2],
      "  -7",
      "1e2",
      md.kPresetKeywordsC[8],
      "2147483648",  // saturates as the run time's atoi does
      "0.125",
  };
  files_.Add("game:\\p.ini", SectionText(2, values));
  FireworkPreset preset;
  LoadFireworkPreset(preset, "game:\\p.ini");
  const FireworkPresetTier& t = preset.tiers[2];
  EXPECT_EQ(t.count, 12);
  EXPECT_EQ(t.speedFactor, 2.5f);
  EXPECT_EQ(t.power, -3.25f);
  EXPECT_EQ(t.lifetime, 0.0f);
  EXPECT_EQ(t.colourStyle, 3);  // keyword 6
  EXPECT_EQ(t.trailFlags, 0x12u);
  EXPECT_EQ(t.twin, 1);
  EXPECT_EQ(t.sizeClass, 3);
  EXPECT_EQ(t.spriteIndex, -7);
  EXPECT_EQ(t.spinRate, 100.0f);
  EXPECT_EQ(t.trailSizeClass, 9);
  EXPECT_EQ(t.trailSpriteIndex, 2147483647);
  EXPECT_EQ(t.trailSpinRate, 0.125f);
}

TEST_F(FireworkPresetTest, MissingSectionZeroesItsTier) {
  files_.Add("game:\\p.ini", SectionText(0, PlainValues(0)) + SectionText(3, PlainValues(30)));
  // Starting from a filled preset proves that the zeros are written by the load: tier 1's twin is
  // non-zero in the module data, so a tier that was merely skipped would keep it.
  FireworkPreset preset = md::Data().fireworkPresets[0];
  LoadFireworkPreset(preset, "game:\\p.ini");
  EXPECT_EQ(preset.tiers[0].count, 1);
  EXPECT_EQ(preset.tiers[0].speedFactor, 2.5f);
  // Base 30 plus position 12.
  EXPECT_EQ(preset.tiers[3].trailSpriteIndex, 42);
  for (int tier : {1, 2}) {
    SCOPED_TRACE(tier);
    const FireworkPresetTier& t = preset.tiers[tier];
    EXPECT_EQ(t.count, 0);
    EXPECT_EQ(t.speedFactor, 0.0f);
    EXPECT_EQ(t.power, 0.0f);
    EXPECT_EQ(t.lifetime, 0.0f);
    EXPECT_EQ(t.colourStyle, 0);
    EXPECT_EQ(t.trailFlags, 0u);
    EXPECT_EQ(t.twin, 0);
    EXPECT_EQ(t.sizeClass, 0);
    EXPECT_EQ(t.spriteIndex, 0);
    EXPECT_EQ(t.spinRate, 0.0f);
    EXPECT_EQ(t.trailSizeClass, 0);
    EXPECT_EQ(t.trailSpriteIndex, 0);
    EXPECT_EQ(t.trailSpinRate, 0.0f);
  }
}

// One line without an equals sign rejects the whole file. Section 0 is well formed and would give
// a count of 1, yet tier 0 gets the default 50 like the other three. Seven fields take defaults
// and the remaining six keep what the preset held before the call.
TEST_F(FireworkPresetTest, FileThatDoesNotParseTakesDefaultsAndKeepsTheRest) {
  files_.Add("game:\\p.ini", SectionText(0, PlainValues(0)) + "this line has no equals sign\n");
  FireworkPreset preset = md::Data().fireworkPresets[0];
  // The load writes into the preset in place, so the old values have to be copied first.
  const FireworkPreset before = preset;
  LoadFireworkPreset(preset, "game:\\p.ini");
  const auto& md = md::Data();
  for (int tier = 0; tier < 4; ++tier) {
    SCOPED_TRACE(tier);
    const FireworkPresetTier& t = preset.tiers[tier];
    const FireworkPresetTier& b = before.tiers[tier];
    EXPECT_EQ(t.count, 50);
    EXPECT_EQ(t.speedFactor, md.kPresetDefaultFloatA);
    EXPECT_EQ(t.lifetime, md.kPresetDefaultFloatB);
    EXPECT_EQ(t.colourStyle, 0);
    EXPECT_EQ(t.trailFlags, 0u);
    EXPECT_EQ(t.sizeClass, 0);
    EXPECT_EQ(t.trailSizeClass, 0);
    EXPECT_EQ(t.power, b.power);
    EXPECT_EQ(t.twin, b.twin);
    EXPECT_EQ(t.spriteIndex, b.spriteIndex);
    EXPECT_EQ(t.spinRate, b.spinRate);
    EXPECT_EQ(t.trailSpriteIndex, b.trailSpriteIndex);
    EXPECT_EQ(t.trailSpinRate, b.trailSpinRate);
  }
  // The image's values are not zero, so keeping them is visible.
  EXPECT_NE(before.tiers[0].power, 0.0f);
  EXPECT_NE(before.tiers[0].trailSpinRate, 0.0f);
  EXPECT_NE(before.tiers[1].twin, 0);
}

// A parser tries its keywords in table order and takes the first one found anywhere in the text,
// so the place of a keyword in the text doesn't matter: B keyword 5 followed by keyword 2 still
// gives 1. For A this holds within each group of three, and the two groups are joined bit by bit.
TEST_F(FireworkPresetTest, KeywordParsers) {
  const auto& md = md::Data();
  // The expected results stand in the order B, C, A. A B result of 0 can mean either the first
  // keyword or no match, whereas C counts from 1 and leaves 0 for no match.
  const struct {
    const char* name;
    std::string value;
    int32_t b, c;
    uint32_t a;
  } cases[] = {
      {"none", "plain", 0, 0, 0},
      {"empty", "", 0, 0, 0},
      {"keyword 1 of B", md.kPresetKeywordsB[0], 0, 0, 0},
      {"keywords 2 and 5 of B: 2 is tried first", md.kPresetKeywordsB[4] + md.kPresetKeywordsB[1],
       1, 0, 0},
      {"keyword 8 of B", "x" + md.kPresetKeywordsB[7] + "y", 7, 0, 0},
      {"first of C", md.kPresetKeywordsC[0], 0, 1, 0},
      {"C keywords 4 and 2: 2 wins", md.kPresetKeywordsC[3] + md.kPresetKeywordsC[1], 0, 2, 0},
      {"one bit of each A group", md.kPresetKeywordsA[1] + md.kPresetKeywordsA[3], 0, 0, 0x12},
      {"A group 1 keywords 3 and 1: 1 wins", md.kPresetKeywordsA[2] + md.kPresetKeywordsA[0], 0, 0,
       1},
      {"A group 2 keyword 3", md.kPresetKeywordsA[5], 0, 0, 0x40},
      {"case matters", "shapering", 0, 0, 0},
  };
  // Each text goes through all three parsers, so a row also checks that the keywords of one set
  // are not taken for those of another.
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    EXPECT_EQ(ParseKeywordValueB(tc.value), tc.b);
    EXPECT_EQ(ParseKeywordValueC(tc.value), tc.c);
    EXPECT_EQ(ParseKeywordValueA(tc.value), tc.a);
  }
  EXPECT_EQ(ParseFlagKeyword(md.kPresetFlagKeyword), 1);
  EXPECT_EQ(ParseFlagKeyword("nope"), 0);
  // The sought text has to appear as one unbroken run: "cdf" fails although its letters occur in
  // that order.
  EXPECT_TRUE(StringContains("abcdef", "cde"));
  EXPECT_FALSE(StringContains("abcdef", "cdf"));
}

// The ninth B keyword stands for a random style from 0 to 7. The expected style is the first draw
// after seeding with 99, and seeding again hands the load that same draw. An earlier draw inside
// the load, for the missing tier 0 say, would shift the result.
TEST_F(FireworkPresetTest, RandomChoiceIsDrawnOnceAtLoad) {
  std::array<std::string, 13> values = PlainValues(0);
  values[4] = md::Data().kPresetKeywordsB[8];
  files_.Add("game:\\p.ini", SectionText(1, values));
  CrtSeed(99);
  const int expected = CrtRand() % 8;
  CrtSeed(99);
  FireworkPreset preset;
  LoadFireworkPreset(preset, "game:\\p.ini");
  EXPECT_EQ(preset.tiers[1].colourStyle, expected);
  EXPECT_EQ(preset.tiers[0].colourStyle, 0);  // a missing section matches no keyword
}

TEST_F(FireworkPresetTest, EachPresetLoadsFromItsOwnFile) {
  // The base 100 * k + 10 * tier gives a field a different value in each preset and tier. Preset
  // 2, tier 3 has base 230, so its count is 231 and its trailSpinRate 243.
  for (int k = 0; k < kFireworkPresetCount; ++k) {
    std::string text;
    for (int tier = 0; tier < 4; ++tier)
      text += SectionText(tier, PlainValues(100 * k + 10 * tier));
    files_.Add(std::string(FireworkPresetFileName(k)), text);
  }
  for (int k = 0; k < kFireworkPresetCount; ++k) {
    LoadFireworkPreset(FireworkPresets()[k], FireworkPresetFileName(k));
  }
  // Checking starts after the last load, so a load that wrote into another preset's tiers would be
  // noticed.
  for (int k = 0; k < kFireworkPresetCount; ++k) {
    for (int tier = 0; tier < 4; ++tier) {
      EXPECT_EQ(FireworkPresets()[k].tiers[tier].count, 100 * k + 10 * tier + 1) << k;
      EXPECT_EQ(FireworkPresets()[k].tiers[tier].trailSpinRate, 100 * k + 10 * tier + 13) << k;
    }
  }
}

TEST_F(FireworkPresetTest, MissingFileEndsInDiscError) {
  FireworkPreset preset;
  // Nothing was added to files_, so the open fails. The path holds backslashes and a dot, which
  // would act as regular expression operators if they were not escaped.
  EXPECT_DISC_ERROR(LoadFireworkPreset(preset, FireworkPresetFileName(4)),
                    testing::RegexEscape(FireworkPresetFileName(4)));
}

}  // namespace
}  // namespace game
