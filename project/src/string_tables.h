// project/src/string_tables.h: the port's own interface texts in the game's language files.
//
// The game numbers the entries of a language file in file order and refers to its texts by that
// number, so the port appends its 109 lines (keys "IDS_PC...") after the game's 285 entries, where
// they take the ids 285 to 393, and brings a few of the game's lines up to date (console wording,
// the downloadable-content entry). Language files are UTF-16 little-endian text after the byte
// order mark FF FE, lines ending CR LF, each line a key, " = " and the value.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace fwk {

class FlarewickApp;

// 1 when the Glimmerset content is installed, else 0; found once at start.
extern uint8_t g_dlcInstalled;

// The id the game gives the first of the port's lines.
inline constexpr int kFirstPortTextId = 285;

// The port's lines, CR LF between them and none after the last.
std::u16string_view PcTextBlock();

// The language files in the folder "UI/Text" of the game data, in the order they are prepared.
inline constexpr std::string_view kLanguageFiles[] = {"English.ini", "French.ini", "german.ini",
                                                      "Italian.ini", "spanish.ini"};
std::filesystem::path LanguageFolder(const std::filesystem::path& game_data_root);

// Appends the port's lines a language file lacks, updates the two keyboard lines and the four
// console wordings, for each language file. A file is rewritten only when its text changed, and
// never torn: the new text is written beside it and renamed over it. One that cannot be rewritten
// (an install the player may not write to) keeps its new text in memory for the run, where the
// game's reads of it find it (game::SetPreparedGameFile). Unusable files (missing, unreadable,
// odd-sized, without the byte order mark) are left alone.
void InjectPcStrings(const std::filesystem::path& game_data_root);

// Finds whether the Glimmerset content is installed below `user_data_root` (sets g_dlcInstalled)
// and sets the English texts of the downloadable-content entry and the menu lines the port
// rewords. "English.ini" is left alone when it has no downloadable-content info line.
void PatchStringTableAndContent(FlarewickApp* app, const std::filesystem::path& game_data_root,
                                const std::filesystem::path& user_data_root);

// Replaces the text from the first occurrence of `key_prefix` to the end of its line with the
// prefix and `value`; nothing when the prefix does not occur.
void SetIniLineValue(std::u16string& text, std::u16string_view key_prefix,
                     std::u16string_view value);

}  // namespace fwk
