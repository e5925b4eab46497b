/*
 * Adds the port's menu texts to the game's language files and rewords some existing lines.
 * InjectPcStrings reads each file as UTF-16, appends or updates lines in memory, writes the file
 * back if something changed and then checks where the port's texts start.
 * PatchStringTableAndContent looks for installed content, records it in g_dlcInstalled and sets
 * values in English.ini. A file that cannot be written is kept as prepared bytes, which later
 * reads here take before the file on disk. Text ids are positions in the file, so the order of
 * lines matters as much as their keys.
 */
#include "project/src/string_tables.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "game/foundation/host_game_files.h"
#include "runtime/filesystem/atomic_file.h"
#include "runtime/filesystem/read_file.h"
#include "runtime/logging/logging.h"
#include "sdk/share/loomwork/path_text.h"

namespace fwk {

uint8_t g_dlcInstalled = 0;

namespace {

// One entry, written to the file as "key = text". Its id comes from its place in the tables, so a
// new entry belongs at the end of the last table: elsewhere it would shift the ids after it. A
// changed text reaches a file that already has the key only if InjectIntoText updates that line.
struct PortLine {
  const char* key;
  const char* text;
};

// Ids 285 to 317 and 359 to 393; the 41 timing values (318 to 358) lie between them.
constexpr PortLine kLinesBeforeTimingValues[] = {
    {"IDS_PC_DISPLAY_MODE", "Display Mode"},
    {"IDS_PC_RESOLUTION", "Resolution"},
    {"IDS_PC_VSYNC", "VSync"},
    {"IDS_PC_FRAME_LIMIT", "Show FPS"},
    {"IDS_PC_FULLSCREEN", "Fullscreen"},
    {"IDS_PC_WINDOWED", "Windowed"},
    {"IDS_PC_RES_720P", "1280x720"},
    {"IDS_PC_RES_1080P", "1920x1080"},
    {"IDS_PC_RES_1440P", "2560x1440"},
    {"IDS_PC_RES_2160P", "3840x2160"},
    {"IDS_PC_FRAME_UNLIMITED", "Unlimited"},
    {"IDS_PC_FRAME_60", "60 FPS"},
    {"IDS_PC_FRAME_120", "120 FPS"},
    {"IDS_PC_FRAME_144", "144 FPS"},
    {"IDS_PC_FRAME_165", "165 FPS"},
    {"IDS_PC_FRAME_240", "240 FPS"},
    {"IDS_PC_KEYBOARD_CONTROLS", "Keyboard Controls"},
    {"IDS_PC_KEYS_MOVE", "D-pad: W A S D or Arrow keys"},
    {"IDS_PC_KEYS_START", "Start: Enter (Space in menus)"},
    {"IDS_PC_KEYS_PAUSE", "Pause / Resume: Esc during gameplay"},
    {"IDS_PC_KEYS_A", "A: E or Left mouse button"},
    {"IDS_PC_KEYS_B", "B: B, Backspace or Right mouse button"},
    {"IDS_PC_KEYS_X", "X: X key"},
    {"IDS_PC_KEYS_Y", "Y: Y key"},
    {"IDS_PC_KEYS_MENU_ESC", "Esc: Back in menus"},
    {"IDS_PC_KEYS_PLAYER", "Keyboard controls Player 1"},
    {"IDS_PC_TIMING_CALIBRATION", "Timing Calibration"},
    {"IDS_PC_TIMING_OFFSET", "Timing Offset"},
    {"IDS_PC_TIMING_INFO", "Adjust note judgement for your display / audio."},
    {"IDS_PC_TIMING_LATE", "Positive offset: accept later hits."},
    {"IDS_PC_TIMING_EARLY", "Negative offset: accept earlier hits."},
    {"IDS_PC_TIMING_KEYS", "Left / Right: adjust   X: reset   A: save"},
    {"IDS_PC_TIMING_NEXT_SONG", "Changes apply from your next song. B cancels."},
};
constexpr int kTimingValueCount = 41;
constexpr PortLine kLinesAfterTimingValues[] = {
    {"IDS_PC_RESET_DISPLAY", "Reset Display Settings"},
    {"IDS_PC_PLAYER_ONE_NAME", "Player 1 Name"},
    {"IDS_PC_PLAYER_TWO_NAME", "Player 2 Name"},
    {"IDS_PC_PRESS_A", "Press A"},
    {"IDS_PC_PRESS_ANY_KEY", "Press Any Key"},
    {"IDS_PC_KEYS_BONUS", "Bonus Run: Space during gameplay"},
    {"IDS_PC_MANAGE_FILES", "Manage Game Files"},
    {"IDS_PC_RENDER_SCALE", "Render Scale"},
    {"IDS_PC_SCALE_AUTO", "Auto"},
    {"IDS_PC_SCALE_1X", "1x"},
    {"IDS_PC_SCALE_2X", "2x"},
    {"IDS_PC_SCALE_3X", "3x"},
    {"IDS_PC_UPSCALING", "Upscaling"},
    {"IDS_PC_BILINEAR", "Bilinear"},
    {"IDS_PC_FSR", "FSR 1"},
    {"IDS_PC_CAS", "CAS"},
    {"IDS_PC_ANTI_ALIASING", "Anti-Aliasing"},
    {"IDS_PC_FXAA", "FXAA"},
    {"IDS_PC_FXAA_HIGH", "FXAA High"},
    {"IDS_PC_TEXTURE_FILTER", "Texture Filter"},
    {"IDS_PC_FILTER_DEFAULT", "Default"},
    {"IDS_PC_SCALE_4X", "4x"},
    {"IDS_PC_SCALE_8X", "8x"},
    {"IDS_PC_SCALE_16X", "16x"},
    {"IDS_PC_ASPECT_RATIO", "Aspect Ratio"},
    {"IDS_PC_ASPECT_16X9", "16:9"},
    {"IDS_PC_ASPECT_4X3", "4:3"},
    {"IDS_PC_ASPECT_4X3_NATIVE", "4:3 Native (Restart)"},
    {"IDS_PC_ASPECT_21X9", "21:9 (Restart)"},
    {"IDS_PC_ASPECT_32X9", "32:9 (Restart)"},
    {"IDS_PCGRAPH", "Graphics"},
    {"IDS_PC_RUN_SETUP", "Run Setup"},
    {"IDS_PC_CHECK_UPDATES", "Check for Updates"},
    {"IDS_PC_SELECT_MUSIC", "Select Music"},
    {"IDS_PC_SETTING_NOT_SAVED", "Could not save the setting: it is kept until you quit."},
};

// Whole lines the port rewords in every language file (old, new); an old text counts only where
// it ends its line.
constexpr std::u16string_view kVisualiserWelcome =
    u"IDS_VISUALISER_INFO = Welcome to the Flarewick Visualiser.  Choose Select Music here or in "
    u"the pause menu to play music files from your PC to a spectacular firework show.";
// The old texts include their key and must match exactly, so a translated line is left alone. No
// new text here equals an old one, so a second run finds nothing to swap and does not rewrite the
// file for it.
constexpr std::pair<std::u16string_view, std::u16string_view> kLineSwaps[] = {
    {u"IDS_VISUALISER_INFO = Play music from your Xbox 360 hard-drive and enjoy a synchronised "
     u"fireworks display",
     u"IDS_VISUALISER_INFO = Play music files from your PC and enjoy a synchronised fireworks "
     u"display"},
    {u"IDS_VISUALISER_INFO = Welcome to the Flarewick Visualiser.  Press the ~~{J}~~ button to "
     u"select music tracks to play to a spectacular firework show.",
     kVisualiserWelcome},
    {u"IDS_VISUALISER_INFO = Welcome to the Flarewick Visualiser.  Press X on your keyboard or "
     u"controller to choose music files from your PC for a spectacular firework show.",
     kVisualiserWelcome},
    {u"IDS_CHOOSE_J_TRACK = ~~{J}~~ Select music", u"IDS_CHOOSE_J_TRACK = ~~{X}~~ Select music"},
};

constexpr std::u16string_view kContentInfoPrefix = u"IDS_DOWNLOADABLE_CONTENT_INFO = ";
// The " = " is part of the prefix: it keeps IDS_DOWNLOADABLE_CONTENT from matching
// IDS_DOWNLOADABLE_CONTENT_INFO.
constexpr std::pair<std::u16string_view, std::u16string_view> kEnglishValues[] = {
    {u"IDS_RETURN_TO_ARCADE = ", u"Exit Game"},
    {u"IDS_DOWNLOADABLE_CONTENT = ", u"Download Content"},
    {u"IDS_CONTROLS = ", u"Gamepad Controls"},
    {u"IDS_MULTI_PLAYER_INFO = ", u"Battle against a friend locally. Connect two controllers."},
    {u"IDS_NOT_ENOUGH_USERS = ",
     u"Local multiplayer requires two controllers. Connect both controllers, then restart "
     u"Flarewick if Player 2 is not detected."},
    {u"IDS_PROFILES_CHANGED = ",
     u"A controller was disconnected. Reconnect both controllers, then press Start to reload the "
     u"local profiles."},
    {u"IDS_RETURN_TO_ARCADE_INFO = ", u"Quit Flarewick and return to desktop."},
};

constexpr std::u16string_view kCrLf = u"\r\n";

std::u16string Widen(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

std::u16string BuildPcTextBlock() {
  std::vector<std::u16string> lines;
  auto add = [&lines](std::string_view key, std::string_view text) {
    lines.push_back(Widen(key) + u" = " + Widen(text));
  };
  for (const PortLine& line : kLinesBeforeTimingValues) add(line.key, line.text);
  for (int n = 0; n < kTimingValueCount; ++n) {
    // n = 0 gives "-200 ms", n = 20 gives "0 ms" without a sign, n = 21 gives "+10 ms" and the
    // last, n = 40, gives "+200 ms". Another count would also move the ids of the table that
    // follows.
    const int offset = -200 + 10 * n;
    add(fmt::format("IDS_PC_TIMING_VALUE_{}", n),
        offset > 0 ? fmt::format("+{} ms", offset) : fmt::format("{} ms", offset));
  }
  for (const PortLine& line : kLinesAfterTimingValues) add(line.key, line.text);
  std::u16string block;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) block += kCrLf;
    block += lines[i];
  }
  return block;
}

// The text of a language file after its byte order mark; nothing for a missing or unusable
// file, and a warning naming one that is there but cannot be used: the port's texts will not
// show from it.
// A file this run could not rewrite is read from the text kept for it in memory.
std::optional<std::u16string> ReadLanguageFile(const std::filesystem::path& path) {
  loom::filesystem::FileContents contents;
  // The memory copy comes first because the file on disk still holds the old text: reading that
  // would lose the changes of an earlier pass. The copy has its byte order mark too and goes
  // through the same checks.
  if (std::optional<std::string> prepared = game::PreparedGameFile(path)) {
    contents.bytes = std::move(*prepared);
  } else {
    contents = loom::filesystem::ReadRegularFile(path);
  }
  if (contents.missing) return std::nullopt;
  if (!contents.ok()) {
    LOOM_LOG_WARN("core", "FWK: language file not used: {}", contents.problem());
    return std::nullopt;
  }
  const std::string& bytes = contents.bytes;
  const char* fault = nullptr;
  if (bytes.empty()) {
    fault = "is empty";
  } else if (bytes.size() < 2 || static_cast<uint8_t>(bytes[0]) != 0xFF ||
             static_cast<uint8_t>(bytes[1]) != 0xFE) {
    fault = "has no UTF-16 byte order mark (it is not UTF-16 text)";
  } else if (bytes.size() % 2 != 0) {
    fault = "has an odd number of bytes (its UTF-16 text is cut)";
  }
  if (fault != nullptr) {
    LOOM_LOG_WARN("core", "FWK: language file not used: {} {}", loom::Utf8FromPath(path), fault);
    return std::nullopt;
  }
  std::u16string text;
  text.reserve(bytes.size() / 2 - 1);
  for (size_t i = 2; i < bytes.size(); i += 2) {
    // Low byte first: 0x41 0x00 becomes u'A'. The casts to uint8_t stop a byte of 0x80 or more
    // from being sign-extended over the other half of the unit.
    text.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) |
                                         (static_cast<uint8_t>(bytes[i + 1]) << 8)));
  }
  return text;
}

// Replaces the file in one step, so a failed write leaves the old text whole. A file that cannot
// be rewritten (an install the player may not write to) keeps its new text in memory, where the
// game's reads of it find it, so the port's texts show all the same.
void WriteLanguageFile(const std::filesystem::path& path, std::u16string_view text) {
  std::string bytes = "\xFF\xFE";
  bytes.reserve(2 + text.size() * 2);
  for (const char16_t unit : text) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  std::string error;
  if (loom::filesystem::WriteFileAtomically(path, bytes, &error)) {
    // The disk now has the newest text; a copy left from an earlier failed write would hide it
    // from later reads.
    game::ForgetPreparedGameFile(path);
    return;
  }
  LOOM_LOG_WARN("core", "FWK: cannot rewrite {}: {}; the game reads its new text from memory",
                loom::Utf8FromPath(path), error);
  game::SetPreparedGameFile(path, std::move(bytes));
}

// The end of the line that starts at `from`: its CR LF or LF (a file edited on another system
// keeps LF alone), or the end of the text.
size_t LineEnd(std::u16string_view text, size_t from) {
  // For "a", CR, LF, "b" and for "a", LF, "b" the result from 0 is 1 in both cases. The end > from
  // test keeps the look back for a CR inside the line, also when the line is empty and starts the
  // text.
  const size_t end = text.find(u'\n', from);
  if (end == std::u16string_view::npos) return text.size();
  return end > from && text[end - 1] == u'\r' ? end - 1 : end;
}

// Where the line after the one ending at `end` (a LineEnd) starts: past its CR LF or LF.
size_t NextLineStart(std::u16string_view text, size_t end) {
  // With "a", CR, LF, "b" an end of 1 gives 3. At the end of the text the result is one past its
  // size, which ends the loop in EntriesBefore and must not be used as an index.
  if (end < text.size() && text[end] == u'\r') ++end;
  return end + 1;
}

// How many entries (lines holding " = ") come before `position`.
size_t EntriesBefore(std::u16string_view text, size_t position) {
  size_t entries = 0;
  size_t start = 0;
  while (start < position) {
    // The line is cut at position, so an entry that starts there is not counted. Blank lines and
    // lines without " = " do not count either.
    const size_t end = std::min(LineEnd(text, start), position);
    if (text.substr(start, end - start).find(u" = ") != std::u16string_view::npos) ++entries;
    start = NextLineStart(text, end);
  }
  return entries;
}

// Returns whether the text changed, so the caller can leave an up-to-date file unwritten. A line
// is looked up by its key and appended only when that is absent, which keeps a second run from
// adding it twice.
bool InjectIntoText(std::u16string& text) {
  bool changed = false;
  const std::u16string_view block = PcTextBlock();
  size_t start = 0;
  while (start <= block.size()) {
    const size_t end = LineEnd(block, start);
    const std::u16string_view line = block.substr(start, end - start);
    start = end + kCrLf.size();
    if (line.size() <= 1) continue;
    // The " =" closes the key: without it a file that has only IDS_PC_TIMING_VALUE_10 would seem
    // to hold IDS_PC_TIMING_VALUE_1 as well.
    const std::u16string search_key = std::u16string(line.substr(0, line.find(u" ="))) + u" =";
    const size_t found = text.find(search_key);
    if (found == std::u16string::npos) {
      // A last line without a break would otherwise run on into the added entry, and the two would
      // count as one.
      if (!text.empty() && text.back() != u'\n') text += kCrLf;
      text += line;
      text += kCrLf;
      changed = true;
      continue;
    }
    // The keyboard lines changed with the port's key layout; older texts are brought up to date.
    if (line.starts_with(u"IDS_PC_KEYS_MOVE =") || line.starts_with(u"IDS_PC_KEYS_START =")) {
      const size_t line_end = LineEnd(text, found);
      // Compared first, so a line that already matches does not cause a rewrite. The line break
      // stays outside the replaced range.
      if (std::u16string_view(text).substr(found, line_end - found) != line) {
        text.replace(found, line_end - found, line);
        changed = true;
      }
    }
  }
  for (const auto& [old_line, new_line] : kLineSwaps) {
    size_t at = text.find(old_line);
    while (at != std::u16string::npos) {
      const size_t after = at + old_line.size();
      if (after == text.size() || text[after] == u'\r' || text[after] == u'\n') {
        text.replace(at, old_line.size(), new_line);
        changed = true;
        at = text.find(old_line, at + new_line.size());
      } else {
        at = text.find(old_line, after);
      }
    }
  }
  return changed;
}

// The port's ids hold only when its first line follows exactly the game's 285 entries.
void CheckFirstPortEntry(const std::filesystem::path& path, std::u16string_view text) {
  const std::u16string_view block = PcTextBlock();
  const std::u16string first_key = std::u16string(block.substr(0, block.find(u" ="))) + u" =";
  const size_t found = text.find(first_key);
  if (found == std::u16string_view::npos) return;
  // The number of entries before the first port line is its id, counted from 0: 285 entries before
  // it make it entry 285. A mismatch is only logged; the file stays as it is.
  const size_t entry = EntriesBefore(text, found);
  if (entry != static_cast<size_t>(kFirstPortTextId)) {
    LOOM_LOG_WARN("core",
                  "FWK: {}: the port's texts start at entry {}, not {}; the game will show other "
                  "texts in the port's pages",
                  loom::Utf8FromPath(path), entry, kFirstPortTextId);
  }
}

bool ContentInstalled(const std::filesystem::path& user_data_root) {
  const std::filesystem::path folder =
      user_data_root / "0000000000000000" / "4E4D2017" / "00000002";
  std::error_code error;
  // The search covers subfolders too. A folder that is missing or cannot be opened counts as not
  // installed, and the error code takes the place of an exception.
  std::filesystem::recursive_directory_iterator it(
      folder, std::filesystem::directory_options::skip_permission_denied, error);
  if (error) return false;
  for (; it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (error) return false;
    // Separate from error, so a failed type query passes over this entry and does not end the
    // search.
    std::error_code type_error;
    if (it->path().filename() == "CanonInDMajor.xma" && it->is_regular_file(type_error)) {
      return true;
    }
  }
  return false;
}

}  // namespace

// Built on the first call and kept until the process exits, so the views handed out stay valid
// while the game runs.
std::u16string_view PcTextBlock() {
  static const std::u16string block = BuildPcTextBlock();
  return block;
}

std::filesystem::path LanguageFolder(const std::filesystem::path& game_data_root) {
  return game_data_root / "UI" / "Text";
}

void InjectPcStrings(const std::filesystem::path& game_data_root) {
  for (const std::string_view name : kLanguageFiles) {
    const std::filesystem::path path = LanguageFolder(game_data_root) / name;
    if (loom::filesystem::RemoveLeftoverTemporaryFile(path)) {
      LOOM_LOG_WARN("core", "FWK: removed {}, left by a rewrite that did not finish",
                    loom::Utf8FromPath(loom::filesystem::AtomicWriteTemporaryPath(path)));
    }
    std::optional<std::u16string> text = ReadLanguageFile(path);
    if (!text) continue;
    if (InjectIntoText(*text)) {
      WriteLanguageFile(path, *text);
    }
    // Runs on unchanged files too, since the port's lines may already stand in the wrong place
    // there.
    CheckFirstPortEntry(path, *text);
  }
}

// The key prefix includes its " = ", so the value follows it directly, and the line break is kept:
// "IDS_CONTROLS = " with "Gamepad Controls" replaces whatever followed the prefix on that line. A
// key the text lacks is not added.
void SetIniLineValue(std::u16string& text, std::u16string_view key_prefix,
                     std::u16string_view value) {
  if (text.size() < key_prefix.size()) return;
  const size_t found = text.find(key_prefix);
  if (found == std::u16string::npos) return;
  const size_t end = LineEnd(text, found);
  text.replace(found, end - found, std::u16string(key_prefix) + std::u16string(value));
}

void PatchStringTableAndContent(FlarewickApp* /*app*/, const std::filesystem::path& game_data_root,
                                const std::filesystem::path& user_data_root) {
  // Set before the file is read, so the flag is filled in even when English.ini is missing, and
  // before the content text below is chosen from it.
  g_dlcInstalled = ContentInstalled(user_data_root) ? 1 : 0;
  const std::filesystem::path path = LanguageFolder(game_data_root) / "English.ini";
  std::optional<std::u16string> text = ReadLanguageFile(path);
  // The prefix is 32 characters long, so a text of 31 or fewer cannot hold it. Without that entry
  // none of the English values are set.
  if (!text || text->size() <= 31 || text->find(kContentInfoPrefix) == std::u16string::npos) {
    return;
  }
  // SetIniLineValue does not report a change, so the texts are compared at the end; a run that
  // sets the same values again writes nothing.
  const std::u16string original = *text;
  SetIniLineValue(*text, kContentInfoPrefix,
                  g_dlcInstalled ? u"Glimmerset DLC is already installed."
                                 : u"Select to install your Glimmerset DLC.");
  for (const auto& [prefix, value] : kEnglishValues) {
    SetIniLineValue(*text, prefix, value);
  }
  if (*text != original) {
    WriteLanguageFile(path, *text);
  }
}

}  // namespace fwk
