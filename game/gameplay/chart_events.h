// game/gameplay/chart_events.h: one firework cue of a chart for one player and one section. At
// its hit time an event posts the lane prompt to the screens, at its launch time it launches its
// shell, and it carries the rules that judge the shell: a window trigger with its lane filter
// says which presses hit it, and two shell-state triggers say what a hit or a miss brings
// (firework, score, statistics, meter, sound cues, view distance, camera shake). Triggers own
// their actions and events their triggers; each answers its kind, which its owner dispatches on.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

#include "game/foundation/matrix.h"
#include "game/foundation/scene_node.h"

namespace game {

class PlayTimeline;
struct PlayerState;

// An action of a trigger, or a trigger of an event, held in its list rather than as a block of
// its own: a chart of thousands of events is then a few blocks per event, not twenty. Reads as a
// pointer to its base.
template <typename Base, typename... Kinds>
class Slot {
 public:
  template <typename T>
  explicit Slot(std::in_place_type_t<T> kind) : item_(kind) {}

  template <typename T>
  T& As() {
    return std::get<T>(item_);
  }
  Base& operator*() {
    return std::visit([](Base& item) -> Base& { return item; }, item_);
  }
  const Base& operator*() const {
    return std::visit([](const Base& item) -> const Base& { return item; }, item_);
  }
  Base* operator->() { return &**this; }
  const Base* operator->() const { return &**this; }

 private:
  std::variant<Kinds...> item_;
};

class ChartAction {
 public:
  virtual ~ChartAction() = default;
  virtual int32_t Kind() const = 0;
};

enum ActionKind : int32_t {
  kActionFirework = 0,
  kActionLaneFilter = 1,
  kActionScore = 3,
  kActionHitStats = 4,
  kActionMissStats = 5,
  kActionMeter = 6,
  kActionSoundCue = 7,
  kActionViewDistance = 8,
  kActionFlash = 9,
};

template <int32_t K>
class ChartActionOf : public ChartAction {
 public:
  static constexpr int32_t kKind = K;
  int32_t Kind() const override { return K; }
};

class FireworkAction final : public ChartActionOf<kActionFirework> {
 public:
  int32_t fireworkKind = 0;  // 2 to 18, or the fail bursts 19 and 20
  int32_t laneCode = -1;
  int32_t secondLaneCode = -1;
  float size = 0.0f;
  uint8_t bonus = 0;
};

class LaneFilter final : public ChartActionOf<kActionLaneFilter> {
 public:
  int32_t source = 0;
  int32_t laneCode = -1;
};

class ScoreAction final : public ChartActionOf<kActionScore> {
 public:
  int32_t at12 = 0;
  int32_t at16 = 1;
  float chartValue = 0.0f;  // the chart tuning's +4 when made; not read
};

class HitStatsAction final : public ChartActionOf<kActionHitStats> {
 public:
  int32_t basePoints = 1;
};

class MissStatsAction final : public ChartActionOf<kActionMissStats> {};
class MeterAction final : public ChartActionOf<kActionMeter> {};

inline constexpr int32_t kCueChime = 0;     // the hit chime, chord and burst sound
inline constexpr int32_t kCueMiss = 1;      // the miss sound
inline constexpr int32_t kCueRotating = 2;  // the next of the four rotating sounds

class SoundCueAction final : public ChartActionOf<kActionSoundCue> {
 public:
  int32_t mode = kCueChime;
  int32_t fireworkKind = -1;
};

class ViewDistanceAction final : public ChartActionOf<kActionViewDistance> {
 public:
  float distance = 0.0f;  // or the compute marker: the distance between the camera tracks
};

class FlashAction final : public ChartActionOf<kActionFlash> {
 public:
  float scale = 1.0f;
};

using ActionSlot =
    Slot<ChartAction, FireworkAction, LaneFilter, ScoreAction, HitStatsAction, MissStatsAction,
         MeterAction, SoundCueAction, ViewDistanceAction, FlashAction>;

class ChartTrigger {
 public:
  ChartTrigger() = default;
  ChartTrigger(ChartTrigger&&) = default;
  ChartTrigger& operator=(ChartTrigger&&) = default;
  virtual ~ChartTrigger() = default;
  virtual int32_t Kind() const = 0;
  std::vector<ActionSlot> actions;  // run in this order
};

inline constexpr int32_t kTriggerWindow = 0;
inline constexpr int32_t kTriggerShellState = 1;

// When a press counts: from start (included) to end (excluded), in music seconds.
class WindowTrigger final : public ChartTrigger {
 public:
  int32_t Kind() const override { return kTriggerWindow; }
  float start = 0.0f;
  float end = 0.0f;
};

inline constexpr int32_t kShellHit = 0;
inline constexpr int32_t kShellInFlight = 2;  // a shell that ends so was missed

// What a shell's end in a state brings.
class ShellStateTrigger final : public ChartTrigger {
 public:
  int32_t Kind() const override { return kTriggerShellState; }
  int32_t source = 0;
  int32_t laneCode = -1;
  int32_t state = kShellHit;
  float windowStart = 0.0f;  // not read by the judgement
  float windowEnd = 0.0f;
};

using TriggerSlot = Slot<ChartTrigger, WindowTrigger, ShellStateTrigger>;

class ChartEvent final : public SceneLauncher {
 public:
  ChartEvent(PlayTimeline* timeline, int32_t serial);

  // Playable again: neither prompted nor launched.
  void Rearm();
  // At the offset-corrected music time, in the event's section only: the lane prompt once the
  // hit time has passed, the launch once the launch time has.
  void Update(uint8_t sectionFlag, float time);
  // A press of the player's lanes while the shell flies: inside a window, on a lane the shell
  // takes, the shell is hit and its life ends; the matched bits leave the press mask.
  void JudgePress(uint32_t laneMask, ShellRecord& shell, float time);
  // The shell's life has ended: the trigger of its final state measures the accuracy and runs
  // its actions.
  void ResolveShell(ShellRecord& shell);

  void OnLanePress(uint32_t laneMask, ShellRecord& shell, float clockValue) override {
    JudgePress(laneMask, shell, clockValue);
  }
  void OnShellExpired(ShellRecord& shell) override { ResolveShell(shell); }

  uint8_t launched = 0;
  int32_t serial = 0;
  int32_t alwaysRearm = 0;  // re-armed at every pass whatever its time
  PlayTimeline* timeline = nullptr;
  std::vector<TriggerSlot> triggers;
  float launchTime = 0.0f;
  Vector3 launchPoint;
  Vector3 burstPoint;
  float flightTime = 0.0f;
  int32_t bonusFlag = -1;
  int32_t laneCode = -1;
  uint32_t laneMask = 0;
  float hitTime = 1.0f;
  float at76 = 0.0f;
  float at80 = 0.0f;
  uint8_t section = 0;  // 0 the first section, 1 the second
  uint8_t prompted = 0;
};

// The values of one cue that CreateChartEvent turns into an event.
struct ChartCue {
  Vector3 launchPoint;
  Vector3 burstPoint;
  float flightTime = 0.0f;
  float hitTime = 0.0f;
  float hitAdjustment = 0.0f;
  int32_t flags = 0;
  int32_t kind = -1;
  int32_t laneCode = -1;
  int32_t secondLaneCode = -1;
  int32_t player = 0;
  int32_t cameraDistance = -1;  // -1 none, -2 from the camera tracks
  uint8_t section = 0;
};

// Builds the standard event of a cue and appends it to the timeline's chain; a firework kind
// outside 2 to 18 makes none. The event or null.
ChartEvent* CreateChartEvent(PlayTimeline& timeline, const ChartCue& cue);

// The lane bit of a lane code: 0, 2, 4, 6 give 0x1, 0x2, 0x4, 0x8; any other none.
uint32_t LaneMaskOfCode(int32_t laneCode);

// The meter's answer to a resolved shell: a hit with an accuracy raises it, anything else costs
// the level's penalty. Nothing while frozen.
void ApplyMeterResult(uint8_t hit, uint32_t player, float amount);

// g_lastAccuracy: the accuracy of each player's last resolved shell.
float& LastAccuracy(int32_t player);

// The state of the game's random generator after one draw.
uint32_t DrawRandom();

// Part of a resolution: the sounds of a sound-cue action.
void PlaySoundCueAction(const SoundCueAction& action, uint32_t player, float accuracy);

}  // namespace game
