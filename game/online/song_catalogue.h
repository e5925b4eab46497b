// game/online/song_catalogue.h: the song catalogue, the game's one table of playable content:
// the song groups (the disc's own and one per installed song-pack item), their songs and the
// song parameter sets, each list kept ascending by id. The catalogue owns the records in its
// lists. It is built empty before the game's main function and filled by the start-up job.
#pragma once

#include <string_view>

#include "game/foundation/ptr_list.h"

namespace game {

struct SongGroup;
struct Song;
struct SongParameterSet;

struct SongCatalogue {
  PtrList<SongGroup> groups;
  PtrList<Song> songs;
  PtrList<SongParameterSet> parameterSets;

  // The song whose name equals `name`, or null.
  Song* FindByName(std::string_view name);
};

// g_songCatalogue. Reading it before start-up has built it gives an empty catalogue.
SongCatalogue& Catalogue();

// Builds the catalogue afresh: three empty lists, whatever it held before.
void ConstructSongCatalogue();
// The catalogue's exit routine: frees the parameter-set, song and group lists, in that order,
// with their head nodes. The records they point at are not freed; nothing runs this in the game.
void DestroySongCatalogue();

}  // namespace game
