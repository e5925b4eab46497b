// game/online/player_record.h: the two local players' progress and settings records and the
// profile-job status they share. The first part of a record, ProfileSave, is the block the
// game stores in the player's console profile; the rest holds the best-score table and the
// record's run-time bookkeeping. Which record the menus, volumes and results use is the active
// player index of the job status.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace game {

// g_profileJobState: what the profile load and save jobs report to the frame tick. The two
// started bytes are set by the job that starts and cleared once the frame tick has posted its
// result to the screens. The frame tick reads the two bytes without a lock while a job may set
// them, so they are atomic; the result is complete once the job's state reads finished.
struct ProfileStatus {
  std::atomic<uint8_t> loadStarted{0};
  std::atomic<uint8_t> saveStarted{0};
  int32_t result = 0;  // of the last load or save job
  uint32_t activePlayer = 0;
};

inline constexpr int kSongIdCount = 35;
inline constexpr int kDifficultyCount = 3;
inline constexpr int kSongSlotCount = kSongIdCount * kDifficultyCount;
inline constexpr int kPlayVariantCount = 2;
inline constexpr int kStatsGroupCount = 6;
inline constexpr size_t kProfileSaveSize = 564;

// The save block, field for field; song slots are indexed song id x 3 + difficulty. The unused
// bytes at1 and at125 are stored and loaded as they are.
struct ProfileSave {
  uint8_t initialHelp = 0;  // 1 while the first-time help is still to be shown
  std::array<uint8_t, 3> at1{};
  uint32_t promptLabelMode = 0;  // 0 none, 1 arrows, 2 face buttons
  uint32_t spare = 0;
  float soundVolume = 0.0f;  // menu and cue sounds
  float musicVolume = 0.0f;
  std::array<uint8_t, kSongSlotCount> bestGrade{};  // 0..8, 0xFF none
  std::array<uint8_t, 3> at125{};
  std::array<float, kSongSlotCount> bestResult{};
  // Bit difficulty x 35 + song id, counted from the low bit of each word; bit 105 marks the
  // disc's group cleared at every level.
  std::array<uint32_t, 4> progressBits{};

  // The background-job bodies of a load and a save (game/online/profile_save.h): the record of
  // the player index (the usual rule: 0 or 1, anything else record 0), its read or write, the
  // result into the job status. Both return 1.
  static uint32_t LoadJob(uint32_t playerIndex);
  static uint32_t SaveJob(uint32_t playerIndex);
};
// Every field of the stored block is here; its byte order is the load and save code's.
static_assert(sizeof(ProfileSave) == kProfileSaveSize);

struct PlayerRecord {
  ProfileSave save;      // the live copy: the game reads and changes it on its own thread
  ProfileSave snapshot;  // what a save sends; copied from `save` just before the save job starts
  // What the load job read, kept aside while the game thread goes on reading `save`; the frame
  // tick hands it over (TakeLoadedProfile) once the job has ended.
  ProfileSave loaded;
  bool loadedWaiting = false;
  // [play variant x 35 + song id][difficulty]; variant 1 is the bank of one-player variant 1.
  std::array<std::array<uint64_t, kDifficultyCount>, kPlayVariantCount * kSongIdCount> bestScores{};
  // [play variant][song group][difficulty]: set once the group's online ratings were copied into
  // bestScores; only then does a result compare with the stored best.
  std::array<std::array<std::array<uint8_t, kDifficultyCount>, kStatsGroupCount>, kPlayVariantCount>
      songStatsSyncFlags{};
  uint8_t newBest = 0;  // the last result stored a new best score
  uint32_t playerNumber = 0;
  int32_t userIndex = -1;  // console user 0..3, -1 none
  ProfileStatus* status = nullptr;

  // The profile-save defaults, a cleared score table and no user. The player number, the status
  // pointer, the snapshot and the save block's unused bytes keep what they hold.
  void Reset();
};

std::array<PlayerRecord, 2>& PlayerRecords();
ProfileStatus& ProfileJobState();

// The record of a player index; an index other than 0 or 1 gives record 0.
PlayerRecord& GetPlayerSaveRecord(int32_t index);

struct Player {
  // The stored best scores of the group's songs (the n-th group of the catalogue) at a
  // difficulty, in the bank of the variant word (1 the second bank, anything else the first);
  // 0 for no such group or a difficulty outside 0 to 2.
  static uint64_t SumGroupScores(const PlayerRecord& record, int32_t groupIndex, int32_t difficulty,
                                 int32_t variantWord);
};

}  // namespace game
