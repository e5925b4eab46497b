/*
 * Fills firework presets from INI files, one section for each tier. LoadFireworkPreset parses the
 * file and passes each section to LoadPresetSection, which gathers the texts by key and converts
 * them with the number routines or the keyword parsers. The keyword parsers search for a word
 * anywhere in the value, so the order of the keyword tables decides which one wins.
 */
#include "game/foundation/firework_preset.h"

#include <string>
#include <tuple>

#include "game/foundation/crt.h"
#include "game/module_data.h"

namespace game {
namespace {

FireworkPresetTable g_fireworkPresets;

constexpr int kPresetKeyCount = 13;
// LoadPresetSection reads v[0] to v[12] by fixed position, so the key table must keep this length
// and its order.
static_assert(std::tuple_size_v<decltype(md::ModuleData::kPresetKeys)> == kPresetKeyCount);

// The first of keywords [first, first + N) that the value contains gives its result; none
// gives 0.
template <size_t N, size_t M>
int32_t FirstKeyword(std::string_view value, const std::array<std::string, M>& keywords,
                     size_t first, const std::array<int32_t, N>& results) {
  static_assert(N <= M);
  for (size_t i = 0; i < N; ++i) {
    // Table order decides, not the position in the text: if the value holds two of the keywords,
    // the one earlier in the table gives the result.
    if (StringContains(value, keywords[first + i])) return results[i];
  }
  return 0;
}

}  // namespace

FireworkPresetTable& FireworkPresets() { return g_fireworkPresets; }

std::string_view FireworkPresetFileName(int index) {
  // The index is not checked here; the caller must keep it inside the table.
  return md::Data().kFireworkPresetFiles[static_cast<size_t>(index)];
}

FireworkPreset& LoadFireworkPreset(FireworkPreset& preset, std::string_view fileName) {
  IniFile document;
  if (document.Load(fileName)) {
    const auto& sections = md::Data().kPresetSectionNames;
    for (size_t t = 0; t < preset.tiers.size(); ++t) {
      LoadPresetSection(document, sections[t], preset.tiers[t]);
    }
  } else {
    const auto& md = md::Data();
    for (FireworkPresetTier& tier : preset.tiers) {
      tier.count = 50;
      tier.speedFactor = md.kPresetDefaultFloatA;
      tier.lifetime = md.kPresetDefaultFloatB;
      tier.colourStyle = 0;
      tier.trailFlags = 0;
      tier.sizeClass = 0;
      tier.trailSizeClass = 0;
    }
  }
  return preset;
}

void LoadPresetSection(const IniFile& document, std::string_view section,
                       FireworkPresetTier& tier) {
  const auto& keys = md::Data().kPresetKeys;
  std::string v[kPresetKeyCount];
  for (int k = 0; k < kPresetKeyCount; ++k) {
    // A missing key leaves v[k] empty, so a number field becomes 0 and does not keep its earlier
    // value.
    if (const std::string* text = document.GetValue(section, keys[k])) v[k] = *text;
  }
  tier.count = CrtAtoi(v[0]);
  tier.speedFactor = static_cast<float>(CrtAtof(v[1]));
  tier.power = static_cast<float>(CrtAtof(v[2]));
  tier.lifetime = static_cast<float>(CrtAtof(v[3]));
  tier.colourStyle = ParseKeywordValueB(v[4]);
  tier.trailFlags = ParseKeywordValueA(v[5]);
  tier.twin = static_cast<uint8_t>(ParseFlagKeyword(v[6]));
  tier.sizeClass = ParseKeywordValueC(v[7]);
  tier.spriteIndex = CrtAtoi(v[8]);
  tier.spinRate = static_cast<float>(CrtAtof(v[9]));
  tier.trailSizeClass = ParseKeywordValueC(v[10]);
  tier.trailSpriteIndex = CrtAtoi(v[11]);
  tier.trailSpinRate = static_cast<float>(CrtAtof(v[12]));
}

bool StringContains(std::string_view haystack, std::string_view needle) {
  // The match is case-sensitive, and an empty needle is found in any haystack.
  return haystack.find(needle) != std::string_view::npos;
}

int32_t ParseFlagKeyword(std::string_view value) {
  return StringContains(value, md::Data().kPresetFlagKeyword) ? 1 : 0;
}

uint32_t ParseKeywordValueA(std::string_view value) {
  const auto& keywords = md::Data().kPresetKeywordsA;
  // Each group gives at most one bit, and the two are combined: a value holding the keywords at 1
  // and 4 gives 0x02 | 0x20 = 0x22.
  const int32_t group1 = FirstKeyword<3>(value, keywords, 0, {1, 2, 4});
  const int32_t group2 = FirstKeyword<3>(value, keywords, 3, {0x10, 0x20, 0x40});
  return static_cast<uint32_t>(group1 | group2);
}

int32_t ParseKeywordValueB(std::string_view value) {
  const int32_t kRandomChoice = -1;
  // The results do not follow the table order: the keyword at 3 gives 4 and the one at 5 gives 3.
  // A value with no keyword gives 0, the same as the first keyword.
  const int32_t result = FirstKeyword<9>(value, md::Data().kPresetKeywordsB, 0,
                                         {0, 1, 2, 4, 5, 3, 6, 7, kRandomChoice});
  // The remainder keeps a draw within 0 to 7, so 13 gives 5. The generator advances only when this
  // keyword was the one chosen.
  return result == kRandomChoice ? CrtRand() % 8 : result;
}

int32_t ParseKeywordValueC(std::string_view value) {
  return FirstKeyword<9>(value, md::Data().kPresetKeywordsC, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9});
}

}  // namespace game
