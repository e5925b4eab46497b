/*
 * Keeps the one session record that Session() hands out by reference, together with the rules for
 * filling and changing it. SetSessionSettingsFromImage rebuilds a record from the data image, and
 * SetSessionStartValues then overwrites part of it. They have to run in that order, because the
 * second reads the player count, variant and level the first left. SetOption and SetLevelIndex
 * check ports and levels before storing them, while the accessors that take a player number index
 * their arrays directly and rely on the caller passing 0 or 1.
 */
#include "game/flow/session_settings.h"

#include <algorithm>

#include "game/audio/sound_instance.h"
#include "game/module_data.h"
#include "runtime/logging/logging.h"
#include "runtime/memory/endian.h"

namespace game {
namespace {

// GetPlayerMeterFrozen and SelectPlayerRate read this object directly, so they ignore any other
// SessionSettings a caller may be working on.
SessionSettings g_sessionSettings;

// Matches the one player a fresh session starts with: player count x 8 - 1 gives 1 x 8 - 1 = 7.
// Two players would need 15.
constexpr int32_t kStartAngleDivisor = 7;

}  // namespace

// Leaves player and fullLoopLevel alone. The voice pointers are kept as well, so a second reset
// calls ReleaseVoice on the same instances again.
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

// Finds the session counters through this->player, so the players must have been numbered first,
// as SetSessionStartValues does. The meter keeps its value; from here on OnLanePress charges
// frozenTime instead.
void PlayerState::FreezeMeter() {
  frozenTime = 0.0f;
  meterFrozen = 1;
  SessionSettings& session = Session();
  session.freezeCounter[static_cast<size_t>(this->player)] = 0;
  session.bestFreezeCount[static_cast<size_t>(this->player)] = 0;
  if (voiceA != nullptr) voiceA->ReleaseVoice();
}

int64_t& SessionSettings::GetPlayerPairEntry(int32_t player) {
  // With two players and variant 0, player 1 gets score[1]; with variant -1 or a single player,
  // the same call gives score[0]. Count and variant are read on each call, so a reference kept
  // across a change of either may point at the wrong entry.
  const bool separate = playerCount == 2 && (twoPlayerVariant == 0 || twoPlayerVariant == 1);
  return score[separate ? player : 0];
}

float& SessionSettings::GetPlayerWord(int32_t player) {
  return lastShellPoints[playerCount == 2 ? player : 0];
}

void SessionSettings::SetOption(uint32_t index, uint32_t value) {
  // The test sees the full 32-bit value, before it is cut to a byte: 256 would otherwise be stored
  // as port 0. Indexes 2 and 3 hold flags and skip the test.
  if (index < 2 && value > 3 && value != kNoPad) {
    LOOM_LOG_WARN("game",
                  "Controller port {} for player {} is outside 0 to 3; the player has "
                  "no pad",
                  value, index);
    value = kNoPad;
  }
  options[index] = static_cast<uint8_t>(value & 0xFFu);
}

int32_t SessionSettings::PlayerPort(int32_t player) const {
  const uint8_t port = options[static_cast<size_t>(player)];
  // Both 0xFF and the bytes 4 to 254 come out as -1, so callers need just a sign test before
  // indexing the pads, as Rumble does.
  return port < 4 ? port : -1;
}

// Changes the index alone: the meters keep their values until the next PlayerState::Reset reads
// the start value of the new level.
bool SessionSettings::SetLevelIndex(int32_t level) {
  if (level < 0 || level >= kLevelCount) {
    LOOM_LOG_WARN("game", "Level {} is outside 0 to {}; the session keeps level {}", level,
                  kLevelCount - 1, levelIndex);
    return false;
  }
  levelIndex = level;
  return true;
}

SessionSettings& Session() { return g_sessionSettings; }

uint8_t GetPlayerMeterFrozen(int32_t player) {
  // The mask drops the upper half of the argument, so 0x10001 reads player 1; the lower half must
  // still be 0 or 1.
  return g_sessionSettings.players[static_cast<size_t>(player & 0xFFFF)].meterFrozen;
}

float SelectPlayerRate(const PlayerState& player) {
  return g_sessionSettings.onePlayerVariant == 3 ? md::Data().meterMax : player.meter;
}

uint8_t ReadFlagByte(const uint8_t* address) { return *address; }

PlayerState& GetPlayerState(SessionSettings& settings, int32_t player) {
  return settings.players[player];
}

void SetSessionSettingsFromImage(SessionSettings& settings) {
  const auto& md = md::Data();
  // Fields without a line below fall back to their default initialisers. The voice pointers become
  // null without a ReleaseVoice call, so load the image before the players hold voices.
  settings = SessionSettings{};
  settings.gameMode = md.sessionSettings_gameMode;
  settings.playState = md.sessionSettings_playState;
  settings.twoPlayerVariant = md.sessionSettings_twoPlayerVariant;
  settings.levelIndex = md.sessionSettings_levelIndex;
  settings.playerCount = md.sessionSettings_playerCount;
  settings.achievementMask = md.sessionSettings_achievementMask;
  settings.at28 = md.sessionSettings_at28;
  for (int k = 0; k < kSessionPlayerCount; ++k) {
    // Each score is stored as two 32-bit words, high word first: the words 1 and 5 give
    // 4294967301. Widening to 64 bits before the shift keeps the high word.
    const uint64_t high = md.sessionSettings_score[2 * k];
    const uint64_t low = md.sessionSettings_score[2 * k + 1];
    settings.score[k] = static_cast<int64_t>(high << 32 | low);
  }
  settings.lastShellPoints = md.sessionSettings_lastShellPoints;
  settings.freezeCounter = md.sessionSettings_freezeCounter;
  settings.bestFreezeCount = md.sessionSettings_bestFreezeCount;
  settings.lowMeterThreshold = md.sessionSettings_lowMeterThreshold;
  settings.playTime = md.sessionSettings_playTime;
  settings.hitPercent = md.sessionSettings_hitPercent;
  settings.gradeAverage = md.sessionSettings_gradeAverage;
  settings.hitValueAverage = md.sessionSettings_hitValueAverage;
  settings.winner = md.sessionSettings_winner;
  settings.grade = md.sessionSettings_grade;
  settings.scaledHeaderValue = md.sessionSettings_scaledHeaderValue;
  settings.finalLoopCount = md.sessionSettings_finalLoopCount;
  // The two controller ports stay at the default 0 here, which PlayerPort reads as a real port,
  // until SetSessionStartValues stores kNoPad.
  settings.options[2] = md.sessionSettings_clearedFlag;
  settings.options[3] = md.sessionSettings_freezeUsed;
  settings.windDownTime = md.sessionSettings_windDownTime;
  settings.variantArg = md.sessionSettings_variantArg;
  settings.flagB = md.sessionSettings_flagB;
  // The speed-up fields lie in the image as one block of big-endian words.
  const uint8_t* speedUp = md.sessionSettings_at232.data();
  settings.pitchExponentStart = loom::memory::ReadBEFloat(speedUp + 0);
  settings.pitchExponentMax = loom::memory::ReadBEFloat(speedUp + 4);
  // Bytes 8 to 23 are copied as they lie, without the byte swap the floats around them get; the
  // next float therefore starts at 24.
  std::copy_n(speedUp + 8, settings.at240.size(), settings.at240.begin());
  settings.pitchStep = loom::memory::ReadBEFloat(speedUp + 24);
  settings.pitchStepInterval = loom::memory::ReadBEFloat(speedUp + 28);
  settings.pitchStepTimer = loom::memory::ReadBEFloat(speedUp + 32);
  settings.pitchRampStart = loom::memory::ReadBEFloat(speedUp + 36);
  settings.players[0].fullLoopLevel = md.sessionSettings_fullLoopLevel0;
  settings.players[1].fullLoopLevel = md.sessionSettings_fullLoopLevel1;
  settings.visualiserPresence = md.sessionSettings_visualiserPresence;
}

// Fields not assigned here, such as the speed-up values and lowMeterThreshold, keep what the
// record already held.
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
  settings.averagePoints = 0.0f;
  settings.missCount = {};
  settings.bestStreak = {};
  settings.currentStreak = {};
  settings.bonusHitCount = 0;
  settings.previousBestScore = 0;
  settings.bestScoreCompared = 0;
  settings.at176 = md.sessionSettings_at176;
  settings.musicPauseReason = 0;
  settings.previousPauseState = 0;
  settings.angleDivisor = kStartAngleDivisor;
  settings.options[0] = kNoPad;
  settings.options[1] = kNoPad;
  settings.musicPitchExponent = 0.0f;
  settings.shellSpeeds = {md.kSessionFloat204, md.kSessionFloat208, md.kSessionFloat212};
  settings.flagA = 0;
  settings.loopPass = 1;
  for (int k = 0; k < kSessionPlayerCount; ++k) {
    settings.players[k].player = k;
    // Uses the level already in the record, so levelIndex must be set before this loop.
    settings.players[k].Reset(settings.levelIndex);
  }
}

}  // namespace game
