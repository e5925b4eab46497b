// game/online/song_definitions.h: loading a song folder's definition file, an INI document with
// one group section, song sections and parameter-set sections (names and keys are module data),
// into one group of the song catalogue with its songs and sets, their parameter files, the
// group's picture and, for a song-pack group, its extra string file.
//
// A load builds the group in a catalogue of its own. Its ids are checked against the catalogue it
// is for as it goes, so a group refused here is refused exactly where the catalogue would refuse
// it; only the finished group is moved in, under CatalogueLock(). Besides a missing key and an id
// already taken, a record is refused when it would break a table the player records index: a
// song id outside 0 to 34, a difficulty slot outside 0 to 2, an eleventh song in a group, a
// seventh group. A refused record refuses its whole group, with a warning naming the file, the
// section and the value.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "game/foundation/ini_file.h"
#include "game/online/song_catalogue.h"

namespace game {

// The INI value readers: false, and the destination unchanged, when the section or key is absent.
// A key present with an empty value is found (0, 0.0, an empty text). Integers convert as the C
// library's atoi, floats as its atof narrowed to 32 bits; texts are taken whole.
bool IniGetInt(const IniFile& ini, std::string_view section, std::string_view key, int32_t& out);
bool IniGetFloat(const IniFile& ini, std::string_view section, std::string_view key, float& out);
bool IniGetString(const IniFile& ini, std::string_view section, std::string_view key,
                  std::string& out);
// The name of the n-th section in file order, or null.
const std::string* IniGetSectionName(const IniFile& ini, int32_t n);

// out = folder followed by name, no separator added.
void MakeContentPath(std::string& out, std::string_view folder, std::string_view name);

// What a record's creation reads from: the document, the file it came from and the song-pack
// item that holds it (empty for the disc's; both for warnings), and the catalogue the group is
// for, whose ids the new records must not take.
struct DefinitionSource {
  const IniFile& ini;
  std::string_view path;
  const SongCatalogue& target;
  std::string_view packItem = {};
};

// The group section's record; null when a key is missing.
bool CreateSongGroup(const DefinitionSource& source, SongGroup*& out);
// Reads a song or set section, chains the record into the group and inserts it into `catalogue`
// (the group's own). False when a key is missing, a value breaks a table or the id is taken (in
// `catalogue` or the target); the record then stays only in the group's chain or is freed.
bool CreateSong(SongCatalogue& catalogue, const DefinitionSource& source, std::string_view section,
                SongGroup& group);
bool CreateParameterSet(SongCatalogue& catalogue, const DefinitionSource& source,
                        std::string_view section, SongGroup& group);

// A group built apart from the catalogue it is for. Freed with everything it holds unless it was
// moved in.
class StagedGroup {
 public:
  StagedGroup() = default;
  ~StagedGroup();
  StagedGroup(StagedGroup&&) noexcept;
  StagedGroup& operator=(StagedGroup&&) = delete;
  StagedGroup(const StagedGroup&) = delete;

  SongGroup* group() const { return group_; }
  explicit operator bool() const { return group_ != nullptr; }

 private:
  friend StagedGroup StageSongDefinitions(const SongCatalogue& target, std::string_view folder,
                                          std::string_view packItem);
  friend SongGroup* CommitStagedGroup(SongCatalogue& target, StagedGroup& staged);

  std::unique_ptr<SongCatalogue> own_ = std::make_unique<SongCatalogue>();
  SongGroup* group_ = nullptr;
};

// Every step of a load but the last: the file folder + definition name, the group, its songs and
// sets (the first section is never one), the parameter files, the picture and the string file of
// a song-pack group. Empty when the group is refused. For the disc's folder (`packItem` empty)
// files that cannot be read end in the disc-error path. A song-pack item (`packItem` its name)
// may be damaged without the disc being so: a definition, parameter or string file that cannot
// be read or a picture that cannot be loaded refuses the group, and a song whose music cannot be
// played or whose chart or track files cannot be read is left out, each with a warning naming
// the item and the file.
StagedGroup StageSongDefinitions(const SongCatalogue& target, std::string_view folder,
                                 std::string_view packItem = {});
// Moves the group and its records into `target` under CatalogueLock(); null (and the group
// freed) if its ids were taken meanwhile.
SongGroup* CommitStagedGroup(SongCatalogue& target, StagedGroup& staged);

// Stage and commit: the new group, or null.
SongGroup* LoadSongDefinitions(SongCatalogue& catalogue, std::string_view folder);

// The start-up load: the disc's folder, then the song pack; logs the catalogue's size.
void LoadSongCatalogue(SongCatalogue& catalogue);
// "song catalogue: <g> groups, <s> songs, <p> parameter sets", at info level, after every load
// and refresh.
void LogSongCatalogue(const SongCatalogue& catalogue);

}  // namespace game
