// game/foundation/firework_preset.h: the tuning records of the firework kinds
// (firework_preset_record.h), loaded from one INI file per preset before the game's main
// function.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "game/foundation/firework_preset_record.h"
#include "game/foundation/ini_file.h"

namespace game {

using FireworkPresetTable = std::array<FireworkPreset, kFireworkPresetCount>;

// g_fireworkPresets.
FireworkPresetTable& FireworkPresets();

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
