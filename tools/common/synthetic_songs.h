// tools/common/synthetic_songs.h: the one list of the synthetic data's songs. make_gamedata writes
// every file a song needs from it (its catalogue entry, its music, its chart for each level and its
// three tracks with their side lists), and tests use it to know what the built data holds, so a
// song that the catalogue lists can always be played to its results.
//
// How the game finds a song's files, which the names below follow:
//   music   group folder + base name (the base name is the track name the music stream opens)
//   stem    group folder + the base name's file part (no extension)
//   chart   stem + the level's chart text (levels 0, 1, 2)
//   tracks  stem + the eye, target and launch-site texts; the eye and target tracks have two side
//           lists each, named by replacing the track's last four characters with a side suffix
// The texts duplicate the module data's synthetic values; a test keeps the two the same. The
// header includes nothing of game/ so any tool or test can use it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tools {

// The disc's song folder and its definition file.
inline constexpr std::string_view kSyntheticDiscSongFolder = "game:\\Songs\\";
inline constexpr std::string_view kSyntheticSongDefinitionFile = "Songs.ini";
// Host folder of the disc's songs, relative to the data folder make_gamedata writes.
inline constexpr std::string_view kSyntheticDiscHostFolder = "assets/Songs";

// The song pack: items are folders below the user data root's content folder; the data folder
// keeps the same layout below "content", so a test copies "content/*" into its user data root.
inline constexpr std::string_view kSyntheticContentFolder = "0000000000000000/4E4D2017/00000002";
inline constexpr std::string_view kSyntheticContentHostFolder =
    "content/0000000000000000/4E4D2017/00000002";
// A song-pack group's own folder once loaded: its root name, made from the group id, as a device.
inline std::string SyntheticPackGroupFolder(int32_t groupId) {
  return "pack" + std::to_string(groupId) + ":\\";
}

// The file texts that build a song's paths.
inline constexpr std::array<std::string_view, 3> kSyntheticChartTexts = {"_easy.txt", "_normal.txt",
                                                                         "_hard.txt"};
inline constexpr std::string_view kSyntheticEyeTrackText = "_eye.txt";
inline constexpr std::string_view kSyntheticTargetTrackText = "_target.txt";
inline constexpr std::string_view kSyntheticLaunchSiteText = "_sites.txt";
inline constexpr std::array<std::string_view, 2> kSyntheticSideListSuffixes = {"_alt1.txt",
                                                                               "_alt2.txt"};

// Which chart the rhythm data writes for a song: the full chart (CR LF line ends, a 0.2 s window,
// at least 40 rows exercising every keyword, lane, bonus and modifier), the second chart, or a
// plain chart (a few hits, every lane) that only has to play through.
enum class SyntheticChart : uint8_t { kFull, kSecond, kPlain };

struct SyntheticSongGroup {
  int32_t id;                      // 0 for the disc's group
  std::string_view titleKey;       // key of the group's display name in the string tables
  std::string_view consoleFolder;  // the group folder the game builds song paths from
  std::string_view hostFolder;     // where make_gamedata writes the group's files
  std::string_view itemName;       // song-pack item folder name (empty for the disc)
  std::string_view displayName;    // the item's display name (first line of "<item>.name")
};

struct SyntheticSong {
  int32_t id;  // 0..34, unique across all groups
  int32_t groupId;
  std::string_view baseName;  // catalogue base name and music track name, with its extension
  std::string_view titleKey;  // key of the song's display name in the string tables
  std::string_view title;     // the display name those tables give it
  double lengthSeconds;       // length of the music
  double loopStartSeconds;    // loop region; the loop ends before the music does
  double loopEndSeconds;
  double lastHitSeconds;  // the chart's last hit; lengthSeconds >= lastHitSeconds + 2
  SyntheticChart chart;
};

// Whole seconds, so that loop points are whole multiples of 128 samples at 48 kHz.
inline constexpr std::array<SyntheticSongGroup, 3> kSyntheticSongGroups = {{
    {0, "IDS_GROUP_DISC", kSyntheticDiscSongFolder, kSyntheticDiscHostFolder, "", ""},
    // Enumerated in byte order of the item names: GlimmersetA (group 4) before GlimmersetB
    // (group 2), the reverse of the catalogue's id order.
    {4, "IDS_GROUP_HARBOUR", "pack4:\\", "content/0000000000000000/4E4D2017/00000002/GlimmersetA",
     "GlimmersetA", "Glimmerset: Harbour Nights"},
    {2, "IDS_GROUP_COPPER", "pack2:\\", "content/0000000000000000/4E4D2017/00000002/GlimmersetB",
     "GlimmersetB", "Glimmerset: Copper Sky"},
}};

inline constexpr std::array<SyntheticSong, 6> kSyntheticSongs = {{
    {0, 0, "lantern_waltz.wav", "IDS_SONG_LANTERN_WALTZ", "Lantern Waltz", 20.0, 4.0, 16.0, 17.0,
     SyntheticChart::kFull},
    {1, 0, "ember_steps.wav", "IDS_SONG_EMBER_STEPS", "Ember Steps", 16.0, 3.0, 12.0, 13.0,
     SyntheticChart::kSecond},
    {2, 0, "quiet_orbit.wav", "IDS_SONG_QUIET_ORBIT", "Quiet Orbit", 12.0, 2.0, 9.0, 9.0,
     SyntheticChart::kPlain},
    {12, 4, "harbour_lights.wav", "IDS_SONG_HARBOUR_LIGHTS", "Harbour Lights", 14.0, 2.0, 11.0,
     11.0, SyntheticChart::kPlain},
    {13, 4, "tide_clock.wav", "IDS_SONG_TIDE_CLOCK", "Tide Clock", 12.0, 2.0, 9.0, 9.0,
     SyntheticChart::kPlain},
    {7, 2, "copper_kite.wav", "IDS_SONG_COPPER_KITE", "Copper Kite", 13.0, 3.0, 10.0, 10.0,
     SyntheticChart::kPlain},
}};

inline const SyntheticSongGroup& SyntheticGroupOf(const SyntheticSong& song) {
  for (const SyntheticSongGroup& group : kSyntheticSongGroups) {
    if (group.id == song.groupId) return group;
  }
  return kSyntheticSongGroups[0];
}

// The base name without its extension.
inline std::string_view SyntheticSongFilePart(const SyntheticSong& song) {
  const size_t dot = song.baseName.rfind('.');
  return dot == std::string_view::npos ? song.baseName : song.baseName.substr(0, dot);
}

// Console paths, as the game builds them.
inline std::string SyntheticSongMusicPath(const SyntheticSong& song) {
  return std::string(SyntheticGroupOf(song).consoleFolder) + std::string(song.baseName);
}
inline std::string SyntheticSongStem(const SyntheticSong& song) {
  return std::string(SyntheticGroupOf(song).consoleFolder) +
         std::string(SyntheticSongFilePart(song));
}

// File names inside the group's folder (host and console alike).
inline std::string SyntheticChartFile(const SyntheticSong& song, int level) {
  return std::string(SyntheticSongFilePart(song)) +
         std::string(kSyntheticChartTexts[static_cast<size_t>(level)]);
}
inline std::string SyntheticTrackFile(const SyntheticSong& song, std::string_view trackText) {
  return std::string(SyntheticSongFilePart(song)) + std::string(trackText);
}
// A side list of a track file: its last four characters replaced by the side suffix.
inline std::string SyntheticSideListFile(std::string_view trackFile, int side) {
  return std::string(trackFile.substr(0, trackFile.size() - 4)) +
         std::string(kSyntheticSideListSuffixes[static_cast<size_t>(side)]);
}

}  // namespace tools
