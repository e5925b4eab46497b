// game/online/song_catalogue.h: the song catalogue, the game's one table of playable content:
// the song groups (the disc's own and one per installed song-pack item), their songs and the
// song parameter sets, each list kept ascending by id (compared unsigned, so -1 sorts last).
// Every song and set also sits in the chain of its group, in load order.
//
// The catalogue owns the records in its lists; they are freed only by RemoveGroup, which takes
// exactly what the group's chains reach. It is built empty before the game's main function and
// filled by the start-up job. Afterwards only the song-pack refresh changes it, on the job thread:
// it builds each group apart and moves it in, and removes groups, under CatalogueLock(), which
// the frame tick holds for its whole run, so main-thread readers never see a catalogue change
// under them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "game/foundation/ptr_list.h"
#include "runtime/content/content_service.h"
#include "runtime/kernel/critical_section.h"

namespace loom::gpu {
struct D3DTexture;
}

namespace game {

struct SongGroup;
struct Song;
struct SongParameterSet;

inline constexpr int kDifficultySlots = 3;
// What the per-song and per-group tables of the player records hold: song ids 0 to 34, ten
// songs a group, six groups.
inline constexpr int32_t kMaxSongId = 34;
inline constexpr int32_t kMaxSongsPerGroup = 10;
inline constexpr uint32_t kMaxSongGroups = 6;
// The user index the song pack's items are enumerated and opened with: no particular user.
inline constexpr uint32_t kContentUserIndex = 254;

// Leaderboard view ids, [play variant 0..1][difficulty 0..2]; 0 means none.
using ViewIds = std::array<std::array<int32_t, kDifficultySlots>, 2>;

struct ParameterPoint {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};

// One parameter file's values: three header values, the definition's values 4 to 7, and the
// points (pointCount of them).
struct ParameterTable {
  ParameterTable();

  int32_t pointCount = 0;
  float headerValue1;  // default A after construction
  float headerValue2;
  float headerValue3;
  float value4;
  float value5;  // default B after construction
  float value6;
  float value7;
  std::vector<ParameterPoint> points;
};

struct SongGroup {
  SongGroup();
  ~SongGroup();
  SongGroup(const SongGroup&) = delete;
  SongGroup& operator=(const SongGroup&) = delete;

  int32_t id = -1;  // 0 for the disc's group
  std::string titleKey;
  std::string folder;    // where the group's files are; a song-pack group's lies under rootName
  std::string rootName;  // the song-pack item's own root name (at most 15 characters)
  uint8_t isContent = 0;
  uint8_t contentOpen = 0;  // the item is open under rootName
  uint32_t deviceType = 0;
  loom::gpu::D3DTexture* picture = nullptr;  // released with the group
  std::array<float, 3> values;               // two loaded, the third never; default B
  ViewIds viewIds{};
  int32_t parameterSetCount = 0;
  SongParameterSet* firstParameterSet = nullptr;
  int32_t songCount = 0;
  Song* firstSong = nullptr;
  std::unique_ptr<loom::content::ContentData> content;  // the group's own copy, song pack only

  // Appends to the group's song chain (the song's own next link is not cleared).
  void AddSong(Song* song);
  void AddParameterSet(SongParameterSet* set);
  // The n-th song of the chain, in load order; null past the end.
  Song* GetNthSong(int32_t n) const;

  // Closes the item opened under rootName when isContent and contentOpen are set; true unless
  // the close failed (contentOpen then stays).
  bool CloseContent();
  // Opens the group's item under rootName (a group without a content record: true, nothing
  // done). Sets contentOpen by the outcome.
  bool MountContent();
  // The parameter files of every set of the group, and the group's picture, from `folder`.
  // Files that cannot be read end in the disc-error path and the result is true; for a song-pack
  // item (`packItem` its name) they are named in a warning instead and the result is false.
  bool LoadParameterFiles(std::string_view folder, std::string_view packItem = {});
  bool LoadTexture(std::string_view folder, std::string_view packItem = {});
};

struct Song {
  Song();

  SongGroup* group = nullptr;
  std::string baseName;  // how the song is found, and the track the music stream opens
  int32_t id = -1;
  std::string titleKey;
  ViewIds viewIds{};
  std::array<SongParameterSet*, kDifficultySlots> parameterSets{};  // by difficulty slot
  // Three triples; the first two values of each are loaded, the third never. Default B.
  std::array<std::array<float, 3>, 3> triples;
  Song* next = nullptr;  // in the group's chain

  // The leaderboard view id of the named song at a level and play variant, from the song
  // (fromRecord 0) or its group; 0 unless one plays, the song is known and the level and
  // variant lie in their tables.
  static uint16_t GetStatByDifficulty(std::string_view name, int32_t level, int32_t variant,
                                      int32_t players, uint8_t fromRecord);
};

struct SongParameterSet {
  SongGroup* group = nullptr;
  std::string firstFile;  // relative to the group's folder
  std::array<ParameterTable, 2> tables;
  int32_t id = -1;
  std::string secondFile;  // empty: none
  Song* song = nullptr;    // the song it serves, or none
  int32_t slot = -1;       // the song's difficulty slot it serves
  uint8_t pool = 0;        // 1: free-standing, picked at random
  SongParameterSet* next = nullptr;
};

struct SongCatalogue {
  PtrList<SongGroup> groups;
  PtrList<Song> songs;
  PtrList<SongParameterSet> parameterSets;

  // Lookups: linear walks in list order, null when nothing matches (a negative n included).
  SongGroup* GetGroup(int32_t n) const;
  SongGroup* FindGroup(int32_t id) const;
  // The group's position in the list (what GetGroup takes), or -1 when it is not listed.
  int32_t GroupIndex(const SongGroup* group) const;
  Song* GetListItem(int32_t n) const;
  Song* FindListItem(int32_t id) const;
  // Exactly equal base names only: no prefix, no other letter case.
  Song* FindByName(std::string_view name) const;
  SongParameterSet* FindInThirdList(int32_t id) const;
  SongParameterSet* FindInThirdListByName(std::string_view songName, int32_t slot) const;
  SongParameterSet* FindParameterSetBySongId(int32_t songId, int32_t slot) const;
  // The n-th set with any non-zero pool flag; the count takes only flags of exactly 1.
  SongParameterSet* GetPoolParameterSet(int32_t n) const;
  int32_t CountPoolParameterSets() const;

  // Insert keeping ids ascending; false, and nothing inserted, when the id is there already.
  bool InsertGroup(SongGroup* group);
  bool InsertSong(Song* song);
  bool InsertParameterSet(SongParameterSet* set);

  // Removes the group, its songs and its sets (what its chains reach) and frees them, with the
  // group's picture; an open item is closed first. Nothing happens when no group has the id.
  void RemoveGroup(int32_t id);
  // Every song-pack group; those whose content record matches none of the items.
  void RemoveContentGroups();
  void RemoveStaleContentGroups(const loom::content::ContentData* items, uint32_t count);
};

// g_songCatalogue. Reading it before start-up has built it gives an empty catalogue.
SongCatalogue& Catalogue();
// Held by the frame tick for its whole run and by every change of Catalogue() after start-up.
loom::kernel::CriticalSection& CatalogueLock();

// Builds the catalogue afresh: three empty lists, whatever it held before.
void ConstructSongCatalogue();
// The catalogue's exit routine: frees the parameter-set, song and group lists, in that order,
// with their head nodes. The records they point at are not freed; nothing runs this in the game.
void DestroySongCatalogue();

}  // namespace game
