// game/online/song_stats.h: the signed-in user's online ratings of a song group copied into the
// local best-score table. A request names a group and a difficulty; the reader reads the user's
// row in each song's view and, once every song gave one, marks the group, difficulty and play
// variant as synchronised, which is what lets a result be compared with the stored best.
//
// Whose statistics: the active player's own console user (PlayerRecord::userIndex, signed in to
// Live in the game's user records), fixed with the player and the variant when the request is
// made, so one user's ratings never become another player's bests.
#pragma once

#include <array>
#include <cstdint>

#include "game/online/stats_reader.h"

namespace game {

class SongStatsReader {
 public:
  static constexpr uint32_t kMaxSongs = 10;

  SongStatsReader();
  ~SongStatsReader() { reader.Reset(); }
  SongStatsReader(const SongStatsReader&) = delete;
  SongStatsReader& operator=(const SongStatsReader&) = delete;

  StatsReader reader;
  uint32_t group = 0;
  uint32_t difficulty = 0;
  std::array<uint32_t, kMaxSongs> viewIds{};
  uint32_t viewCount = 0;
  uint8_t pending = 0;
  // Fixed at the request: the player record and the bank the ratings go to.
  uint32_t player = 0;
  uint32_t variant = 0;
};

// Starts the read of the group's ratings at the difficulty, unless one is pending, the group or
// difficulty lies outside the tables, they are synchronised already, or the player has no user
// signed in to Live.
void RequestSongStats(SongStatsReader& reader, uint32_t group, uint32_t difficulty);
// Once per frame: finishes a pending read.
void PollSongStats(SongStatsReader& reader);

}  // namespace game
