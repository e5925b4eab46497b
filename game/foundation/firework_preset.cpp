#include "game/foundation/firework_preset.h"

#include <bit>
#include <string>

#include "game/foundation/crt.h"
#include "game/module_data.h"

namespace game {
namespace {

FireworkPresetTable g_fireworkPresets;

constexpr int kPresetKeyCount = 13;
constexpr int kPresetWordsPerTier = 13;

const std::string& PresetKey(int k) {
  const auto& md = md::Data();
  const std::string* keys[kPresetKeyCount] = {
      &md.kPresetKey1,  &md.kPresetKey2,  &md.kPresetKey3, &md.kPresetKey4, &md.kPresetKey5,
      &md.kPresetKey6,  &md.kPresetKey7,  &md.kPresetKey8, &md.kPresetKey9, &md.kPresetKey10,
      &md.kPresetKey11, &md.kPresetKey12, &md.kPresetKey13};
  return *keys[k];
}

const std::string& PresetSection(int tier) {
  const auto& md = md::Data();
  const std::string* sections[4] = {&md.kPresetSectionName0, &md.kPresetSectionName1,
                                    &md.kPresetSectionName2, &md.kPresetSectionName3};
  return *sections[tier];
}

// The first keyword of `keywords` that the value contains gives its result; none gives 0.
template <size_t N>
int32_t FirstKeyword(std::string_view value, const std::array<const std::string*, N>& keywords,
                     const std::array<int32_t, N>& results) {
  for (size_t i = 0; i < N; ++i) {
    if (StringContains(value, *keywords[i])) return results[i];
  }
  return 0;
}

}  // namespace

FireworkPresetTable& FireworkPresets() { return g_fireworkPresets; }

void SetFireworkPresetFromImage(FireworkPreset& preset, int index) {
  const auto& md = md::Data();
  const std::array<uint32_t, 52>* images[kFireworkPresetCount] = {
      &md.fireworkPresets_preset0,  &md.fireworkPresets_preset1,  &md.fireworkPresets_preset2,
      &md.fireworkPresets_preset3,  &md.fireworkPresets_preset4,  &md.fireworkPresets_preset5,
      &md.fireworkPresets_preset6,  &md.fireworkPresets_preset7,  &md.fireworkPresets_preset8,
      &md.fireworkPresets_preset9,  &md.fireworkPresets_preset10, &md.fireworkPresets_preset11,
      &md.fireworkPresets_preset12, &md.fireworkPresets_preset13, &md.fireworkPresets_preset14,
      &md.fireworkPresets_preset15, &md.fireworkPresets_preset16, &md.fireworkPresets_preset17};
  for (int t = 0; t < 4; ++t) {
    const uint32_t* w = &(*images[index])[t * kPresetWordsPerTier];
    FireworkPresetTier& tier = preset.tiers[t];
    tier.value1 = static_cast<int32_t>(w[0]);
    tier.value2 = std::bit_cast<float>(w[1]);
    tier.value3 = std::bit_cast<float>(w[2]);
    tier.value4 = std::bit_cast<float>(w[3]);
    tier.choice = static_cast<int32_t>(w[4]);
    tier.flags = w[5];
    tier.switchOn = static_cast<uint8_t>(w[6] >> 24);
    tier.switchPadding[0] = static_cast<uint8_t>(w[6] >> 16);
    tier.switchPadding[1] = static_cast<uint8_t>(w[6] >> 8);
    tier.switchPadding[2] = static_cast<uint8_t>(w[6]);
    tier.selector1 = static_cast<int32_t>(w[7]);
    tier.value5 = static_cast<int32_t>(w[8]);
    tier.value6 = std::bit_cast<float>(w[9]);
    tier.selector2 = static_cast<int32_t>(w[10]);
    tier.value7 = static_cast<int32_t>(w[11]);
    tier.value8 = std::bit_cast<float>(w[12]);
  }
}

std::string_view FireworkPresetFileName(int index) {
  const auto& md = md::Data();
  const std::string* names[kFireworkPresetCount] = {
      &md.kFireworkPresetFile0,  &md.kFireworkPresetFile1,  &md.kFireworkPresetFile2,
      &md.kFireworkPresetFile3,  &md.kFireworkPresetFile4,  &md.kFireworkPresetFile5,
      &md.kFireworkPresetFile6,  &md.kFireworkPresetFile7,  &md.kFireworkPresetFile8,
      &md.kFireworkPresetFile9,  &md.kFireworkPresetFile10, &md.kFireworkPresetFile11,
      &md.kFireworkPresetFile12, &md.kFireworkPresetFile13, &md.kFireworkPresetFile14,
      &md.kFireworkPresetFile15, &md.kFireworkPresetFile16, &md.kFireworkPresetFile17};
  return *names[index];
}

FireworkPreset& LoadFireworkPreset(FireworkPreset& preset, std::string_view fileName) {
  IniFile document;
  if (document.Load(fileName)) {
    for (int t = 0; t < 4; ++t) LoadPresetSection(document, PresetSection(t), preset.tiers[t]);
  } else {
    const auto& md = md::Data();
    for (FireworkPresetTier& tier : preset.tiers) {
      tier.value1 = 50;
      tier.value2 = md.kPresetDefaultFloatA;
      tier.value4 = md.kPresetDefaultFloatB;
      tier.choice = 0;
      tier.flags = 0;
      tier.selector1 = 0;
      tier.selector2 = 0;
    }
  }
  return preset;
}

void LoadPresetSection(const IniFile& document, std::string_view section,
                       FireworkPresetTier& tier) {
  std::string v[kPresetKeyCount];
  for (int k = 0; k < kPresetKeyCount; ++k) {
    if (const std::string* text = document.GetValue(section, PresetKey(k))) v[k] = *text;
  }
  tier.value1 = CrtAtoi(v[0]);
  tier.value2 = static_cast<float>(CrtAtof(v[1]));
  tier.value3 = static_cast<float>(CrtAtof(v[2]));
  tier.value4 = static_cast<float>(CrtAtof(v[3]));
  tier.choice = ParseKeywordValueB(v[4]);
  tier.flags = ParseKeywordValueA(v[5]);
  tier.switchOn = static_cast<uint8_t>(ParseFlagKeyword(v[6]));
  tier.selector1 = ParseKeywordValueC(v[7]);
  tier.value5 = CrtAtoi(v[8]);
  tier.value6 = static_cast<float>(CrtAtof(v[9]));
  tier.selector2 = ParseKeywordValueC(v[10]);
  tier.value7 = CrtAtoi(v[11]);
  tier.value8 = static_cast<float>(CrtAtof(v[12]));
}

bool StringContains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

int32_t ParseFlagKeyword(std::string_view value) {
  return StringContains(value, md::Data().kPresetFlagKeyword) ? 1 : 0;
}

uint32_t ParseKeywordValueA(std::string_view value) {
  const auto& md = md::Data();
  const int32_t group1 = FirstKeyword<3>(
      value, {&md.kPresetKeywordA1, &md.kPresetKeywordA2, &md.kPresetKeywordA3}, {1, 2, 4});
  const int32_t group2 =
      FirstKeyword<3>(value, {&md.kPresetKeywordA4, &md.kPresetKeywordA5, &md.kPresetKeywordA6},
                      {0x10, 0x20, 0x40});
  return static_cast<uint32_t>(group1 | group2);
}

int32_t ParseKeywordValueB(std::string_view value) {
  const auto& md = md::Data();
  const int32_t kRandomChoice = -1;
  const int32_t result =
      FirstKeyword<9>(value,
                      {&md.kPresetKeywordB1, &md.kPresetKeywordB2, &md.kPresetKeywordB3,
                       &md.kPresetKeywordB4, &md.kPresetKeywordB5, &md.kPresetKeywordB6,
                       &md.kPresetKeywordB7, &md.kPresetKeywordB8, &md.kPresetKeywordB9},
                      {0, 1, 2, 4, 5, 3, 6, 7, kRandomChoice});
  return result == kRandomChoice ? CrtRand() % 8 : result;
}

int32_t ParseKeywordValueC(std::string_view value) {
  const auto& md = md::Data();
  return FirstKeyword<9>(value,
                         {&md.kPresetKeywordC1, &md.kPresetKeywordC2, &md.kPresetKeywordC3,
                          &md.kPresetKeywordC4, &md.kPresetKeywordC5, &md.kPresetKeywordC6,
                          &md.kPresetKeywordC7, &md.kPresetKeywordC8, &md.kPresetKeywordC9},
                         {1, 2, 3, 4, 5, 6, 7, 8, 9});
}

}  // namespace game
