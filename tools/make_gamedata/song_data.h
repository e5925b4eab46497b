// tools/make_gamedata/song_data.h: the song catalogue's files of the synthetic data: the disc's
// song folder and the song pack's two items (tools/common/synthetic_songs.h lists their songs),
// each with its definition file, parameter files and group picture, and for the items their
// display names and per-language string files. The songs' music, charts and tracks are written
// by the audio and rhythm data steps.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace tools {

struct DataFile {
  std::filesystem::path path;  // relative to the data folder
  std::vector<uint8_t> bytes;
};

// Needs the synthetic module data loaded: names of files, sections and keys come from it.
std::vector<DataFile> SongDefinitionFiles();

}  // namespace tools
