#include "project/src/string_tables.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "game/foundation/host_game_files.h"
#include "game/port/text_ids.h"
#include "runtime/filesystem/atomic_file.h"
#include "runtime/filesystem/device_table.h"
#include "tests/support/hostile_files.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"

namespace fwk {
namespace {

using ::testing::HasSubstr;

std::string Utf16Bytes(std::u16string_view text, bool mark = true) {
  std::string bytes = mark ? "\xFF\xFE" : "";
  for (const char16_t unit : text) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

std::u16string TextOf(const std::string& bytes) {
  std::u16string text;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    text.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) |
                                         (static_cast<uint8_t>(bytes[i + 1]) << 8)));
  }
  return text;
}

// The game's 285 entries.
std::u16string GameEntries(size_t count = kFirstPortTextId) {
  std::u16string text;
  for (size_t i = 0; i < count; ++i) {
    const std::string line = "IDS_GAME_" + std::to_string(i) + " = Text " + std::to_string(i);
    text += std::u16string(line.begin(), line.end()) + u"\r\n";
  }
  return text;
}

class StringTablesTest : public ::testing::Test {
 protected:
  std::filesystem::path File(std::string_view name) {
    return LanguageFolder(folder_.path()) / std::string(name);
  }
  void Write(std::string_view name, const std::string& bytes) {
    std::filesystem::create_directories(LanguageFolder(folder_.path()));
    std::ofstream(File(name), std::ios::binary) << bytes;
  }
  std::string Read(std::string_view name) { return test::ReadWholeFile(File(name)); }
  std::u16string ReadText(std::string_view name) { return TextOf(Read(name)); }

  test::TempFolder folder_;
};

TEST(PcTextBlock, HoldsTheLinesOfIds285To393) {
  const std::u16string_view block = PcTextBlock();
  EXPECT_EQ(block.size(), 3856u);
  size_t lines = 1;
  for (size_t at = block.find(u"\r\n"); at != std::u16string_view::npos;
       at = block.find(u"\r\n", at + 2)) {
    ++lines;
  }
  EXPECT_EQ(lines, 109u);
  EXPECT_TRUE(block.starts_with(u"IDS_PC_DISPLAY_MODE = Display Mode\r\n"));
  EXPECT_NE(block.find(u"IDS_PC_SELECT_MUSIC = Select Music\r\n"), std::u16string_view::npos);
  EXPECT_TRUE(block.ends_with(
      u"IDS_PC_SETTING_NOT_SAVED = Could not save the setting: it is kept until you quit."));
  EXPECT_NE(block.find(u"IDS_PC_TIMING_VALUE_0 = -200 ms\r\n"), std::u16string_view::npos);
  EXPECT_NE(block.find(u"IDS_PC_TIMING_VALUE_20 = 0 ms\r\n"), std::u16string_view::npos);
  EXPECT_NE(block.find(u"IDS_PC_TIMING_VALUE_40 = +200 ms\r\n"), std::u16string_view::npos);
}

TEST_F(StringTablesTest, AppendsTheBlockOnceAndThenLeavesTheFileAlone) {
  // No line feed at the end: a CR LF goes in first.
  std::u16string game = GameEntries();
  game += u"IDS_CHOOSE_J_TRACK = ~~{J}~~ Select music";
  std::u16string game_with_more =
      GameEntries(kFirstPortTextId - 1) + u"IDS_CHOOSE_J_TRACK = ~~{J}~~ Select music and more\r\n";
  Write("English.ini", Utf16Bytes(game));
  Write("French.ini", Utf16Bytes(game_with_more));
  InjectPcStrings(folder_.path());

  const std::u16string english = ReadText("English.ini");
  EXPECT_EQ(english, GameEntries() + u"IDS_CHOOSE_J_TRACK = ~~{X}~~ Select music\r\n" +
                         std::u16string(PcTextBlock()) + u"\r\n");
  // The reworded line is a swap only where the old text ends its line.
  EXPECT_NE(ReadText("French.ini").find(u"~~{J}~~ Select music and more"), std::u16string::npos);

  const auto written = std::filesystem::last_write_time(File("English.ini"));
  const std::string bytes = Read("English.ini");
  std::filesystem::last_write_time(File("English.ini"), written - std::chrono::hours(1));
  InjectPcStrings(folder_.path());
  EXPECT_EQ(Read("English.ini"), bytes);
  EXPECT_EQ(std::filesystem::last_write_time(File("English.ini")), written - std::chrono::hours(1))
      << "a file that did not change is not rewritten";
  EXPECT_FALSE(std::filesystem::exists(File("English.ini").string() + ".tmp"));
}

TEST_F(StringTablesTest, PartialBlockGainsOnlyMissingKeysAndTheKeyboardLines) {
  const std::u16string_view block = PcTextBlock();
  const size_t cut = block.find(u"IDS_PC_RESET_DISPLAY");
  std::u16string older(block.substr(0, cut));
  const auto replace = [&older](std::u16string_view from, std::u16string_view to) {
    older.replace(older.find(from), from.size(), to);
  };
  replace(u"IDS_PC_KEYS_MOVE = D-pad: W A S D or Arrow keys", u"IDS_PC_KEYS_MOVE = Arrows");
  replace(u"IDS_PC_KEYS_A = A: E or Left mouse button", u"IDS_PC_KEYS_A = A: mine");
  Write("german.ini", Utf16Bytes(GameEntries() + older));
  InjectPcStrings(folder_.path());
  const std::u16string text = ReadText("german.ini");
  EXPECT_NE(text.find(u"IDS_PC_KEYS_MOVE = D-pad: W A S D or Arrow keys\r\n"),
            std::u16string::npos);
  EXPECT_NE(text.find(u"IDS_PC_KEYS_A = A: mine\r\n"), std::u16string::npos);
  EXPECT_TRUE(text.ends_with(std::u16string(block.substr(cut)) + u"\r\n"));
  EXPECT_EQ(text.find(u"IDS_PC_DISPLAY_MODE"), text.rfind(u"IDS_PC_DISPLAY_MODE"));
}

// Each is left as it is, and its warning names what is wrong with it.
TEST_F(StringTablesTest, UnusableFilesAreLeftAlone) {
  const std::u16string game = GameEntries(3);
  const std::string no_mark = Utf16Bytes(game, false);
  const std::string utf8 = "IDS_GAME = Text\r\n";
  const std::string odd = Utf16Bytes(game) + "x";
  Write("Italian.ini", no_mark);
  Write("spanish.ini", utf8);
  Write("French.ini", odd);
  Write("german.ini", "");
  test::CategoryCapture core("core", spdlog::level::warn);
  InjectPcStrings(folder_.path());
  EXPECT_EQ(Read("Italian.ini"), no_mark);
  EXPECT_EQ(Read("spanish.ini"), utf8);
  EXPECT_EQ(Read("French.ini"), odd);
  const std::pair<const char*, const char*> faults[] = {
      {"French.ini", "has an odd number of bytes"},
      {"german.ini", "is empty"},
      {"Italian.ini", "has no UTF-16 byte order mark"},
      {"spanish.ini", "has no UTF-16 byte order mark"},
  };
  const std::vector<std::string> texts = core.Texts();
  for (const auto& [name, fault] : faults) {
    SCOPED_TRACE(name);
    const auto line = std::find_if(texts.begin(), texts.end(), [&](const std::string& text) {
      return text.find(File(name).string() + " ") != std::string::npos;
    });
    ASSERT_NE(line, texts.end());
    EXPECT_THAT(*line, HasSubstr(fault));
  }
}

// A folder, a file that cannot be read or an empty file where a language file belongs is passed
// over with a warning naming it, and left as it is.
TEST_F(StringTablesTest, AFileThatCannotBeReadIsNamedAndLeftAlone) {
  for (const test::HostileFile kind : test::kHostileFiles) {
    SCOPED_TRACE(test::HostileFileName(kind));
    test::MakeHostileFile(File("English.ini"), kind);
    test::CategoryCapture core("core", spdlog::level::warn);
    InjectPcStrings(folder_.path());
    PatchStringTableAndContent(nullptr, folder_.path(), folder_.path() / "user");
    ASSERT_FALSE(core.Texts().empty());
    EXPECT_THAT(core.Texts()[0], HasSubstr(File("English.ini").string()));
    EXPECT_EQ(std::filesystem::is_directory(File("English.ini")),
              kind == test::HostileFile::kFolder);
    EXPECT_EQ(std::filesystem::is_symlink(File("English.ini")),
              kind == test::HostileFile::kUnreadable);
  }
}

// Lines may end in LF alone (a file saved by another editor), CR LF, or nothing at the end of the
// file: the entries all stay, the port's texts follow the game's 285 and the English values are
// set on their own lines.
TEST_F(StringTablesTest, LineFeedsAloneAndALastLineWithoutAnEndKeepEveryEntry) {
  std::u16string game;
  for (size_t i = 0; i < kFirstPortTextId - 1; ++i) {
    const std::string line = "IDS_GAME_" + std::to_string(i) + " = Text " + std::to_string(i);
    game += std::u16string(line.begin(), line.end()) + (i % 3 == 0 ? u"\r\n" : u"\n");
  }
  game += u"IDS_DOWNLOADABLE_CONTENT_INFO = Buy it";
  Write("English.ini", Utf16Bytes(game));
  test::CategoryCapture core("core", spdlog::level::warn);
  InjectPcStrings(folder_.path());
  PatchStringTableAndContent(nullptr, folder_.path(), folder_.path() / "user");
  EXPECT_THAT(core.Texts(), ::testing::IsEmpty());
  const std::u16string text = ReadText("English.ini");
  for (size_t i = 0; i < kFirstPortTextId - 1; ++i) {
    const std::string line = "IDS_GAME_" + std::to_string(i) + " = Text " + std::to_string(i) +
                             (i % 3 == 0 ? "\r\n" : "\n");
    ASSERT_NE(text.find(std::u16string(line.begin(), line.end())), std::u16string::npos) << line;
  }
  EXPECT_NE(text.find(u"IDS_DOWNLOADABLE_CONTENT_INFO = Select to install your Glimmerset DLC.\r\n"
                      u"IDS_PC_DISPLAY_MODE = Display Mode\r\n"),
            std::u16string::npos);
}

TEST_F(StringTablesTest, WarnsWhenThePortsTextsDoNotStartAtTheirId) {
  Write("English.ini", Utf16Bytes(GameEntries(280)));
  test::CategoryCapture core("core", spdlog::level::warn);
  InjectPcStrings(folder_.path());
  ASSERT_EQ(core.Texts().size(), 1u);
  EXPECT_THAT(core.Texts()[0], HasSubstr("start at entry 280, not 285"));
}

TEST_F(StringTablesTest, EnglishContentTextsFollowTheInstalledContent) {
  const std::u16string english = GameEntries(2) +
                                 u"IDS_DOWNLOADABLE_CONTENT_INFO = Buy it\r\n"
                                 u"IDS_DOWNLOADABLE_CONTENT = Marketplace\r\n"
                                 u"IDS_RETURN_TO_ARCADE = Return to Arcade\r\n";
  Write("English.ini", Utf16Bytes(english));
  const std::filesystem::path user = folder_.path() / "user";
  const std::filesystem::path content = user / "0000000000000000" / "4E4D2017" / "00000002";

  // A folder of that name does not count.
  std::filesystem::create_directories(content / "CanonInDMajor.xma");
  PatchStringTableAndContent(nullptr, folder_.path(), user);
  EXPECT_EQ(g_dlcInstalled, 0);
  std::u16string text = ReadText("English.ini");
  EXPECT_NE(
      text.find(u"IDS_DOWNLOADABLE_CONTENT_INFO = Select to install your Glimmerset DLC.\r\n"),
      std::u16string::npos);
  EXPECT_NE(text.find(u"IDS_DOWNLOADABLE_CONTENT = Download Content\r\n"), std::u16string::npos);
  EXPECT_NE(text.find(u"IDS_RETURN_TO_ARCADE = Exit Game\r\n"), std::u16string::npos);

  std::filesystem::create_directories(content / "songs");
  std::ofstream(content / "songs" / "CanonInDMajor.xma") << "x";
  PatchStringTableAndContent(nullptr, folder_.path(), user);
  EXPECT_EQ(g_dlcInstalled, 1);
  text = ReadText("English.ini");
  EXPECT_NE(text.find(u"IDS_DOWNLOADABLE_CONTENT_INFO = Glimmerset DLC is already installed.\r\n"),
            std::u16string::npos);

  // Without the info line the file is not touched at all.
  const std::string without = Utf16Bytes(GameEntries(40) + u"IDS_RETURN_TO_ARCADE = Back\r\n");
  Write("English.ini", without);
  PatchStringTableAndContent(nullptr, folder_.path(), user);
  EXPECT_EQ(Read("English.ini"), without);
}

// A language file that cannot be rewritten (a folder in the place of the write's temporary file,
// which refuses root too, as a folder the player may not write to refuses a player) stays as it is
// on disk, is named in a warning, and the game's reads of it get the prepared text: the port's
// lines and its English wording. A file beside it that can be written is rewritten as always, and
// a later start that can write the file writes the same text.
TEST_F(StringTablesTest, AFileThatCannotBeRewrittenIsReadByTheGameFromMemory) {
  const std::string shipped = Utf16Bytes(GameEntries() +
                                         u"IDS_DOWNLOADABLE_CONTENT_INFO = Buy it\r\n"
                                         u"IDS_RETURN_TO_ARCADE = Return to Arcade\r\n");
  Write("English.ini", shipped);
  Write("French.ini", shipped);
  const std::filesystem::path blocked =
      loom::filesystem::AtomicWriteTemporaryPath(File("English.ini"));
  std::filesystem::create_directories(blocked);
  {
    test::CategoryCapture core("core", spdlog::level::warn);
    InjectPcStrings(folder_.path());
    PatchStringTableAndContent(nullptr, folder_.path(), folder_.path() / "user");
    EXPECT_THAT(::testing::PrintToString(core.Texts()),
                HasSubstr("cannot rewrite " + File("English.ini").string()));
  }
  EXPECT_EQ(Read("English.ini"), shipped);
  EXPECT_NE(ReadText("French.ini").find(u"IDS_PC_DISPLAY_MODE = Display Mode"),
            std::u16string::npos);
  EXPECT_FALSE(game::PreparedGameFile(File("French.ini")).has_value());

  // The game opens it by its console path, in its own spelling.
  loom::filesystem::PathConfig roots;
  roots.game_data_root = folder_.path();
  loom::filesystem::DeviceTable devices(roots);
  game::HostGameFiles files(devices);
  const auto GameRead = [&files]() {
    std::unique_ptr<game::GameFile> file =
        files.Open("game:\\UI\\Text\\english.ini", game::FileOpenMode::kRead);
    std::string bytes(file == nullptr ? 0 : file->Size(), '\0');
    uint32_t read = 0;
    if (file != nullptr && !file->Read(bytes.data(), static_cast<uint32_t>(bytes.size()), &read)) {
      read = 0;
    }
    bytes.resize(read);
    return TextOf(bytes);
  };
  const std::u16string text = GameRead();
  EXPECT_NE(text.find(u"\r\nIDS_PC_DISPLAY_MODE = Display Mode\r\n"), std::u16string::npos);
  EXPECT_NE(text.find(u"IDS_PC_SETTING_NOT_SAVED = "), std::u16string::npos);
  EXPECT_NE(text.find(u"IDS_RETURN_TO_ARCADE = Exit Game\r\n"), std::u16string::npos);

  // A later start, a process that holds nothing in memory, can write the file.
  std::filesystem::remove(blocked);
  game::ForgetPreparedGameFile(File("English.ini"));
  InjectPcStrings(folder_.path());
  PatchStringTableAndContent(nullptr, folder_.path(), folder_.path() / "user");
  EXPECT_EQ(ReadText("English.ini"), text);
  EXPECT_FALSE(game::PreparedGameFile(File("English.ini")).has_value());
}

TEST(SetIniLineValue, ReplacesToTheLineEnd) {
  std::u16string text = u"A = 1\r\nKEY = old\r\nB = 2";
  SetIniLineValue(text, u"KEY = ", u"new");
  EXPECT_EQ(text, u"A = 1\r\nKEY = new\r\nB = 2");
  SetIniLineValue(text, u"B = ", u"3");
  EXPECT_EQ(text, u"A = 1\r\nKEY = new\r\nB = 3");
  SetIniLineValue(text, u"MISSING = ", u"x");
  EXPECT_EQ(text, u"A = 1\r\nKEY = new\r\nB = 3");
  std::u16string lf = u"A = 1\nKEY = old\nB = 2\n";
  SetIniLineValue(lf, u"KEY = ", u"new");
  EXPECT_EQ(lf, u"A = 1\nKEY = new\nB = 2\n");
}

// The built game data's language files, as the port prepares them at start, hold at each id the
// port acts on the line of that id's key, in every language; each controller prompt's id holds a
// line that names a button, so that hiding it without a gamepad hides a prompt and nothing else.
TEST_F(StringTablesTest, TheBuiltTablesHoldTheLinesThePortNamesAtTheirIds) {
  const std::filesystem::path built =
      LanguageFolder(std::filesystem::path(FWK_GAMEDATA_DIR) / "assets");
  std::filesystem::create_directories(LanguageFolder(folder_.path()));
  for (const std::string_view name : kLanguageFiles) {
    std::filesystem::copy_file(built / std::string(name), File(name));
  }
  InjectPcStrings(folder_.path());
  for (const std::string_view name : kLanguageFiles) {
    const std::u16string text = ReadText(name);
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
      const size_t end = std::min(text.find(u"\r\n", start), text.size());
      const std::u16string line = text.substr(start, end - start);
      lines.emplace_back(line.begin(), line.end());  // the keys are ASCII
      start = end + 2;
    }
    // The game's 285 lines and the port's, ids 285 to 393.
    ASSERT_EQ(lines.size(), static_cast<size_t>(game::text_ids::kSettingNotSaved) + 1) << name;
    for (const game::text_ids::NamedText& named : game::text_ids::kNamedTexts) {
      const std::string& line = lines[static_cast<size_t>(named.id)];
      EXPECT_EQ(line.substr(0, line.find(" = ")), named.key) << name << " id " << named.id;
    }
    // Each achievement's name, then the line saying what earned it.
    for (const uint32_t achievement : game::text_ids::kAchievementIds) {
      const auto id = static_cast<size_t>(game::text_ids::AchievementNameId(achievement));
      const std::string key = "IDS_ACHIEVEMENT_" + std::to_string(achievement);
      EXPECT_EQ(lines[id].substr(0, lines[id].find(" = ")), key) << name;
      EXPECT_EQ(lines[id + 1].substr(0, lines[id + 1].find(" = ")), key + "_INFO") << name;
      EXPECT_FALSE(game::text_ids::IsControllerPrompt(static_cast<int32_t>(id + 1))) << key;
    }
    for (int32_t id = 0; id < kFirstPortTextId; ++id) {
      if (!game::text_ids::IsControllerPrompt(id)) continue;
      const std::string& line = lines[static_cast<size_t>(id)];
      EXPECT_NE(line.find("~~{"), std::string::npos) << name << " id " << id << ": " << line;
      if (game::text_ids::IsBackPrompt(id)) {
        EXPECT_NE(line.find("~~{B}~~"), std::string::npos) << name << " id " << id;
      }
    }
  }
}

}  // namespace
}  // namespace fwk
