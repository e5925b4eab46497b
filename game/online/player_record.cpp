/*
 * Owns the two player records and the job status they share, and hands them out by reference, so
 * game thread and jobs work on the same objects.
 */
#include "game/online/player_record.h"

#include "game/module_data.h"

namespace game {
namespace {

std::array<PlayerRecord, 2> g_playerRecords;
ProfileStatus g_profileJobState;

}  // namespace

void PlayerRecord::Reset() {
  const auto& md = md::Data();
  save.initialHelp = 1;
  save.promptLabelMode = 1;
  save.spare = 0;
  save.soundVolume = md.kDefaultVolume;
  save.musicVolume = md.kDefaultVolume;
  // 0 is a real grade, so an empty slot needs 0xFF.
  save.bestGrade.fill(0xFF);
  save.bestResult.fill(0.0f);
  save.progressBits.fill(0);
  bestScores = {};
  songStatsSyncFlags = {};
  newBest = 0;
  userIndex = -1;
}

std::array<PlayerRecord, 2>& PlayerRecords() { return g_playerRecords; }

ProfileStatus& ProfileJobState() { return g_profileJobState; }

PlayerRecord& GetPlayerSaveRecord(int32_t index) { return g_playerRecords[index == 1 ? 1 : 0]; }

}  // namespace game
