/*
 * Copies a user's online ratings for one song group into the local best-score table, in two steps
 * that share the reader object. The request checks its arguments, gathers one view id per song and
 * starts an asynchronous read; the poll, called until the read ends, stores the ratings and marks
 * the group as synchronised if no song was missed. The pending flag links the two and is set only
 * once the read has started.
 */
#include "game/online/song_stats.h"

#include "game/flow/game_instance.h"
#include "game/flow/session_settings.h"
#include "game/online/player_record.h"
#include "game/online/song_catalogue.h"

namespace game {
namespace {

constexpr uint32_t kSongGroups = 5;

// Any setting other than 1 gives bank 0, so the result can index the two-bank tables directly.
uint32_t PlayVariant() { return Session().onePlayerVariant == 1 ? 1 : 0; }

uint8_t& SyncFlag(PlayerRecord& record, uint32_t variant, uint32_t group, uint32_t difficulty) {
  return record.songStatsSyncFlags[variant][group][difficulty];
}

}  // namespace

SongStatsReader::SongStatsReader() { reader.Init(); }

void RequestSongStats(SongStatsReader& r, uint32_t group, uint32_t difficulty) {
  if (r.pending != 0 || group >= kSongGroups || difficulty >= kDifficultyCount) return;
  r.group = group;
  r.difficulty = difficulty;
  r.viewCount = 0;
  r.reader.Reset();
  const uint32_t variant = PlayVariant();
  const uint32_t player = ProfileJobState().activePlayer == 1 ? 1 : 0;
  PlayerRecord& record = GetPlayerSaveRecord(static_cast<int32_t>(player));
  if (SyncFlag(record, variant, group, difficulty) != 0) return;
  const SongGroup* songs = Catalogue().GetGroup(static_cast<int32_t>(group));
  if (songs == nullptr) return;
  for (int32_t n = 0; n < songs->songCount && r.viewCount < SongStatsReader::kMaxSongs; ++n) {
    const Song* song = songs->GetNthSong(n);
    if (song == nullptr) break;
    // The position in viewIds is the song's position in the group; the poll relies on this to pair
    // them again.
    r.viewIds[r.viewCount++] = static_cast<uint32_t>(song->viewIds[variant][difficulty]);
  }
  if (r.viewCount == 0) return;
  // The player's own user, and only while that user is signed in to Live.
  const int32_t user = record.userIndex;
  if (user < 0 || user >= kUserCount) return;
  const UserRecord& account = Game().userRecords[static_cast<size_t>(user)];
  if (account.signInState != kSignedInToLive) return;
  if (!r.reader.SetUsers(&account.xuid, 1)) return;
  const ColumnList none;
  for (uint32_t i = 0; i < r.viewCount; ++i) {
    // The first call empties the list left by the previous request; the later ones append.
    if (!r.reader.AddColumnSet(r.viewIds[i], &none, i == 0)) return;
  }
  if (!r.reader.Start(0)) {
    r.reader.Reset();
    return;
  }
  r.player = player;
  r.variant = variant;
  r.pending = 1;
}

void PollSongStats(SongStatsReader& r) {
  if (r.pending == 0) return;
  uint8_t failed = 1;
  if (!r.reader.Poll(&failed)) return;
  const SongGroup* songs = Catalogue().GetGroup(static_cast<int32_t>(r.group));
  if (failed == 0 && songs != nullptr) {
    PlayerRecord& record = GetPlayerSaveRecord(static_cast<int32_t>(r.player));
    bool complete = true;
    for (uint32_t j = 0; j < r.viewCount; ++j) {
      const Song* song = songs->GetNthSong(static_cast<int32_t>(j));
      StatsRow row;
      row.Clear();
      if (song == nullptr || r.reader.FormatRows(r.viewIds[j], &row, 1) != 1 || song->id < 0 ||
          song->id >= kSongIdCount) {
        // One missing row keeps the group unsynchronised, so it can be requested again, but
        // ratings already found for other songs are still stored.
        complete = false;
        continue;
      }
      // The banks lie one after the other: variant 1 and song id 3 give row kSongIdCount + 3.
      record.bestScores[static_cast<size_t>(r.variant * kSongIdCount + song->id)][r.difficulty] =
          static_cast<uint64_t>(row.rating);
    }
    if (complete) SyncFlag(record, r.variant, r.group, r.difficulty) = 1;
  }
  r.pending = 0;
  // Frees the result rows, so it must come after the last FormatRows.
  r.reader.Reset();
}

}  // namespace game
