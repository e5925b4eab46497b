/*
 * Builds one song group from a definition file and moves it into the catalogue whole or not at
 * all. Staging works in a private catalogue: it reads the group section, walks the other sections
 * creating songs and parameter sets, then loads parameter files, picture and strings; a refusal on
 * the way destroys the staged group. Committing rechecks the ids and the group limit under the
 * catalogue's lock and hands the records over. The text files of a song-pack item are probed
 * first, because the loaders treat an unreadable file as a damaged disc. Songs must precede the
 * sets that name them.
 */
#include "game/online/song_definitions.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "game/audio/music_stream.h"
#include "game/foundation/crt.h"
#include "game/foundation/disc_error.h"
#include "game/foundation/display_targets.h"
#include "game/foundation/float_convert.h"
#include "game/foundation/game_files.h"
#include "game/foundation/key_point_list.h"
#include "game/module_data.h"
#include "game/online/song_content.h"
#include "game/online/song_parameters.h"
#include "game/script/script_system.h"
#include "game/ui/string_table.h"
#include "runtime/gpu/texture_loader.h"
#include "runtime/logging/logging.h"

namespace game {
namespace {

// Section names agree with a prefix as strncmp with a count of 6 compares them.
constexpr size_t kSectionPrefixLength = 6;

// A text that ends early counts as ending in a null character: "abc" against "abcdef" fails at i =
// 3, while two texts that are equal and end together agree. Characters after the sixth are
// ignored, so a longer prefix would not narrow the match.
bool AgreesWithPrefix(std::string_view name, std::string_view prefix) {
  for (size_t i = 0; i < kSectionPrefixLength; ++i) {
    const char a = i < name.size() ? name[i] : '\0';
    const char b = i < prefix.size() ? prefix[i] : '\0';
    if (a != b) return false;
    if (a == '\0') return true;
  }
  return true;
}

// Only logs. The caller has to return failure itself; the records built so far are freed by their
// local owner or with the staged group.
void Refuse(const DefinitionSource& source, std::string_view section, std::string_view problem) {
  if (!source.packItem.empty()) {
    LOOM_LOG_WARN("game",
                  "Song pack item {}: song definitions {}: [{}] {}; the group is not loaded",
                  source.packItem, source.path, section, problem);
    return;
  }
  LOOM_LOG_WARN("game", "Song definitions {}: [{}] {}; the group is not loaded", source.path,
                section, problem);
}

// The largest text of a song-pack item (its definitions, a parameter file, its strings) that is
// read, as for a chart: far above what one holds; the loaders read a text whole before they look
// at it, so a larger file would hold the start for as long as its reading takes.
constexpr uint64_t kMaxPackTextBytes = 4u << 20;

// A file of a song-pack item that the loaders would find unreadable, which would otherwise be
// a damaged disc, or one larger than `maxBytes`: false, with a warning naming the item, the file
// and what it is for.
bool PackFileReadable(std::string_view item, std::string_view role, std::string_view path,
                      std::string_view outcome = "the item is not loaded",
                      uint64_t maxBytes = std::numeric_limits<uint64_t>::max()) {
  // Opening is the whole test of readability; the contents are not looked at. The file is closed
  // again on return, before the real loader opens it.
  const std::unique_ptr<GameFile> file = GameFiles().Open(path, FileOpenMode::kRead);
  if (file == nullptr) {
    LOOM_LOG_WARN("game", "Song pack item {}: the {} {} cannot be read; {}", item, role, path,
                  outcome);
    return false;
  }
  // A file of exactly `maxBytes` passes, and the default limit lets every size through.
  if (file->Size() > maxBytes) {
    LOOM_LOG_WARN("game", "Song pack item {}: the {} {} is larger than {} bytes; {}", item, role,
                  path, maxBytes, outcome);
    return false;
  }
  return true;
}

// PackFileReadable for a text of the item, which a file too large for one cannot be either.
bool PackTextReadable(std::string_view item, std::string_view role, std::string_view path) {
  // The limit is 4 << 20 = 4,194,304 bytes.
  return PackFileReadable(item, role, path, "the item is not loaded", kMaxPackTextBytes);
}

// Whether a song of a song-pack item can start: its music plays, and the chart of every level
// and the tracks the chart loader reads are there. A song that cannot is named and left out, so
// the player never picks a song that would end the game at its start.
bool PackSongPlayable(std::string_view folder, std::string_view baseName, std::string_view item) {
  const auto& md = md::Data();
  const std::string outcome = fmt::format("song {} is left out", baseName);
  std::string music;
  MakeContentPath(music, folder, baseName);
  // Readability comes first, so a missing file is reported as such and the format check gets a
  // file that opens.
  if (!PackFileReadable(item, "music", music, outcome)) return false;
  std::string why;
  if (const std::string_view problem = MusicStream::FileProblem(music, &why); !problem.empty()) {
    LOOM_LOG_WARN("game", "Song pack item {}: the music {} cannot be played ({}{}{}); {}", item,
                  music, problem, why.empty() ? "" : ": ", why, outcome);
    return false;
  }
  std::string stem;
  MakeContentPath(stem, folder, MusicStream::TrackFilePart(baseName));
  // With three levels this opens three charts and, on the first pass, three tracks plus two side
  // lists each for the eye and target tracks: ten files. The first one that fails ends the check,
  // so a song gets one warning.
  for (int32_t level = 0; level < static_cast<int32_t>(md.kSongChartTexts.size()); ++level) {
    std::array<std::string, 4> paths;
    // Cannot return false here: `level` runs over the same table whose size bounds the kind.
    BuildSongFilePaths(stem, paths, level);
    if (!PackFileReadable(item, "chart", paths[0], outcome)) return false;
    if (level > 0) continue;  // the tracks are the same for every level
    for (size_t track = 1; track < paths.size(); ++track) {
      if (!PackFileReadable(item, "track", paths[track], outcome)) return false;
      // The launch sites have no further lists.
      for (int side = 0; side < 2 && track < 3; ++side) {
        if (!PackFileReadable(item, "track", Vector3SideListPath(paths[track], side), outcome)) {
          return false;
        }
      }
    }
  }
  return true;
}

// Reads the keys in order, each only when every one before it was found; warns of the first
// missing one. `read(key, destination)` does one lookup.
struct RequiredKeys {
  const DefinitionSource& source;
  std::string_view section;
  // Stays false after the first miss, so a caller can make a run of reads and test once at the
  // end. Destinations after the miss are not written.
  bool found = true;

  template <typename T, typename Reader>
  void Read(std::string_view key, T& out, Reader&& reader) {
    if (!found) return;
    if (!reader(source.ini, section, key, out)) {
      found = false;
      Refuse(source, section, fmt::format("has no key {}", key));
    }
  }
  void Int(std::string_view key, int32_t& out) { Read(key, out, IniGetInt); }
  void Float(std::string_view key, float& out) { Read(key, out, IniGetFloat); }
  void String(std::string_view key, std::string& out) { Read(key, out, IniGetString); }
};

// Reads the view keys into [variant][difficulty].
void ReadViewIds(RequiredKeys& keys, const std::array<std::string, 6>& names, ViewIds& ids) {
  // The names come variant by variant: k = 4 goes to [4 / 3][4 % 3] = [1][1], the second variant's
  // middle difficulty.
  for (size_t k = 0; k < names.size(); ++k) keys.Int(names[k], ids[k / 3][k % 3]);
}

}  // namespace

// The result tells only whether the key exists; text that is no number is not reported. A missing
// key leaves `out` alone, which lets optional keys keep the defaults their constructors set.
bool IniGetInt(const IniFile& ini, std::string_view section, std::string_view key, int32_t& out) {
  const std::string* value = ini.GetValue(section, key);
  if (value == nullptr) return false;
  out = CrtAtoi(*value);
  return true;
}

bool IniGetFloat(const IniFile& ini, std::string_view section, std::string_view key, float& out) {
  const std::string* value = ini.GetValue(section, key);
  if (value == nullptr) return false;
  out = DoubleToFloat(CrtAtof(*value));
  return true;
}

bool IniGetString(const IniFile& ini, std::string_view section, std::string_view key,
                  std::string& out) {
  const std::string* value = ini.GetValue(section, key);
  if (value == nullptr) return false;
  out = *value;
  return true;
}

// The guard is needed because a negative n would become a huge index in the cast to size_t.
const std::string* IniGetSectionName(const IniFile& ini, int32_t n) {
  return n < 0 ? nullptr : ini.GetSectionName(static_cast<size_t>(n));
}

// Adds no separator, so a folder has to carry its own trailing one. The result is built apart and
// moved in last, so `out` may be the very string that `folder` or `name` views.
void MakeContentPath(std::string& out, std::string_view folder, std::string_view name) {
  std::string path;
  path.reserve(folder.size() + name.size());
  path.append(folder).append(name);
  out = std::move(path);
}

// On success the caller gets a raw pointer and must give it an owner before it can return. A
// missing key frees the half-filled group and sets `out` to null.
bool CreateSongGroup(const DefinitionSource& source, SongGroup*& out) {
  const auto& md = md::Data();
  auto group = std::make_unique<SongGroup>();
  RequiredKeys keys{source, md.kGroupSectionName};
  keys.Int(md.kIdKey, group->id);
  keys.String(md.kGroupTitleKey, group->titleKey);
  ReadViewIds(keys, md.kGroupViewKeys, group->viewIds);
  keys.Float(md.kGroupValue1Key, group->values[0]);
  keys.Float(md.kGroupValue2Key, group->values[1]);
  out = keys.found ? group.release() : nullptr;
  return out != nullptr;
}

// Ownership changes hands midway: up to the release a refusal frees the song here, afterwards the
// group's chain holds it and the staged group's destructor frees it.
bool CreateSong(SongCatalogue& catalogue, const DefinitionSource& source, std::string_view section,
                SongGroup& group) {
  const auto& md = md::Data();
  auto song = std::make_unique<Song>();
  song->group = &group;
  RequiredKeys keys{source, section};
  keys.Int(md.kIdKey, song->id);
  keys.String(md.kSongBaseNameKey, song->baseName);
  keys.String(md.kSongTitleKey, song->titleKey);
  ReadViewIds(keys, md.kSongViewKeys, song->viewIds);
  for (size_t k = 0; k < md.kSongTripleKeys.size(); ++k) {
    // The keys come in pairs: k = 5 lands in triples[2][1], and index 2 of a triple is not
    // written.
    keys.Float(md.kSongTripleKeys[k], song->triples[k / 2][k % 2]);
  }
  if (!keys.found) return false;
  if (song->id < 0 || song->id > kMaxSongId) {
    Refuse(source, section, fmt::format("has song id {}, outside 0 to {}", song->id, kMaxSongId));
    return false;
  }
  // songCount is the number already in, so at 9 the tenth song is let in and at 10 the eleventh is
  // refused.
  if (group.songCount >= kMaxSongsPerGroup) {
    Refuse(source, section,
           fmt::format("is song {} of its group, more than {}", group.songCount + 1,
                       kMaxSongsPerGroup));
    return false;
  }
  Song* const added = song.release();
  // Chain first, list second: RemoveGroup frees what the chain reaches, so a song refused for its
  // id just below still goes with the group. Without this link nothing would own it.
  group.AddSong(added);
  // Two kinds of duplicate are caught: FindListItem looks among the songs already in the target,
  // InsertSong among those staged from this file.
  if (source.target.FindListItem(added->id) != nullptr || !catalogue.InsertSong(added)) {
    Refuse(source, section, fmt::format("has song id {}, which another song has", added->id));
    return false;
  }
  return true;
}

// Works in three parts: the required keys, the link to a song for a set outside the pool, and
// optional values. Songs are looked up only within the group and among those already created, so a
// set's section must come after its song's.
bool CreateParameterSet(SongCatalogue& catalogue, const DefinitionSource& source,
                        std::string_view section, SongGroup& group) {
  const auto& md = md::Data();
  auto set = std::make_unique<SongParameterSet>();
  set->group = &group;
  RequiredKeys keys{source, section};
  keys.Int(md.kIdKey, set->id);
  keys.String(md.kSongBaseNameKey, set->firstFile);
  if (!keys.found) return false;

  IniGetString(source.ini, section, md.kSetSecondFileKey, set->secondFile);
  int32_t pool = 0;
  // Only the value 1 makes a pool set. A 2 or a missing key leaves 0, and the song name and slot
  // are then required.
  if (IniGetInt(source.ini, section, md.kSetPoolKey, pool)) set->pool = pool == 1 ? 1 : 0;
  if (set->pool == 0) {
    std::string songName;
    keys.String(md.kSetSongNameKey, songName);
    keys.Int(md.kSetSlotKey, set->slot);
    if (!keys.found) return false;
    if (set->slot < 0 || set->slot >= kDifficultySlots) {
      Refuse(
          source, section,
          fmt::format("has difficulty slot {}, outside 0 to {}", set->slot, kDifficultySlots - 1));
      return false;
    }
    // Finding no match is not an error: the set stays in the group with a null song, as happens to
    // the sets of a song-pack song that was left out. If two sets name the same song and slot, the
    // song keeps the later one.
    for (int32_t n = 0; n < group.songCount; ++n) {
      Song* song = group.GetNthSong(n);
      if (song != nullptr && song->baseName == songName) {
        set->song = song;
        // The raw pointer stays good because nothing returns between here and the release below,
        // which keeps the same address.
        song->parameterSets[static_cast<size_t>(set->slot)] = set.get();
        break;
      }
    }
  }
  ParameterTable& table = set->tables[0];
  // Only tables[0] is filled here, before the parameter files are read. An absent key leaves its
  // field as the constructor set it.
  IniGetFloat(source.ini, section, md.kSetValue3Key, table.headerValue3);
  IniGetFloat(source.ini, section, md.kSetValue4Key, table.value4);
  IniGetFloat(source.ini, section, md.kSetValue5Key, table.value5);
  IniGetFloat(source.ini, section, md.kSetValue6Key, table.value6);
  IniGetFloat(source.ini, section, md.kSetValue7Key, table.value7);

  SongParameterSet* const added = set.release();
  // As with songs, the chain takes the set before the id test, so a refused set is freed with its
  // group.
  group.AddParameterSet(added);
  if (source.target.FindInThirdList(added->id) != nullptr || !catalogue.InsertParameterSet(added)) {
    Refuse(source, section,
           fmt::format("has parameter set id {}, which another set has", added->id));
    return false;
  }
  return true;
}

// Walks the group's set chain, so the sections must have been read first. A song-pack file is
// probed just before its load and the first bad one ends the walk; tables already filled stay in a
// group that the caller then discards.
bool SongGroup::LoadParameterFiles(std::string_view folder, std::string_view packItem) {
  const auto& md = md::Data();
  const auto readable = [&](const std::string& path) {
    return packItem.empty() || PackTextReadable(packItem, "parameter file", path);
  };
  for (SongParameterSet* set = firstParameterSet; set != nullptr; set = set->next) {
    std::string first;
    MakeContentPath(first, folder, set->firstFile);
    if (!readable(first)) return false;
    // An empty name selects the one-file load; joining it would give the bare folder path.
    if (set->secondFile.empty()) {
      if (!LoadSongParameters(set->tables, first)) ReportDiscError(md.kParameterFileMessage);
    } else {
      std::string second;
      MakeContentPath(second, folder, set->secondFile);
      if (!readable(second)) return false;
      if (!LoadSongParameters(set->tables, first, second)) {
        ReportDiscError(md.kParameterFilesMessage);
      }
    }
  }
  return true;
}

// Needs the graphics device to exist. When a song-pack item is refused, `picture` stays null and
// the group has no texture to release.
bool SongGroup::LoadTexture(std::string_view folder, std::string_view packItem) {
  const auto& md = md::Data();
  std::string path;
  MakeContentPath(path, folder, md.kGroupPictureFile);
  loom::gpu::D3DTexture* texture = nullptr;
  if (loom::gpu::D3DXCreateTextureFromFile(Display().device, path.c_str(), &texture) !=
      loom::gpu::kOk) {
    if (!packItem.empty()) {
      LOOM_LOG_WARN("game",
                    "Song pack item {}: the group picture {} cannot be loaded (a folder, not a "
                    "picture, or too large); the item is not loaded",
                    packItem, path);
      return false;
    }
    LOOM_LOG_ERROR("game", "Group picture {} cannot be loaded", path);
    ReportDiscError(md.kGroupPictureMessage);
  }
  picture = texture;
  return true;
}

// A null group_ means nothing was staged, or the group was moved to another holder or committed,
// so there is nothing to free. Otherwise the private catalogue still owns the group and removes it
// with its songs, sets and picture.
StagedGroup::~StagedGroup() {
  if (group_ != nullptr) own_->RemoveGroup(group_->id);
}

// The source gets a new empty catalogue, so its own_ can still be dereferenced, and a null group_,
// so the group is freed once, by the new holder.
StagedGroup::StagedGroup(StagedGroup&& other) noexcept
    : own_(std::move(other.own_)), group_(std::exchange(other.group_, nullptr)) {
  other.own_ = std::make_unique<SongCatalogue>();
}

// The target is only read. An early `return staged` hands back an empty result; once the group is
// in, refusals return `{}` instead, and leaving the function destroys `staged` with all that was
// loaded into it.
StagedGroup StageSongDefinitions(const SongCatalogue& target, std::string_view folder,
                                 std::string_view packItem) {
  const auto& md = md::Data();
  const bool pack = !packItem.empty();
  StagedGroup staged;
  std::string path;
  MakeContentPath(path, folder, md.kSongDefinitionFile);
  if (pack && !PackTextReadable(packItem, "song definitions", path)) return staged;
  IniFile ini;
  if (!ini.Load(path)) {
    LOOM_LOG_WARN("game", "Song definitions {} do not parse; the group is not loaded", path);
    return staged;
  }
  const DefinitionSource source{ini, path, target, packItem};
  SongGroup* group = nullptr;
  if (!CreateSongGroup(source, group)) return staged;
  // The group gets its owner before the first test that can refuse it, so each return below frees
  // it.
  staged.own_->InsertGroup(group);
  staged.group_ = group;
  if (target.FindGroup(group->id) != nullptr) {
    Refuse(source, md.kGroupSectionName,
           fmt::format("has group id {}, which another group has", group->id));
    return {};
  }
  // With five groups in the target this one becomes the sixth and passes; with six it is refused.
  if (target.groups.size() >= kMaxSongGroups) {
    Refuse(source, md.kGroupSectionName,
           fmt::format("with group id {} would be group {}, more than {}", group->id,
                       target.groups.size() + 1, kMaxSongGroups));
    return {};
  }
  group->folder = std::string(folder);

  // Starts at 1, so section 0 is not looked at here; the group's own values were read by section
  // name above. Sections that match neither prefix are passed over.
  for (int32_t n = 1; const std::string* name = IniGetSectionName(ini, n); ++n) {
    bool created = true;
    if (AgreesWithPrefix(*name, md.kSongSectionPrefix)) {
      std::string baseName;
      // Without a base name the check is bypassed and CreateSong refuses the group for the missing
      // key. An unplayable song costs only itself, whereas a song that CreateSong refuses costs
      // the whole group.
      if (pack && IniGetString(ini, *name, md.kSongBaseNameKey, baseName) &&
          !PackSongPlayable(folder, baseName, packItem)) {
        continue;
      }
      created = CreateSong(*staged.own_, source, *name, *group);
    } else if (AgreesWithPrefix(*name, md.kParameterSetSectionPrefix)) {
      created = CreateParameterSet(*staged.own_, source, *name, *group);
    }
    if (!created) return {};
  }

  // The string file comes last: it adds to the live table, which a group refused after it would
  // leave holding its texts.
  if (!group->LoadParameterFiles(folder, packItem) || !group->LoadTexture(folder, packItem)) {
    return {};
  }
  // Id 0 is the disc's group: it gets no extra string file and keeps isContent at 0.
  if (group->id != 0) {
    if (pack &&
        !PackTextReadable(packItem, "string file", StringTable::ExtraFilePath(group->id, folder))) {
      return {};
    }
    Strings().LoadExtraFile(Scripts().L(), group->id, folder);
    group->isContent = 1;
  }
  return staged;
}

SongGroup* CommitStagedGroup(SongCatalogue& target, StagedGroup& staged) {
  SongGroup* const group = staged.group_;
  if (group == nullptr) return nullptr;
  SongCatalogue& own = *staged.own_;
  loom::kernel::CriticalSection& lock = CatalogueLock();
  lock.Enter();
  // The tests from staging are repeated because staging does not take this lock. All of them are
  // made before the first insertion, so a clash leaves the target unchanged and the inserts below
  // do not meet a taken id.
  bool free = target.FindGroup(group->id) == nullptr && target.groups.size() < kMaxSongGroups;
  own.songs.ForEach([&](const Song* song) { free &= target.FindListItem(song->id) == nullptr; });
  own.parameterSets.ForEach(
      [&](const SongParameterSet* set) { free &= target.FindInThirdList(set->id) == nullptr; });
  if (free) {
    target.InsertGroup(group);
    own.songs.ForEach([&](Song* song) { target.InsertSong(song); });
    own.parameterSets.ForEach([&](SongParameterSet* set) { target.InsertParameterSet(set); });
    // The target owns the records from here on. Emptying the private lists and clearing group_
    // keeps the staged group's destructor from freeing them.
    own.groups.Clear();
    own.songs.Clear();
    own.parameterSets.Clear();
    staged.group_ = nullptr;
  }
  lock.Leave();
  // Logged after the lock is left, so the frame tick does not wait for it. `staged` still holds
  // the group, so its id can be read.
  if (!free) {
    LOOM_LOG_ERROR("game", "Song group {} was not moved in: its ids were taken meanwhile",
                   group->id);
    return nullptr;
  }
  return group;
}

// Null covers both a refused file and a refused commit, since committing an empty staged group
// gives null.
SongGroup* LoadSongDefinitions(SongCatalogue& catalogue, std::string_view folder) {
  StagedGroup staged = StageSongDefinitions(catalogue, folder);
  return CommitStagedGroup(catalogue, staged);
}

void LogSongCatalogue(const SongCatalogue& catalogue) {
  LOOM_LOG_INFO("game", "song catalogue: {} groups, {} songs, {} parameter sets",
                catalogue.groups.size(), catalogue.songs.size(), catalogue.parameterSets.size());
}

// The disc goes first, so on a clash of ids the song-pack item is the one refused. A disc failure
// is logged and the song pack is still loaded.
void LoadSongCatalogue(SongCatalogue& catalogue) {
  const auto& md = md::Data();
  if (LoadSongDefinitions(catalogue, md.kDiscSongFolder) == nullptr) {
    LOOM_LOG_ERROR("game", "The disc's songs in {} did not load", md.kDiscSongFolder);
  }
  LoadDownloadableContent(catalogue);
}

}  // namespace game
