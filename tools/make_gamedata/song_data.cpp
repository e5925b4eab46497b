/*
 * Builds the song catalogue's files in memory as path and byte pairs; nothing here touches the
 * disk. SongDefinitionFiles walks the song groups and collects each one's files in a single list.
 * For a group, GroupAndSongs starts the definition text, and AddSets then extends that text and
 * the file list together, so the parameter files it names are the ones produced. Groups other than
 * 0 also get string tables, whose title keys are the ones the definition text refers to. The text
 * is turned into bytes last, once its sections are complete.
 */
#include "tools/make_gamedata/song_data.h"

#include <string>
#include <string_view>
#include <utility>

#include "game/module_data.h"
#include "tools/common/synthetic_songs.h"
#include "tools/common/text_files.h"

namespace tools {
namespace {

namespace fs = std::filesystem;

// The languages whose names the string files of song-pack groups carry.
constexpr std::string_view kLanguageNames[] = {"English", "French", "german", "Italian", "spanish"};

// Copies the characters unchanged, with no terminator and no newline conversion, so callers put
// the exact line endings in the text.
std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Append-only text in which a key belongs to the section opened last, so the order of the chained
// calls decides the file's structure.
class IniText {
 public:
  IniText& Section(std::string_view name) {
    text_ += "[" + std::string(name) + "]\r\n";
    return *this;
  }
  // The value's type picks the ToText overload. A size_t converts equally well to int32_t and
  // double, which is ambiguous, so callers cast such sums to int32_t.
  template <typename T>
  IniText& Key(std::string_view key, const T& value) {
    text_ += std::string(key) + " = " + ToText(value) + "\r\n";
    return *this;
  }
  const std::string& text() const { return text_; }

 private:
  static std::string ToText(std::string_view value) { return std::string(value); }
  static std::string ToText(const std::string& value) { return value; }
  // String literals need this overload: without it they would convert equally well to
  // std::string_view and std::string, and the call would not compile.
  static std::string ToText(const char* value) { return value; }
  static std::string ToText(int32_t value) { return std::to_string(value); }
  static std::string ToText(double value) {
    // std::to_string prints six decimals, so 1.5 arrives as "1.500000" and leaves as "1.5". 2.0 is
    // stripped to "2." and gets one zero back, giving "2.0".
    std::string text = std::to_string(value);
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.push_back('0');
    return text;
  }

  std::string text_;
};

// A parameter file: with headers, the three header lines (CR LF), then `points` point lines
// ended by a line feed alone; the numbers differ from file to file.
std::string ParameterFile(int seed, bool headers, int points) {
  const auto& md = game::md::Data();
  std::string text;
  if (headers) {
    // Seed 20 gives 3.25, 0.5 and 110 in the three header lines.
    text += md.kParameterHeaderKeyword1 + std::to_string(1 + seed % 3) + ".25\r\n";
    text += md.kParameterHeaderKeyword2 + "0." + std::to_string(5 + seed % 4) + "\r\n";
    text += md.kParameterHeaderKeyword3 + std::to_string(90 + seed) + "\r\n";
  }
  for (int k = 0; k < points; ++k) {
    // With seed 1 the first line is "1 0", a tab and "10.5"; the sixth is "6 10", a tab and "5.5".
    text += std::to_string(seed + k) + " " + std::to_string(k * 2) + "\t" + std::to_string(10 - k) +
            ".5\n";
  }
  return text;
}

// A group picture: a colour ramp, one hue per group.
std::vector<uint8_t> GroupPicture(int32_t groupId) {
  constexpr uint32_t kWidth = 256;
  constexpr uint32_t kHeight = 128;
  std::vector<uint8_t> rgba(kWidth * kHeight * 4);
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      uint8_t* pixel = &rgba[(y * kWidth + x) * 4];
      pixel[0] = static_cast<uint8_t>(x);
      // Doubling y spreads 128 rows over 0 to 254, which still fits the byte.
      pixel[1] = static_cast<uint8_t>(y * 2);
      pixel[2] = static_cast<uint8_t>(groupId * 60);
      pixel[3] = 0xFF;
    }
  }
  return PngFileBytes(kWidth, kHeight, rgba);
}

// The group section and one song section per song of the group, in the list's order.
IniText GroupAndSongs(const SyntheticSongGroup& group) {
  const auto& md = game::md::Data();
  IniText ini;
  ini.Section(md.kGroupSectionName).Key(md.kIdKey, group.id).Key(md.kGroupTitleKey, group.titleKey);
  for (size_t k = 0; k < md.kGroupViewKeys.size(); ++k) {
    // Group 1 gets 110, 111 and so on, so groups' values stay distinct for up to ten keys.
    ini.Key(md.kGroupViewKeys[k], static_cast<int32_t>(100 + 10 * group.id + k));
  }
  ini.Key(md.kGroupValue1Key, 1.5 + group.id).Key(md.kGroupValue2Key, 0.25 * (group.id + 1));
  // Counts only this group's songs, so section numbers run from 1 without gaps even where the list
  // mixes groups.
  int track = 1;
  for (const SyntheticSong& song : kSyntheticSongs) {
    if (song.groupId != group.id) continue;
    ini.Section(md.kSongSectionPrefix + std::to_string(track++))
        .Key(md.kIdKey, song.id)
        .Key(md.kSongBaseNameKey, song.baseName)
        .Key(md.kSongTitleKey, song.titleKey);
    for (size_t k = 0; k < md.kSongViewKeys.size(); ++k) {
      ini.Key(md.kSongViewKeys[k], static_cast<int32_t>(1000 + 10 * song.id + k));
    }
    for (size_t k = 0; k < md.kSongTripleKeys.size(); ++k) {
      ini.Key(md.kSongTripleKeys[k], song.id + 0.5 * static_cast<double>(k));
    }
  }
  return ini;
}

// The empty strings act as switches in AddSets; slot is ignored when songName is empty.
struct SetSpec {
  int32_t id;
  std::string firstFile;
  std::string secondFile;  // empty: one file
  std::string songName;    // empty: a pool set
  int32_t slot;
  bool headers;
};

void AddSets(IniText& ini, std::vector<DataFile>& files, const fs::path& folder,
             const std::vector<SetSpec>& sets) {
  const auto& md = game::md::Data();
  // Numbering follows the position in `sets`, not the id, and restarts with each call. A second
  // call on the same text would therefore repeat section names.
  int section = 1;
  for (const SetSpec& set : sets) {
    ini.Section(md.kParameterSetSectionPrefix + std::to_string(section++))
        .Key(md.kIdKey, set.id)
        .Key(md.kSongBaseNameKey, set.firstFile);
    files.push_back({folder / set.firstFile, Bytes(ParameterFile(set.id, set.headers, 6))});
    if (!set.secondFile.empty()) {
      ini.Key(md.kSetSecondFileKey, set.secondFile);
      // The offset of 50 gives the second file other numbers than the first: set 5 uses seeds 5
      // and 55. It has no header lines and four points instead of six.
      files.push_back({folder / set.secondFile, Bytes(ParameterFile(set.id + 50, false, 4))});
    }
    if (set.songName.empty()) {
      ini.Key(md.kSetPoolKey, 1);
    } else {
      ini.Key(md.kSetSongNameKey, set.songName).Key(md.kSetSlotKey, set.slot);
    }
    ini.Key(md.kSetValue4Key, 0.5 + set.id).Key(md.kSetValue5Key, 2.0).Key(md.kSetValue7Key, 0.75);
  }
}

// The format's conversions in order: the folder ("%s", left empty here), the language ("%s"),
// the group id ("%d").
std::string ExtraStringFileName(std::string_view format, std::string_view language,
                                int32_t groupId) {
  std::string name;
  int strings = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    // A lone '%' at the very end is copied as it stands.
    if (format[i] != '%' || i + 1 == format.size()) {
      name += format[i];
      continue;
    }
    const char conversion = format[++i];
    // The counter advances only on "%s", so the first adds nothing, the second adds the language
    // and later ones add nothing. With "French" and group 2, "%sa_%s_%d.txt" becomes
    // "a_French_2.txt".
    if (conversion == 's' && strings++ == 1) name += language;
    if (conversion == 'd') name += std::to_string(groupId);
    if (conversion == '%') name += '%';
  }
  return name;
}

// Widens byte by byte without decoding, so the text has to be ASCII.
std::u16string Wide(std::string_view text) { return {text.begin(), text.end()}; }

// The group's extra string file for every language: its title and its songs' titles.
void AddStringFiles(std::vector<DataFile>& files, const fs::path& folder,
                    const SyntheticSongGroup& group) {
  const auto& md = game::md::Data();
  for (const std::string_view language : kLanguageNames) {
    // Only the group's title carries the language, as in "Title (French)"; song titles are the
    // same in every language's file.
    std::vector<std::pair<std::u16string, std::u16string>> lines = {
        {Wide(group.titleKey), Wide(group.displayName) + u" (" + Wide(language) + u")"}};
    for (const SyntheticSong& song : kSyntheticSongs) {
      if (song.groupId == group.id) lines.emplace_back(Wide(song.titleKey), Wide(song.title));
    }
    // The string table names the file from the item's folder, which this path already is.
    const std::string file = ExtraStringFileName(md.kExtraStringFileFormat, language, group.id);
    files.push_back({folder / file, StringTableFileBytes(lines)});
  }
}

}  // namespace

std::vector<DataFile> SongDefinitionFiles() {
  const auto& md = game::md::Data();
  std::vector<DataFile> files;
  for (const SyntheticSongGroup& group : kSyntheticSongGroups) {
    const fs::path folder(group.hostFolder);
    IniText ini = GroupAndSongs(group);
    std::vector<SetSpec> sets;
    if (group.id == 0) {
      // Every slot of one song, a pool set, a set of two files, and a section of neither kind.
      sets = {{1, "lantern_waltz_set0.txt", "", "lantern_waltz.wav", 0, true},
              {2, "lantern_waltz_set1.txt", "", "lantern_waltz.wav", 1, false},
              {3, "lantern_waltz_set2.txt", "", "lantern_waltz.wav", 2, true},
              {4, "pool_set.txt", "", "", 0, false},
              {5, "ember_steps_set1a.txt", "ember_steps_set1b.txt", "ember_steps.wav", 1, true}};
    } else {
      // The first song of the group in list order. It is dereferenced below, so every group other
      // than 0 needs at least one song.
      const SyntheticSong* first = nullptr;
      for (const SyntheticSong& song : kSyntheticSongs) {
        if (song.groupId == group.id && first == nullptr) first = &song;
      }
      // Group 1 gets set id 20 and no header lines, group 2 gets id 40 with them; these ids stay
      // clear of group 0's 1 to 5.
      sets = {{20 * group.id, std::string(SyntheticSongFilePart(*first)) + "_set0.txt", "",
               std::string(first->baseName), 0, group.id % 2 == 0}};
      AddStringFiles(files, folder, group);
      std::string display(group.displayName);
      // The display name goes beside the items, in the content folder itself, not in the group's
      // own folder.
      files.push_back(
          {fs::path(kSyntheticContentHostFolder) / (std::string(group.itemName) + ".name"),
           Bytes(display + "\r\n")});
    }
    AddSets(ini, files, folder, sets);
    if (group.id == 0) ini.Section("Credits").Key("Composer", "Flarewick synthetic data");
    // Bytes copies the text as it is now, so any section has to be added before this point.
    files.push_back({folder / md.kSongDefinitionFile, Bytes(ini.text())});
    files.push_back({folder / md.kGroupPictureFile, GroupPicture(group.id)});
  }
  return files;
}

}  // namespace tools
