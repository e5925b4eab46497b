#include "game/flow/session_settings.h"

#include "game/audio/sound_instance.h"
#include "game/module_data.h"

namespace game {
namespace {

SessionSettings g_sessionSettings;

constexpr uint8_t kNoPad = 0xFF;
constexpr int32_t kStartAt188 = 7;

}  // namespace

void PlayerState::Reset(int32_t levelIndex) {
  const auto& md = md::Data();
  const auto& startMeter = md.tuningBlock_startMeterTable;
  // The binding that sets the level takes it from a script; a level the table does not hold
  // must not read past it.
  const bool known = levelIndex >= 0 && static_cast<size_t>(levelIndex) < startMeter.size();
  meter = meterShown = startMeter[known ? static_cast<size_t>(levelIndex) : 0];
  frozenTime = 0.0f;
  meterFrozen = 0;
  if (voiceA != nullptr) voiceA->ReleaseVoice();
  if (voiceB != nullptr) voiceB->ReleaseVoice();
}

int64_t& SessionSettings::GetPlayerPairEntry(int32_t player) {
  const bool separate = playerCount == 2 && (twoPlayerVariant == 0 || twoPlayerVariant == 1);
  return score[separate ? player : 0];
}

SessionSettings& Session() { return g_sessionSettings; }

PlayerState& GetPlayerState(SessionSettings& settings, int32_t player) {
  return settings.players[player];
}

void SetSessionSettingsFromImage(SessionSettings& settings) {
  const auto& md = md::Data();
  settings = SessionSettings{};
  settings.gameMode = md.sessionSettings_gameMode;
  settings.playState = md.sessionSettings_playState;
  settings.twoPlayerVariant = md.sessionSettings_twoPlayerVariant;
  settings.levelIndex = md.sessionSettings_levelIndex;
  settings.playerCount = md.sessionSettings_playerCount;
  settings.achievementMask = md.sessionSettings_achievementMask;
  settings.at28 = md.sessionSettings_at28;
  for (int k = 0; k < kSessionPlayerCount; ++k) {
    const uint64_t high = md.sessionSettings_score[2 * k];
    const uint64_t low = md.sessionSettings_score[2 * k + 1];
    settings.score[k] = static_cast<int64_t>(high << 32 | low);
  }
  settings.playerWords = md.sessionSettings_playerWords;
  settings.countersA = md.sessionSettings_countersA;
  settings.countersB = md.sessionSettings_countersB;
  settings.lowMeterThreshold = md.sessionSettings_lowMeterThreshold;
  settings.playTime = md.sessionSettings_playTime;
  settings.hitPercent = md.sessionSettings_hitPercent;
  settings.gradeAverage = md.sessionSettings_gradeAverage;
  settings.hitValueAverage = md.sessionSettings_hitValueAverage;
  settings.winner = md.sessionSettings_winner;
  settings.grade = md.sessionSettings_grade;
  settings.scaledHeaderValue = md.sessionSettings_scaledHeaderValue;
  settings.finalLoopCount = md.sessionSettings_finalLoopCount;
  settings.options[2] = md.sessionSettings_clearedFlag;
  settings.options[3] = md.sessionSettings_freezeUsed;
  settings.windDownTime = md.sessionSettings_windDownTime;
  settings.variantArg = md.sessionSettings_variantArg;
  settings.flagB = md.sessionSettings_flagB;
  settings.at232 = md.sessionSettings_at232;
  settings.players[0].at20 = md.sessionSettings_at292;
  settings.players[1].at20 = md.sessionSettings_at324;
  settings.visualiserPresence = md.sessionSettings_visualiserPresence;
}

void SetSessionStartValues(SessionSettings& settings) {
  const auto& md = md::Data();
  // Before the player count and the variant change: the entry is chosen by the image's values.
  settings.GetPlayerPairEntry(1) = 0;
  settings.twoPlayerVariant = -1;
  settings.onePlayerVariant = -1;
  settings.playerCount = 1;
  settings.gradePointSum = 0;
  settings.eventCount = {};
  settings.hitValueSum = {0.0f, 0.0f};
  settings.at76 = 0.0f;
  settings.missCount = {};
  settings.at88 = {};
  settings.bonusHitCount = 0;
  settings.previousBestScore = 0;
  settings.at176 = md.sessionSettings_at176;
  settings.pauseState = 0;
  settings.previousPauseState = 0;
  settings.at188 = kStartAt188;
  settings.options[0] = kNoPad;
  settings.options[1] = kNoPad;
  settings.pitchShift = 0.0f;
  settings.at204 = md.kSessionFloat204;
  settings.at208 = md.kSessionFloat208;
  settings.at212 = md.kSessionFloat212;
  settings.flagA = 0;
  settings.loopCount = 1;
  for (int k = 0; k < kSessionPlayerCount; ++k) {
    settings.players[k].player = k;
    settings.players[k].Reset(settings.levelIndex);
  }
}

}  // namespace game
