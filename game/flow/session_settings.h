// game/flow/session_settings.h: the game's record of what is being played (g_sessionSettings):
// the mode word (0 song play, 1 front end, 2 Visualiser), the play state, the kind of session,
// the level, the player count, per-player scores and results, and the two players' meters. The
// record starts with the values of the module's data image; the static initialiser then sets
// the session start values and resets both players.
#pragma once

#include <array>
#include <cstdint>

namespace game {

struct SoundInstance;

inline constexpr int kSessionPlayerCount = 2;
inline constexpr int32_t kLevelCount = 3;

struct PlayerState {
  int32_t player = 0;  // 0 or 1, set once at start
  float meter = 0.0f;
  float meterShown = 0.0f;     // a second copy, given the same start value on reset
  uint8_t meterFrozen = 0;     // while set the meter no longer changes
  float frozenTime = 0.0f;     // time used up in the frozen state
  float fullLoopLevel = 0.0f;  // the full-meter loop's level, fading while the meter stays full
  SoundInstance* voiceA = nullptr;  // released by reset and by freezing
  SoundInstance* voiceB = nullptr;  // released by reset

  // Meter and shown meter to the level's start value, not frozen, no frozen time; then gives
  // back the voices of voiceA and voiceB, in that order. The instances stay where they are. A
  // level outside the start-meter table takes the first level's value.
  void Reset(int32_t levelIndex);
  // Frozen from now on: no frozen time yet, the player's two counters of the session cleared,
  // voiceA given back (voiceB is not touched).
  void FreezeMeter();

  // The meter of the session's player (player & 0xFFFF, 0 or 1) lowered or raised by amount,
  // then kept within 0.0 and the full meter whatever the sign of amount.
  static void DecreaseMeter(uint32_t player, float amount);
  static void IncreaseMeter(uint32_t player, float amount);
  // One frame's cost of lane presses at the session's level: taken off the meter, or while
  // frozen added (scaled) to the frozen time instead.
  void OnLanePress();
  // The meter's sound cues of one frame: 1 or -1 when the meter crossed a rating threshold
  // downwards or upwards, else 0.
  int32_t UpdateMeterCues(float dt);
  // Ends a freeze: the meter to its post-freeze value, the freeze bonus, the cue.
  void EndFreeze();
  // A miss late in a freeze moves its end nearer by a share of the freeze duration.
  void AdvanceFreezeTime();
};

struct SessionSettings {
  int32_t gameMode = 0;
  int32_t playState = 0;         // 0 count-in, 1 playing, 2 failed, 3 results, 4 wind-down
  int32_t twoPlayerVariant = 0;  // -1 none, 0 or 1
  int32_t onePlayerVariant = 0;  // -1 none, 0 to 3
  int32_t levelIndex = 0;        // 0 to 2, the index of the per-level tuning tables
  int32_t playerCount = 0;       // 0 in the Visualiser, 1 or 2
  uint32_t achievementMask = 0;  // earned by the last song: bit n is achievement n + 1
  int32_t at28 = 0;
  std::array<int64_t, kSessionPlayerCount> score{};          // through GetPlayerPairEntry
  std::array<float, kSessionPlayerCount> lastShellPoints{};  // through GetPlayerWord
  int32_t gradePointSum = 0;                              // the points total of every judged shell
  std::array<int32_t, kSessionPlayerCount> eventCount{};  // shells judged
  std::array<float, kSessionPlayerCount> hitValueSum{};   // accuracy sum of the hits
  float averagePoints = 0.0f;  // points total over the shells judged of the last player
  std::array<int32_t, kSessionPlayerCount> missCount{};
  std::array<int32_t, kSessionPlayerCount> bestStreak{};
  std::array<int32_t, kSessionPlayerCount> currentStreak{};
  // Hits while the meter is frozen: the current run (cleared by freezing) and the best run.
  std::array<uint32_t, kSessionPlayerCount> freezeCounter{};
  std::array<uint32_t, kSessionPlayerCount> bestFreezeCount{};
  int32_t bonusHitCount = 0;       // perfect hits
  float lowMeterThreshold = 0.0f;  // meter fraction of the low-meter rumble
  float playTime = 0.0f;
  std::array<float, kSessionPlayerCount> hitPercent{};
  float gradeAverage = 0.0f;
  std::array<float, kSessionPlayerCount> hitValueAverage{};
  int32_t winner = 0;  // 0, 1, or -1 for a draw
  int32_t grade = 0;   // 0 to 8
  int32_t scaledHeaderValue = 0;
  int32_t finalLoopCount = 0;
  int64_t previousBestScore = 0;
  float at176 = 0.0f;
  // 0 while the music runs; 1 the scripts' pause; 2 holds the song-play clock completely.
  int32_t musicPauseReason = 0;
  int32_t previousPauseState = 0;
  int32_t angleDivisor = 0;  // angle steps of the chart's path points: player count x 8 - 1
  // Pad number of player 0 and of player 1 (0xFF none), the song-cleared flag and the
  // freeze-used flag.
  std::array<uint8_t, 4> options{};
  float musicPitchExponent = 0.0f;  // the music plays at D ^ exponent its rate
  float windDownTime = 0.0f;
  std::array<float, kLevelCount> shellSpeeds{};  // per level, scene units per second
  uint8_t flagA = 0;
  int32_t variantArg = 0;
  int32_t loopPass = 0;  // the pass through the song's loop region, from 1
  uint8_t flagB = 0;     // the looping session kinds: pitch-and-effect ramp, own count-in end
  // Speed-up play: the pitch exponent rises by pitchStep every pitchStepInterval seconds of
  // music once the in-loop time reaches pitchRampStart, up to pitchExponentMax.
  float pitchExponentStart = 0.0f;
  float pitchExponentMax = 0.0f;
  std::array<uint8_t, 16> at240{};
  float pitchStep = 0.0f;
  float pitchStepInterval = 0.0f;
  float pitchStepTimer = 0.0f;
  float pitchRampStart = 0.0f;
  std::array<PlayerState, kSessionPlayerCount> players{};
  uint8_t visualiserPresence = 0;  // the Visualiser updates rich presence every frame
  // The song's result has been compared with the stored best score: the results screen's save
  // of the same result leaves the new-best mark as the first save set it. Cleared when a song
  // starts and when its results are computed.
  uint8_t bestScoreCompared = 0;

  // The scores, the play statistics and the bonus-collected word to zero.
  void ResetScores();

  // The score of a player: separate entries only in a two-player session of variant 0 or 1,
  // otherwise entry 0, shared by everybody. Player 0 or 1.
  int64_t& GetPlayerPairEntry(int32_t player);
  // A player's word: separate entries whenever two play, whatever the variant. Player 0 or 1.
  float& GetPlayerWord(int32_t player);

  // options[index] = the low byte of value; index 0 to 3. Indexes 0 and 1 are the players'
  // controller ports: a port that arrives outside 0 to 3 is logged and stored as none (0xFF),
  // so it takes no part in lanes, rumble or freezes.
  void SetOption(uint32_t index, uint32_t value);
  uint8_t GetOption(uint32_t index) const { return options[index]; }
  // The controller port of player 0 or 1, or -1 for none.
  int32_t PlayerPort(int32_t player) const;

  // The difficulty from a script: a level outside 0 to 2 is refused with a log line and the
  // session keeps its level. True when the level was taken.
  bool SetLevelIndex(int32_t level);
};

inline constexpr uint8_t kNoPad = 0xFF;

// g_sessionSettings.
SessionSettings& Session();

// The players entry of a player, 0 or 1; nothing checks it.
PlayerState& GetPlayerState(SessionSettings& settings, int32_t player);
// meterFrozen of g_sessionSettings' player (player & 0xFFFF), 0 or 1.
uint8_t GetPlayerMeterFrozen(int32_t player);
// The full meter in the one-player variant 3, otherwise the player's meter.
float SelectPlayerRate(const PlayerState& player);
uint8_t ReadFlagByte(const uint8_t* address);

// Every field to the value the module's data image holds for it.
void SetSessionSettingsFromImage(SessionSettings& settings);
// The start values of a session record over its image values: clears the score that player 1
// uses under the image's player count and variant, sets the session fields a fresh game starts
// with, numbers the players and resets both at the record's level.
void SetSessionStartValues(SessionSettings& settings);

}  // namespace game
