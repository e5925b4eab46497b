// game/online/song_content.h: the song pack in the song catalogue. Each installed item of the
// console's content service (type 2) holds a song folder with its own definition file and becomes
// one song-pack group. The refresh rebuilds that part of the catalogue: it removes the song-pack
// groups, rebuilds the string table under the UI lock, enumerates the items once (at most 15),
// opens each under the common root, loads its definitions and gives the new group its own
// content record, root name and folder. A song-pack group's item is opened under its own root at
// song start and closed when the group goes.
//
// A root name or folder longer than 15 characters refuses the item, with a warning. A downloaded
// item may be damaged where the disc is not: an item with files that cannot be used is refused,
// or its damaged songs left out, with a warning naming it (StageSongDefinitions), and the rest
// of the pack loads; the disc's own files keep the disc-error path.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "game/online/song_catalogue.h"

namespace game {

// The most items one refresh sees: one enumeration into a buffer of this many records.
inline constexpr uint32_t kContentItemsPerRefresh = 15;
// What a group's root name and folder may hold: the console formats them into 16 bytes.
inline constexpr size_t kContentNameMax = 15;

void LoadDownloadableContent(SongCatalogue& catalogue);

// The system reported changed storage devices or newly installed content: sets the content
// script table's field to `flag`, when the table exists. The script stack is left as it was.
void OnContentChanged(bool flag);

// A song's paths from its stem (group folder + the track's file part): [0] the chart of level
// `kind` (stem + the level's chart text), [1] the eye track, [2] the target track, [3] the
// launch-site track. A kind outside 0 to 2 returns false and changes no path.
bool BuildSongFilePaths(std::string baseName, std::array<std::string, 4>& paths, int32_t kind);

// The content job's body on the background job: the refresh of Catalogue(). Returns 1.
uint32_t ContentJob(uint32_t argument);

}  // namespace game
