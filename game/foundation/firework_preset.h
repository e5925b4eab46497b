// game/foundation/firework_preset.h: the tuning records of the firework kinds, four tiers of
// thirteen values each, loaded from one INI file per preset before the game's main function.
// What the values mean is the fireworks code's business; it copies a tier as one 52-byte
// block, so the layout below is fixed.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "game/foundation/ini_file.h"

namespace game {

struct FireworkPresetTier {
  int32_t value1 = 0;
  float value2 = 0.0f;
  float value3 = 0.0f;
  float value4 = 0.0f;
  int32_t choice = 0;  // 0 to 7
  uint32_t flags = 0;  // bits 0x01, 0x02, 0x04 and 0x10, 0x20, 0x40
  uint8_t switchOn = 0;
  uint8_t switchPadding[3] = {};  // never written by the loader
  int32_t selector1 = 0;          // 0 to 9
  int32_t value5 = 0;
  float value6 = 0.0f;
  int32_t selector2 = 0;  // 0 to 9
  int32_t value7 = 0;
  float value8 = 0.0f;
};
static_assert(sizeof(FireworkPresetTier) == 52);

struct FireworkPreset {
  std::array<FireworkPresetTier, 4> tiers;
};
static_assert(sizeof(FireworkPreset) == 208);

inline constexpr int kFireworkPresetCount = 18;
using FireworkPresetTable = std::array<FireworkPreset, kFireworkPresetCount>;

// g_fireworkPresets.
FireworkPresetTable& FireworkPresets();

// Sets a preset to what the module's data image holds for preset `index`: the values a preset
// keeps where its file does not parse.
void SetFireworkPresetFromImage(FireworkPreset& preset, int index);

// The file name of preset `index` (game data).
std::string_view FireworkPresetFileName(int index);

// Fills all four tiers from the file, or writes the defaults into every tier when a line of
// the file does not parse (value 3, the switch, values 5 to 8 then keep what they held). A
// file that cannot be read ends in the disc-error path.
FireworkPreset& LoadFireworkPreset(FireworkPreset& preset, std::string_view fileName);
// Looks the thirteen keys up in the section and writes every field of the tier; a missing key
// converts as empty text.
void LoadPresetSection(const IniFile& document, std::string_view section, FireworkPresetTier& tier);

bool StringContains(std::string_view haystack, std::string_view needle);
int32_t ParseFlagKeyword(std::string_view value);
uint32_t ParseKeywordValueA(std::string_view value);
// Keyword 9 draws its value from the run time's rand when the value is parsed.
int32_t ParseKeywordValueB(std::string_view value);
int32_t ParseKeywordValueC(std::string_view value);

}  // namespace game
