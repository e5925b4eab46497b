// game/flow/song_results.h: what a played song leaves behind. The current song is the one whose
// music the stream holds, found again in the catalogue by its track name whenever it is needed.
// At the end of a song its judgement counters become hit percentages, a grade from 0 to 8, the
// battle's winner and the song's achievement mask; the active player's record gets the song's
// progress bit, its best grade, play time and score; and the leaderboard views are written
// through the statistics writer into the started statistics session. The per-frame end-of-song
// handler lives here too: it ends the song when the music finishes or a meter runs out and turns
// the freeze input into meter freezes.
//
// The records' tables hold song ids 0 to 34, three levels and six groups: a song, level or
// group outside them is refused wherever it would index a table, so no result can write past a
// table into the fields after it.
#pragma once

#include <array>
#include <cstdint>

#include "game/online/online_services.h"

namespace game {

class GameInstance;
struct ParameterTable;
struct PlayerRecord;
struct Song;

inline constexpr int32_t kGroupClearedBit = 105;
inline constexpr uint32_t kOverallViewVariant0 = 249;
inline constexpr uint32_t kOverallViewVariant1 = 250;

// The achievement bits of a song's results: bit n is achievement n + 1.
namespace achievement {
inline constexpr uint32_t kFreezeUsed = 0x1;
inline constexpr uint32_t kGradeLevel0 = 0x2;  // 0x4 and 0x8 for levels 1 and 2
inline constexpr uint32_t kTenGoodGrades = 0x10;
inline constexpr uint32_t kLoopsLevel1 = 0x20;
inline constexpr uint32_t kNoMiss = 0x40;
inline constexpr uint32_t kCleared = 0x80;
inline constexpr uint32_t kTenGraded = 0x100;
inline constexpr uint32_t kGroupCleared = 0x200;
inline constexpr uint32_t kLoopsLevel2 = 0x400;
inline constexpr uint32_t kTenTopGradesLevel1 = 0x800;
}  // namespace achievement

// The statistics columns of a song view.
namespace stats_column {
inline constexpr uint32_t kScore = 0x20000001;
inline constexpr uint32_t kHitValueAverage = 0x30000006;
inline constexpr uint32_t kHitPercent = 0x30000007;
inline constexpr uint32_t kGrade = 0x10000008;
inline constexpr uint32_t kLoopCount = 0x10000004;
inline constexpr uint32_t kScaledTempo = 0x30000003;
inline constexpr uint32_t kPlayTime = 0x30000005;
}  // namespace stats_column

using SongViewValues = std::array<StatsValue, 7>;

// The catalogue entry of the current song, or null.
Song* FindCurrentSongEntry(GameInstance& game);
// The current song's leaderboard view id at the session's level and variant; 0 for none.
uint16_t GetCurrentSongStat(GameInstance& game);

// Progress bits 0 to 104 set in the record (bit 105, the group mark, is not counted).
int32_t CountProgressBits(const PlayerRecord& record);
bool IsProgressBitSet(const PlayerRecord& record, int32_t bit);

// A reward: the payload of a parameter set of the catalogue, chosen among the player's cleared
// songs (or, while the player's meter is frozen, among the enabled sets), or null. With
// useCurrentSong the current song's set at the session's level is given at once.
ParameterTable* PickRandomCatalogueEntry(GameInstance& game, int32_t player,
                                         uint8_t useCurrentSong);

// The results of the current song into the session and the active record; nothing for a song
// the catalogue does not hold.
void ComputeSongResults(GameInstance& game);
// Once per frame of play: the music's loop passes, its end, a meter run out, the freeze input.
void ResultsAndEndOfSong(GameInstance& game);

// The current song's progress bit at the session's level in the active record.
void SaveSongResultForUser(GameInstance& game);
// A score better than the stored best becomes the best (memory only: the online statistics
// refill the table) and marks the record's new best. A result is compared once: saving it again
// (the results screen does) changes nothing until the next song starts or ends.
void SaveSongResults(GameInstance& game);
// The song's leaderboard views into the started statistics session: the group and song views
// with a new best, the overall view always. 1 while the write is pending, else 0.
int32_t WriteSongStats(GameInstance& game);

// The values of the views WriteSongStats writes, from the session's results.
SongViewValues SongViewProperties();
SongViewValues GroupViewProperties(uint64_t groupScore);

}  // namespace game
