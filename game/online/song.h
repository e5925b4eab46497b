// game/online/song.h: the catalogue's song and song-group records as the game flow uses them,
// and the catalogue services around them: finding a song, its content path, its file paths and
// the opening of a song pack's content.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace game {

struct SongCatalogue;
struct SongPaths;
struct SongGroup;

struct Song {
  SongGroup* group = nullptr;
  int32_t songId = 0;  // 0..34
  std::string name;
  std::array<const void*, 3> levelRecords{};  // null: no chart at that level
  // Statistics view ids: variant 0 levels 0..2, then variant 1 levels 0..2.
  std::array<uint32_t, 6> statsViewIds{};

  // Fills the four song paths (the first is the chart's) from the song's file-name patterns.
  void BuildFilePaths(std::string contentPath, SongPaths& paths, int32_t levelIndex,
                      int32_t playerCount) const;
  // Opens a group's content item so its files can be read; sets the group's `opened`. A
  // failure is only traced.
  static void MountContent(SongGroup& group);
};

struct SongGroup {
  int32_t index = 0;
  std::array<uint32_t, 6> statsViewIds{};
  int32_t songCount = 0;
  uint8_t isContent = 0;  // a group of a downloadable content item
  uint8_t opened = 0;     // the content item has been opened
};

// The content path of a song's files: the directory and the file name joined.
void MakeContentPath(std::string& out, std::string_view directory, std::string_view fileName);

// The disc's song definitions, then the installed song pack's content items.
void LoadSongCatalogue(SongCatalogue& catalogue);

}  // namespace game
