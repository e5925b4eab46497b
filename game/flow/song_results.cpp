/*
 * Turns a played song into its results and keeps what is worth keeping. While a song plays,
 * ResultsAndEndOfSong watches for loops, the end of the music and failed players, and moves the
 * play state on; entering the results state runs ComputeSongResults, which grades the play, finds
 * the winner, awards achievements and updates the active player's record. The session settings
 * carry the values between these steps, so the order counts: grades come before awards, and the
 * best score is stored before WriteSongStats sums and uploads it. The progress bits saved here
 * also feed PickRandomCatalogueEntry, which draws a parameter table from the songs cleared so far.
 */
#include "game/flow/song_results.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

#include "game/audio/music_stream.h"
#include "game/flow/display_values.h"
#include "game/flow/flow_neighbours.h"
#include "game/flow/game_instance.h"
#include "game/flow/game_mode.h"
#include "game/flow/session_settings.h"
#include "game/flow/song_play.h"
#include "game/flow/tuning_block.h"
#include "game/foundation/crt.h"
#include "game/foundation/float_convert.h"
#include "game/module_data.h"
#include "game/online/player_record.h"
#include "game/online/song_catalogue.h"
#include "runtime/logging/logging.h"

namespace game {
namespace {

constexpr int32_t kProgressBitCount = kSongSlotCount;  // bits 0 to 104; 105 is the group mark
constexpr uint32_t kFreezeInputA = 18;
constexpr uint32_t kFreezeInputB = 19;
constexpr int32_t kGoodGrade = 3;
constexpr int32_t kTopGrade = 5;
constexpr int32_t kAchievementCount = 10;
constexpr int32_t kRewardCountMin = 2;
constexpr int32_t kRewardCountMax = 30;

// Looked up afresh on each call, so it follows a change of active player. It is a reference:
// writes through it land in the record itself.
PlayerRecord& ActiveRecord() {
  return GetPlayerSaveRecord(static_cast<int32_t>(ProfileJobState().activePlayer));
}

// The session's level is used as an array index and as a shift count below, so it goes through
// this test first.
bool ValidLevel(int32_t level) { return level >= 0 && level < kDifficultyCount; }
bool ValidSongId(int32_t id) { return id >= 0 && id < kSongIdCount; }

// The record slot of a song at a level (song id x 3 + level), or -1 when either lies outside
// the record's tables.
int32_t SongSlot(const Song& song, int32_t level) {
  if (!ValidSongId(song.id) || !ValidLevel(level)) return -1;
  return song.id * kDifficultyCount + level;
}

// Grouped by level, unlike SongSlot, which groups by song: song 4 at level 2 has progress bit 2 x
// 35 + 4 = 74 but record slot 4 x 3 + 2 = 14. The two numbers must not be mixed.
int32_t ProgressBit(const Song& song, int32_t level) {
  if (!ValidSongId(song.id) || !ValidLevel(level)) return -1;
  return level * kSongIdCount + song.id;
}

// Takes the group mark as well as the song bits. The -1 of ProgressBit is ignored, so callers may
// pass its result on unchecked. Bit 74 lands in word 2 as bit 10.
void SetProgressBit(PlayerRecord& record, int32_t bit) {
  if (bit < 0 || bit > kGroupClearedBit) return;
  record.save.progressBits[static_cast<size_t>(bit / 32)] |= 1u << (bit % 32);
}

// Looks at whole words, so the group mark alone makes this true, while CountProgressBits leaves
// that mark out. A true result here therefore does not promise a count above 0.
bool AnyProgress(const PlayerRecord& record) {
  const auto& words = record.save.progressBits;
  return std::any_of(words.begin(), words.end(), [](uint32_t w) { return w != 0; });
}

// The position of the k-th set progress bit, counted from 0 upwards; -1 when fewer are set.
int32_t NthProgressBit(const PlayerRecord& record, int32_t k) {
  // Stops short of the group mark, over the same range CountProgressBits counts, so any k below
  // that count finds a bit.
  for (int32_t bit = 0; bit < kProgressBitCount; ++bit) {
    if (!IsProgressBitSet(record, bit)) continue;
    if (k == 0) return bit;
    --k;
  }
  return -1;
}

// Whether the record's results for a group, play variant and level are kept (the group's
// online ratings have been copied in). The flags are kept by the group's place in the catalogue,
// as the song statistics set them, not by its id: a song-pack group's id is not its place. A
// group or level outside the table is never kept.
uint8_t* GroupEnableByte(PlayerRecord& record, const SongGroup& group, int32_t half,
                         int32_t level) {
  const int32_t index = Catalogue().GroupIndex(&group);
  if (index < 0 || index >= kStatsGroupCount || !ValidLevel(level)) return nullptr;
  // The half is not checked here: callers must pass 0 or 1.
  return &record.songStatsSyncFlags[static_cast<size_t>(half)][static_cast<size_t>(index)]
                                   [static_cast<size_t>(level)];
}

// Every variant other than 1 maps to half 0, so code that must leave out the variants without
// records has to test the variant itself.
int32_t BonusHalf(const SessionSettings& session) { return session.onePlayerVariant == 1 ? 1 : 0; }

// The record's best score of a song at the session's level, in the half of its variant; null
// for a song or level outside the table.
uint64_t* BestScoreSlot(PlayerRecord& record, const SessionSettings& session, const Song& song) {
  if (!ValidSongId(song.id) || !ValidLevel(session.levelIndex)) return nullptr;
  // The halves lie one after the other: song 4 is row 4 in half 0 and row 35 + 4 = 39 in half 1.
  return &record.bestScores[static_cast<size_t>(BonusHalf(session) * kSongIdCount + song.id)]
                           [static_cast<size_t>(session.levelIndex)];
}

// The chart's tempo at the pitch of the play, whole beats.
int32_t ScaledTempo(const SessionSettings& session) {
  const auto& md = md::Data();
  // An exponent of 0 gives a rate of 1, the chart's own tempo. The floor below drops the fraction,
  // so 128.7 is kept as 128.
  const auto rate = static_cast<float>(std::pow(md.kPitchBase, session.musicPitchExponent));
  return FloatToInt32Saturated(std::floor(ChartHeaderValue() * rate));
}

void GradeAndPercentages(SessionSettings& session) {
  const auto& md = md::Data();
  FlowNeighbours& n = Neighbours();
  // The grade rests on the first player's events alone, also with two players; the percentages
  // further down are made for each player.
  const int32_t events = session.eventCount[0];
  // Without judged events there is nothing to average: 0.0, never a NaN or an infinity shown
  // or uploaded.
  float average = 0.0f;
  if (events != 0) {
    average = static_cast<float>(session.gradePointSum) / static_cast<float>(events);
    if (average < 0.0f) average = 0.0f;
    if (average > md.kGradeAverageMax) average = md.kGradeAverageMax;
  }
  session.gradeAverage = average;
  session.grade = FloatToInt32Saturated(md.kGradeRounding + average);

  const int32_t players = std::min(session.playerCount, kSessionPlayerCount);
  for (int32_t i = 0; i < players; ++i) {
    const auto k = static_cast<size_t>(i);
    PlayerState& player = session.players[k];
    // A freeze still running at the end of the song is ended here, before FindWinner reads the
    // players' rates.
    if (player.meterFrozen != 0) n.EndFreeze(player);
    const int32_t judged = session.eventCount[k];
    const int32_t hits = judged - session.missCount[k];
    // With 200 judged and 10 missed the share is 190 / 200 = 0.95, times the percent scale.
    session.hitPercent[k] =
        judged == 0 ? 0.0f
                    : static_cast<float>(hits) / static_cast<float>(judged) * md.kPercentScale;
    // Needs its own test for zero: a player who missed every event has judged events but no hits
    // to divide by.
    session.hitValueAverage[k] =
        hits == 0 ? 0.0f : session.hitValueSum[k] / static_cast<float>(hits);
  }

  // Only a grade of exactly 5 can be raised, to 6, 7 or 8 by the share of bonus hits among the
  // first player's events. Later tests for a top grade use "at least 5", so the raised grades pass
  // them too.
  if (session.grade == kTopGrade && events != 0) {
    const float r = static_cast<float>(session.bonusHitCount) / static_cast<float>(events);
    if (r > md.kBonusThresholdLow) {
      session.grade = r > md.kBonusThresholdHigh ? 8 : r > md.kGradeRounding ? 7 : 6;
    }
  }
}

// Outside two-player variants 0 and 1 the winner and the tallies stay as they were. A player whose
// rate is 0.0 is out and loses to one still in, whatever the scores; the scores decide only when
// both are in. A tie, or both out, gives -1 and no tally.
void FindWinner(GameInstance& game, SessionSettings& session) {
  if (session.playerCount != 2 ||
      (session.twoPlayerVariant != 0 && session.twoPlayerVariant != 1)) {
    return;
  }
  const bool alive0 = SelectPlayerRate(session.players[0]) != 0.0f;
  const bool alive1 = SelectPlayerRate(session.players[1]) != 0.0f;
  int32_t winner = -1;
  if (alive0 && alive1) {
    if (session.score[0] > session.score[1]) winner = 0;
    if (session.score[1] > session.score[0]) winner = 1;
  } else if (alive0) {
    winner = 0;
  } else if (alive1) {
    winner = 1;
  }
  session.winner = winner;
  if (winner >= 0) game.winTally[static_cast<size_t>(winner)] += 1;
}

// Covers every song at every level. Grades are stored as unsigned bytes but mean signed values, so
// the test gets them converted: a stored 255 is the -1 of a slot without a grade.
int32_t CountBestGrades(const PlayerRecord& record, bool (*test)(int8_t grade)) {
  return static_cast<int32_t>(
      std::count_if(record.save.bestGrade.begin(), record.save.bestGrade.end(),
                    [test](uint8_t g) { return test(static_cast<int8_t>(g)); }));
}

// Expects a cleared achievement mask and, for a cleared song, a progress bit already set, so that
// this very song can complete the group. The best grade is raised first for the same reason: the
// counts of ten below include this play.
void OnePlayerVariant0(SessionSettings& session, const Song& song, PlayerRecord& record) {
  const int32_t level = session.levelIndex;
  uint32_t& mask = session.achievementMask;
  const int32_t slot = SongSlot(song, level);
  if (slot >= 0) {
    auto& best = record.save.bestGrade[static_cast<size_t>(slot)];
    // The signed comparison lets any grade replace the -1 of an ungraded slot; read as 255 it
    // could never be beaten.
    if (static_cast<int8_t>(best) < session.grade) best = static_cast<uint8_t>(session.grade);
  }
  // FreezeInput sets this option when a one-player freeze starts outside variant 3.
  if (session.options[3] != 0) mask |= achievement::kFreezeUsed;
  if (session.missCount[0] == 0) mask |= achievement::kNoMiss;
  // The three level achievements are neighbouring bits, so the level serves as the shift: level 2
  // gives the first bit moved up by two. The range test keeps the shift valid.
  if (session.grade >= kTopGrade && ValidLevel(level)) mask |= achievement::kGradeLevel0 << level;

  int32_t topAtLevel1 = 0;
  for (int32_t id = 0; id < kSongIdCount; ++id) {
    // The slot of each song at level 1, for example 4 x 3 + 1 = 13 for song 4.
    const auto g = static_cast<int8_t>(record.save.bestGrade[static_cast<size_t>(id * 3 + 1)]);
    if (g >= kTopGrade) ++topAtLevel1;
  }
  if (topAtLevel1 >= kAchievementCount) mask |= achievement::kTenTopGradesLevel1;
  if (CountBestGrades(record, [](int8_t g) { return g >= kGoodGrade; }) >= kAchievementCount) {
    mask |= achievement::kTenGoodGrades;
  }
  if (CountBestGrades(record, [](int8_t g) { return g != -1; }) >= kAchievementCount) {
    mask |= achievement::kTenGraded;
  }
  if (session.options[2] != 0) mask |= achievement::kCleared;

  const SongGroup* group = Catalogue().GetGroup(0);
  if (group == nullptr) return;
  int32_t cleared = 0;
  for (int32_t l = 0; l < kDifficultyCount; ++l) {
    for (int32_t k = 0; k < group->songCount; ++k) {
      const Song* s = group->GetNthSong(k);
      if (s == nullptr) continue;
      const int32_t bit = ProgressBit(*s, l);
      if (bit >= 0 && IsProgressBitSet(record, bit)) ++cleared;
    }
  }
  // Each song has to be cleared at all three levels: a group of 12 needs 36 set bits. A null song
  // or one without a valid bit adds nothing but still counts in the total, so it keeps the mark
  // from being given.
  if (cleared == 3 * group->songCount) {
    mask |= achievement::kGroupCleared;
    // This mark outlives the song: FreezeInput reads it to allow the freeze in one-player variant
    // 3.
    SetProgressBit(record, kGroupClearedBit);
  }
}

// The freeze input of one player's pad: input 19 counts only when 18 was not pressed.
bool FreezePressed(GameInstance& game, const SessionSettings& session, int32_t player) {
  FlowNeighbours& n = Neighbours();
  const int32_t port = session.PlayerPort(player);
  // A player without a controller port has no pad to index and counts as not pressing.
  if (port < 0) return false;
  const PadState& pad = game.pads[static_cast<size_t>(port)];
  return n.PadWasPressed(pad, kFreezeInputA) || n.PadWasPressed(pad, kFreezeInputB);
}

// A press starts a freeze once the meter has reached the minimum. In one-player variant 3 that
// needs the group mark, and a second press ends the freeze; elsewhere a press during a freeze does
// nothing. Two-player freezes leave the option behind the freeze achievement untouched.
void FreezeInput(GameInstance& game, SessionSettings& session) {
  const float minimum = md::Data().kFreezeMinimumMeter;
  if (session.playerCount == 1) {
    PlayerState& player = session.players[0];
    const bool pressed = FreezePressed(game, session, 0);
    const bool survival = session.onePlayerVariant == 3;
    const bool allowed = !survival || IsProgressBitSet(ActiveRecord(), kGroupClearedBit);
    if (!allowed || !pressed) return;
    if (player.meterFrozen != 0) {
      if (survival) Neighbours().EndFreeze(player);
    } else if (player.meter >= minimum) {
      player.FreezeMeter();
      if (!survival) session.options[3] = 1;
    }
    return;
  }
  if (session.playerCount != 2) return;
  for (int32_t i = 0; i < 2; ++i) {
    PlayerState& player = session.players[static_cast<size_t>(i)];
    if (player.meterFrozen == 0 && player.meter >= minimum && FreezePressed(game, session, i)) {
      player.FreezeMeter();
    }
  }
}

// Has to run before the change of play state: entering the results compares and saves the play
// time stored here. On a failure the values are taken as the wind-down begins, and GameUpdate does
// not come back here during the wind-down, so they stand until the results.
void KeepFlagBResults(GameInstance& game, SessionSettings& session, int32_t loops) {
  if (session.flagB == 0) return;
  session.scaledHeaderValue = ScaledTempo(session);
  session.finalLoopCount = loops;
  session.playTime = game.playTimeAccumulator;
}

void SaveResults(GameInstance& game, const Song& song) {
  SessionSettings& session = Session();
  // First of all, because OnePlayerVariant0 counts the progress bits, this song's included.
  if (session.options[2] != 0) SaveSongResultForUser(game);

  PlayerRecord& record = ActiveRecord();
  const int32_t level = session.levelIndex;
  if (session.playerCount == 1 && session.onePlayerVariant == 1) {
    // Tests the running pass counter, not the final loop count. Level 0 has no such award, and at
    // level 2 a counter of 5 is still one short.
    if (level == 1 && session.loopPass >= 4) {
      session.achievementMask |= achievement::kLoopsLevel1;
    } else if (level == 2 && session.loopPass >= 6) {
      session.achievementMask |= achievement::kLoopsLevel2;
    }
    const int32_t slot = SongSlot(song, level);
    if (slot >= 0) {
      float& best = record.save.bestResult[static_cast<size_t>(slot)];
      // The longest play time is the best one, so the stored value only ever rises.
      if (best < session.playTime) best = session.playTime;
    }
  }
  if (session.playerCount == 1 && session.onePlayerVariant == 0) {
    OnePlayerVariant0(session, song, record);
  }
  // Applies its own conditions, so a play can keep its grade and progress and still leave the best
  // score alone.
  SaveSongResults(game);
}

// No player had a chart event to judge: none hit, none missed.
bool NothingToHit(const SessionSettings& session) {
  // At least one player is looked at: with a count of 0 the loop would otherwise find nothing and
  // call any song empty. The upper bound keeps the index inside the per-player arrays.
  const int32_t players = std::clamp(session.playerCount, 1, kSessionPlayerCount);
  for (int32_t i = 0; i < players; ++i) {
    const auto k = static_cast<size_t>(i);
    if (session.eventCount[k] != 0 || session.missCount[k] != 0) return false;
  }
  return true;
}

// One line per finished song, for whoever reads the log after a run.
void LogResults(GameInstance& game, const Song& song, const SessionSettings& session) {
  PlayerRecord& record = ActiveRecord();
  const int32_t level = session.levelIndex;
  const int32_t bit = ProgressBit(song, level);
  // BestScoreSlot would give a half-0 slot for the other variants too, so they are left out here.
  const bool kept = session.onePlayerVariant == 0 || session.onePlayerVariant == 1;
  const uint64_t* slot = kept ? BestScoreSlot(record, session, song) : nullptr;
  std::string players;
  for (int32_t i = 0; i < std::min(session.playerCount, kSessionPlayerCount); ++i) {
    const auto k = static_cast<size_t>(i);
    players += fmt::format(", player {}: hits {}%, score {}, meter {}", i, session.hitPercent[k],
                           session.score[k], session.players[k].meter);
  }
  LOOM_LOG_INFO("game",
                "Song results: '{}' level {}: grade {} (average {}){}, winner {}, achievements "
                "{:#x}, cleared {}, progress bit {}, best score {}{}",
                game.musicStream->trackName, level, session.grade, session.gradeAverage, players,
                session.winner, session.achievementMask, session.options[2] != 0 ? "yes" : "no",
                bit >= 0 && IsProgressBitSet(record, bit) ? "set" : "clear",
                slot != nullptr ? *slot : 0, kept && record.newBest != 0 ? " (new best)" : "");
}

}  // namespace

// The song is found by the name of the track in the music stream. Callers must be ready for null,
// which also stands for no stream at all.
Song* FindCurrentSongEntry(GameInstance& game) {
  if (!game.musicStream) return nullptr;
  return Neighbours().FindSongByName(Catalogue(), game.musicStream->trackName);
}

SongGroup* GetCurrentSongGroup(GameInstance& game) {
  Song* song = FindCurrentSongEntry(game);
  return song != nullptr ? song->group : nullptr;
}

// Returns 0 without a music stream; WriteSongStats likewise takes a 0 to mean that there is no
// view to write.
uint16_t GetCurrentSongStat(GameInstance& game) {
  if (!game.musicStream) return 0;
  const SessionSettings& session = Session();
  return Neighbours().GetStatByDifficulty(game.musicStream->trackName, session.levelIndex,
                                          session.onePlayerVariant, session.playerCount, 0);
}

bool IsProgressBitSet(const PlayerRecord& record, int32_t bit) {
  if (bit < 0 || bit > kGroupClearedBit) return false;
  return (record.save.progressBits[static_cast<size_t>(bit / 32)] >> (bit % 32) & 1u) != 0;
}

bool IsCurrentSongBitSet(GameInstance& game) {
  const Song* song = FindCurrentSongEntry(game);
  const int32_t level = Session().levelIndex;
  if (song == nullptr || !ValidLevel(level)) return false;
  // A song without a parameter set at this level reports false, even if its bit is set.
  if (song->parameterSets[static_cast<size_t>(level)] == nullptr) return false;
  return IsProgressBitSet(ActiveRecord(), ProgressBit(*song, level));
}

int32_t CountProgressBits(const PlayerRecord& record) {
  const auto& words = record.save.progressBits;
  // Word 3 holds bits 96 to 104 below the group mark.
  return std::popcount(words[0]) + std::popcount(words[1]) + std::popcount(words[2]) +
         std::popcount(words[3] & 0x1FFu);
}

// Works in two steps: first whether to pick at all (visualiser mode with progress, a random roll,
// or a frozen player), then what to pick. Null means no pick this time, or nothing usable found. A
// request for the current song skips both steps and falls back to them only when that song has no
// parameter set.
ParameterTable* PickRandomCatalogueEntry(GameInstance& game, int32_t player,
                                         uint8_t useCurrentSong) {
  const auto& md = md::Data();
  SessionSettings& session = Session();
  SongCatalogue& catalogue = Catalogue();
  if (useCurrentSong != 0 && game.musicStream) {
    SongParameterSet* set =
        catalogue.FindInThirdListByName(game.musicStream->trackName, session.levelIndex);
    if (set != nullptr) return &set->tables[0];
  }
  const int32_t who = player == 1 ? 1 : 0;
  // With one player the active profile counts, whichever player number was passed; otherwise each
  // player's own record does.
  const PlayerRecord& record = session.playerCount == 1 ? ActiveRecord() : GetPlayerSaveRecord(who);
  const bool progress = AnyProgress(record);
  bool chosen = session.gameMode == kGameModeVisualiser && progress;
  if (progress) {
    const int32_t count = std::clamp(CountProgressBits(record), kRewardCountMin, kRewardCountMax);
    // The more songs cleared, the shorter the period and the likelier a pick. The count is held to
    // 2 to 30: a single cleared song counts as 2, 90 count as 30, and 30 gives a fifteenth of the
    // period that 2 gives, before the conversion to a whole number.
    const int32_t period =
        FloatToInt32Saturated(static_cast<float>(md.tuningBlock_rewardBasePeriod) *
                              (md.kRewardPeriodFactor / static_cast<float>(count)));
    // A chance of one in the period. A period of 0 must not reach the modulo.
    if (period != 0 && CrtRand() % period == 0) chosen = true;
  }
  const bool frozen = session.players[static_cast<size_t>(who)].meterFrozen != 0;
  if (frozen) chosen = true;
  if (!chosen) return nullptr;

  SongParameterSet* item = nullptr;
  // The fixed key settles only which entry is taken; whether there is a pick at all was decided
  // above.
  if (md.tuningBlock_fixedRewardFlag != 0) {
    item = catalogue.FindInThirdList(static_cast<int32_t>(md.tuningBlock_fixedRewardKey));
  } else if (!frozen) {
    // Nothing cleared, nothing to pick from (a count of 0 never reaches the modulo).
    const int32_t cleared = CountProgressBits(record);
    if (cleared == 0) return nullptr;
    // Undoes ProgressBit: bit 74 is song 74 % 35 = 4 at level 74 / 35 = 2.
    const int32_t bit = NthProgressBit(record, CrtRand() % cleared);
    if (bit >= 0) item = catalogue.FindParameterSetBySongId(bit % kSongIdCount, bit / kSongIdCount);
  } else {
    // A frozen player draws from the catalogue's pool instead of the cleared songs, so this also
    // works without any progress.
    const int32_t enabled = catalogue.CountPoolParameterSets();
    if (enabled == 0) return nullptr;
    item = catalogue.GetPoolParameterSet(CrtRand() % enabled);
  }
  if (item == nullptr || item->tables[0].pointCount == 0) return nullptr;
  return &item->tables[0];
}

// SetPlayState calls this on entering the results and resets both players right afterwards, so
// anything taken from the player states has to be read in here. A track without a catalogue entry
// leaves the session's results as they stand.
void ComputeSongResults(GameInstance& game) {
  const Song* song = FindCurrentSongEntry(game);
  if (song == nullptr) return;
  SessionSettings& session = Session();
  GradeAndPercentages(session);
  FindWinner(game, session);
  session.achievementMask = 0;
  session.bestScoreCompared = 0;  // a new result
  // A song with nothing to hit (a chart with only its header, or one refused) has no result to
  // keep: no achievement, no progress, no best. Every award rule would otherwise pass on nothing
  // (no miss among no events, a best grade taken from a grade of 0). The results screen's own
  // save of the result finds it already compared.
  if (NothingToHit(session)) {
    session.bestScoreCompared = 1;
    LOOM_LOG_INFO("game", "Song results: '{}' had nothing to hit: nothing is kept",
                  game.musicStream->trackName);
  } else if (session.onePlayerVariant == 0 || session.onePlayerVariant == 1) {
    // Only the one-player variants that keep records save anything.
    SaveResults(game, *song);
  }
  LogResults(game, *song, session);
}

// Runs once per frame of unpaused play, after the lanes are read and only while lane input is on.
// The play state may have changed when it returns, so the caller has to read it again.
void ResultsAndEndOfSong(GameInstance& game) {
  FlowNeighbours& n = Neighbours();
  const auto& md = md::Data();
  SessionSettings& session = Session();
  const TuningBlock& tuning = Tuning();
  MusicStream& music = *game.musicStream;

  // The pass is counted before the checks for the end, so the loop count they keep includes it.
  if (music.looped != 0) {
    session.loopPass += 1;
    n.RearmEvents(*game.playTimeline, n.MusicLoopTime(music));
    n.PostScreenMessage(md.kLoopMessage, 0.0f, 0.0f);
  }

  if (n.MusicIsFinished(music)) {
    KeepFlagBResults(game, session, session.loopPass);
    SetPlayState(game, kPlayStateResults);
  }

  if (tuning.noFailFlag == 0 && tuning.altViewFlag == 0 &&
      (session.playerCount == 1 || session.playerCount == 2)) {
    // If the song finished in this same frame, SetPlayState has already reset both players, and
    // these are the rates after the reset. With two players, one being out is enough to begin the
    // wind-down.
    const bool out0 = SelectPlayerRate(session.players[0]) == 0.0f;
    const bool out1 = session.playerCount == 2 && SelectPlayerRate(session.players[1]) == 0.0f;
    if (out0 || out1) {
      // The pass in which the player fails is not complete and does not count: failing with the
      // counter at 3 keeps 2.
      KeepFlagBResults(game, session, session.loopPass - 1);
      SetPlayState(game, kPlayStateWindDown);
    }
  }

  FreezeInput(game, session);
}

// Marks the current song as cleared at the session's level in the active player's record, and
// touches nothing else there. Setting the bit again changes nothing.
void SaveSongResultForUser(GameInstance& game) {
  const Song* song = FindCurrentSongEntry(game);
  const int32_t level = Session().levelIndex;
  if (song == nullptr || !ValidLevel(level)) return;
  if (song->parameterSets[static_cast<size_t>(level)] == nullptr) return;
  SetProgressBit(ActiveRecord(), ProgressBit(*song, level));
}

void SaveSongResults(GameInstance& game) {
  SessionSettings& session = Session();
  if (session.onePlayerVariant != 0 && session.onePlayerVariant != 1) return;
  const Song* song = FindCurrentSongEntry(game);
  if (song == nullptr) return;
  const TuningBlock& tuning = Tuning();
  // Any one of these settings keeps the play from becoming a best score. This return and the
  // others before the comparison leave the stored best and the new-best mark as they were.
  if (tuning.launcherTimedNotify != 0 || tuning.noFailFlag != 0 || tuning.altViewFlag != 0 ||
      tuning.noSaveFlag2 != 0) {
    return;
  }
  if (song->group == nullptr) return;
  PlayerRecord& record = ActiveRecord();
  const uint8_t* enabled =
      GroupEnableByte(record, *song->group, BonusHalf(session), session.levelIndex);
  uint64_t* slot = BestScoreSlot(record, session, *song);
  // Without the group's online ratings in the record, the stored best is not yet one to compare
  // with.
  if (enabled == nullptr || *enabled == 0 || slot == nullptr) return;
  // The results save this result once and the results screen saves it again: the second
  // comparison would find the score equal to the best it just became and take the new best back,
  // so its views never reached the leaderboards.
  if (session.bestScoreCompared != 0) return;
  session.bestScoreCompared = 1;
  const int64_t score = session.score[0];
  // Only a strictly higher score counts: 5000 against a stored 5000 is no new best. The previous
  // best is noted before the slot is overwritten.
  if (score > static_cast<int64_t>(*slot)) {
    session.previousBestScore = static_cast<int64_t>(*slot);
    *slot = static_cast<uint64_t>(score);
    record.newBest = 1;
  } else {
    record.newBest = 0;
  }
}

// The first player's result, one entry per column. The type named in each entry must match the
// union member that is filled, since it tells the reader which member to take.
SongViewValues SongViewProperties() {
  const SessionSettings& session = Session();
  SongViewValues v{};
  v[0] = {stats_column::kScore, StatsValue::kInt64, {.int64 = session.score[0]}};
  v[1] = {
      stats_column::kHitValueAverage, StatsValue::kDouble, {.real = session.hitValueAverage[0]}};
  v[2] = {stats_column::kHitPercent, StatsValue::kDouble, {.real = session.hitPercent[0]}};
  v[3] = {stats_column::kGrade, StatsValue::kInt32, {.int32 = session.grade}};
  v[4] = {stats_column::kLoopCount, StatsValue::kInt32, {.int32 = session.finalLoopCount}};
  v[5] = {stats_column::kScaledTempo,
          StatsValue::kDouble,
          {.real = static_cast<double>(session.scaledHeaderValue)}};
  v[6] = {stats_column::kPlayTime, StatsValue::kDouble, {.real = session.playTime}};
  return v;
}

// The same seven columns as a song's view, but only the score has a meaning for a group; the
// others are filled with -1 or the no-value constant.
SongViewValues GroupViewProperties(uint64_t groupScore) {
  const double none = md::Data().kStatNoValue;
  SongViewValues v{};
  v[0] = {stats_column::kScore, StatsValue::kInt64, {.int64 = static_cast<int64_t>(groupScore)}};
  v[1] = {stats_column::kHitValueAverage, StatsValue::kDouble, {.real = none}};
  v[2] = {stats_column::kHitPercent, StatsValue::kDouble, {.real = none}};
  v[3] = {stats_column::kGrade, StatsValue::kInt32, {.int32 = -1}};
  v[4] = {stats_column::kLoopCount, StatsValue::kInt32, {.int32 = -1}};
  v[5] = {stats_column::kScaledTempo, StatsValue::kDouble, {.real = none}};
  v[6] = {stats_column::kPlayTime, StatsValue::kDouble, {.real = none}};
  return v;
}

// Returns 1 only when the write was started. SaveSongResults must have run before, as it leaves
// both the new-best mark and the stored score used here. The group and song views go out only for
// a new best, the overall view for each play that gets past the checks.
int32_t WriteSongStats(GameInstance& game) {
  FlowNeighbours& n = Neighbours();
  SessionSettings& session = Session();
  const int32_t variant = session.onePlayerVariant;
  if (!game.statsSession || !game.statsWriter || session.score[0] == 0 ||
      (variant != 0 && variant != 1) || !game.musicStream) {
    return 0;
  }
  const uint16_t stat = n.GetStatByDifficulty(game.musicStream->trackName, session.levelIndex,
                                              variant, session.playerCount, 0);
  if (stat == 0) return 0;
  StatsWriter& writer = *game.statsWriter;
  StatsSession& statsSession = *game.statsSession;
  // Emptied before the remaining checks, so views from an earlier write do not linger when one of
  // them returns.
  n.StatsWriterReset(writer);
  if (statsSession.state != kStatsSessionStarted) return 0;
  const Song* song = FindCurrentSongEntry(game);
  if (song == nullptr || song->group == nullptr) return 0;
  const SongGroup& group = *song->group;
  PlayerRecord& record = ActiveRecord();
  const int32_t level = session.levelIndex;
  // The variant can serve as the half because only 0 and 1 get this far.
  const uint8_t* enabled = GroupEnableByte(record, group, variant, level);
  const bool newBest = enabled != nullptr && *enabled != 0 && record.newBest != 0;
  // The session's owner is a console user index; anything else names no user record.
  const uint8_t owner = statsSession.owner;
  if (owner >= kUserCount) return 0;
  const UserRecord& user = game.userRecords[owner];
  if (user.signInState != kSignedInToLive) return 0;
  if (newBest) {
    // The mark is used up here: a later call for the same result adds only the overall view.
    record.newBest = 0;
    // The record already holds the new best, so the sum includes it.
    const uint64_t sum =
        Player::SumGroupScores(record, Catalogue().GroupIndex(&group), level, variant);
    const SongViewValues groupValues = GroupViewProperties(sum);
    const auto groupView = static_cast<uint32_t>(
        group.viewIds[static_cast<size_t>(variant)][static_cast<size_t>(level)]);
    n.StatsWriterAddView(writer, groupView, groupValues.data(),
                         static_cast<uint32_t>(groupValues.size()));
    const SongViewValues songValues = SongViewProperties();
    n.StatsWriterAddView(writer, stat, songValues.data(), static_cast<uint32_t>(songValues.size()));
  }
  game.lastSongViewId = stat;
  const StatsValue overall{stats_column::kScore, StatsValue::kInt64, {.int64 = session.score[0]}};
  n.StatsWriterAddView(writer, variant == 0 ? kOverallViewVariant0 : kOverallViewVariant1, &overall,
                       1);
  return n.StatsWriterStart(writer, &user.xuid, statsSession) ? 1 : 0;
}

}  // namespace game
