/*
 * Builds the judged events of a chart and runs them during play. CreateChartEvent turns a cue into
 * an event with a hit trigger, a press window and a miss trigger, then hands it to the timeline.
 * Update posts the lane prompt and launches a shell with the event as its launcher; JudgePress
 * marks that shell hit, and ResolveShell runs the trigger that matches its final state. The press
 * must be judged before the shell is resolved, because the hit state chooses between reward and
 * penalty. Actions share the session, the game instance and the accuracy measured once per
 * matching trigger.
 */
#include "game/gameplay/chart_events.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "game/flow/game_instance.h"
#include "game/flow/session_settings.h"
#include "game/foundation/float_convert.h"
#include "game/gameplay/chart_tuning.h"
#include "game/gameplay/gameplay_services.h"
#include "game/gameplay/play_timeline.h"
#include "game/gameplay/rating_value.h"
#include "game/module_data.h"

namespace game {
namespace {

// Kinds 19 and 20 lie outside the 2 to 18 that CreateChartEvent accepts from a cue, so a chart
// cannot ask for a fail burst itself.
constexpr int32_t kFailKind = 19;
constexpr int32_t kOpenPlayFailKind = 20;
constexpr int32_t kBonusKind = 18;
constexpr int32_t kBonusSound = 81;
constexpr int32_t kChimeLowSound = 21;
constexpr int32_t kChimeHighSound = 22;

std::array<float, 2> g_lastAccuracy{};

// Anything but player 1 maps to slot 0, including the -1 an event starts with, so the two-entry
// arrays stay in range.
size_t PlayerSlot(int32_t player) { return player == 1 ? 1 : 0; }

// The tuning holds the full width of the window: 0.2 seconds gives 0.1 on each side of the hit
// time.
float HalfWindow() { return CurrentChartTuning().windowSize * 0.5f; }

// Decides whether presses count from time 0 instead of around the hit time. It needs one player as
// well as variant 3, while the accuracy and the miss trigger test the variant alone.
bool AlwaysOpenPlay() {
  const SessionSettings& session = Session();
  return session.playerCount == 1 && session.onePlayerVariant == 3;
}

template <typename T>
T& Add(std::vector<ActionSlot>& actions) {
  // The reference points into the vector's own storage, so it must be used before another action
  // makes the vector grow.
  return actions.emplace_back(std::in_place_type<T>).template As<T>();
}

// A trigger with room for `actions` actions, the most its event gives it: a chart of thousands
// of events is built without growing a vector of each.
template <typename T>
T& AddTrigger(ChartEvent& event, size_t actions) {
  T& trigger = event.triggers.emplace_back(std::in_place_type<T>).template As<T>();
  trigger.actions.reserve(actions);
  return trigger;
}

// The kind is passed apart from the cue because a miss keeps the cue's lanes but shows a fail
// burst.
void AddFirework(ChartTrigger& trigger, int32_t kind, const ChartCue& cue, float size,
                 uint8_t bonus) {
  auto& firework = Add<FireworkAction>(trigger.actions);
  firework.fireworkKind = kind;
  firework.laneCode = cue.laneCode;
  firework.secondLaneCode = cue.secondLaneCode;
  firework.size = size;
  firework.bonus = bonus;
}

void AddSoundCue(ChartTrigger& trigger, int32_t mode, int32_t kind) {
  auto& sound = Add<SoundCueAction>(trigger.actions);
  sound.mode = mode;
  sound.fireworkKind = kind;
}

void AddViewDistance(ChartTrigger& trigger, float distance) {
  Add<ViewDistanceAction>(trigger.actions).distance = distance;
}

// The random chime of a bonus hit: one draw chooses between the two chime sounds.
void PlayRandomChime() {
  const auto& md = md::Data();
  // The draw advances the shared seed, so adding or removing a chime changes the random draws that
  // follow it.
  const float x = static_cast<float>(DrawRandom()) * md.kRandomScale;
  const float volume = ActiveSoundVolume() * md.tuningBlock_cueVolumeFactor;
  Services().PlaySound(x < 0.5f ? kChimeHighSound : kChimeLowSound, false, 1, 1, volume);
}

// Spawns the shell's own firework, a bonus one from the catalogue, or both. A frozen meter
// replaces the own firework with the bonus, so a null pick then shows nothing; otherwise the bonus
// comes on top.
void RunFirework(const FireworkAction& action, ShellRecord& shell, int32_t player, float a) {
  const auto& md = md::Data();
  GameplayServices& services = Services();
  auto spawn = [&](int32_t kind, ParameterTable* entry) {
    services.SpawnEffect(shell, kind, action.laneCode, action.secondLaneCode, entry, player,
                         action.size, a);
  };
  const int32_t k = action.fireworkKind;
  if (k == kFailKind || k == kOpenPlayFailKind) {
    spawn(k, nullptr);
    return;
  }
  const bool frozen = GetPlayerMeterFrozen(player) != 0;
  bool spawnOwn = true;
  bool tryBonus = false;
  if (frozen) {
    spawnOwn = false;
    tryBonus = true;
  } else {
    // With the switch on and the meter not frozen, these kinds try for a bonus even when the
    // action carries no bonus mark.
    const bool bonusKind = k == 2 || k == 3 || k == 4 || k == 7 || k == 11 || k == 12;
    tryBonus = md.tuningBlock_bonusSwitch != 0 && (action.bonus != 0 || bonusKind);
  }
  if (tryBonus) {
    if (ParameterTable* entry = services.PickRandomCatalogueEntry(player, action.bonus)) {
      if (action.bonus != 0 && !services.IsCurrentSongBitSet()) {
        Session().options[2] = 1;  // the bonus collected
        services.PlaySound(kBonusSound, false, 0, 0, ActiveSoundVolume());
      }
      spawn(kBonusKind, entry);
      // A bonus shown during a freeze stays without the chime.
      if (GetPlayerMeterFrozen(player) == 0) PlayRandomChime();
    }
  }
  if (spawnOwn) spawn(k, nullptr);
}

// Adds the accuracy's points times the summed rating of both players to the scoring player's
// entry. With 150 points and a multiplier of 3, the entry grows by 450.
void RunScore(int32_t player, float a) {
  const auto& md = md::Data();
  SessionSettings& session = Session();
  // One-player variant 2 keeps no score.
  if (session.playerCount == 1 && session.onePlayerVariant == 2) return;
  uint32_t points = 0;
  if (a > 0.0f) {
    const float power = std::pow(a, md.clockTuning_scoreExponent);
    const float scaled = md.clockTuning_scoreScale * power;
    points = static_cast<uint32_t>(DoubleToInt64Saturated(scaled));
  }
  const float ratings = GetRatingValue(session.players[1]) + GetRatingValue(session.players[0]);
  // Both factors are unsigned so that a large product wraps, where a signed multiplication would
  // be undefined; the 64-bit sum below is unsigned for the same reason.
  const auto multiplier = static_cast<uint32_t>(FloatToInt32Saturated(ratings));
  // The console's 32-bit product, sign-extended into the score.
  const auto product = static_cast<int32_t>(multiplier * points);
  int64_t& score = session.GetPlayerPairEntry(player);
  score =
      static_cast<int64_t>(static_cast<uint64_t>(score) + static_cast<uint64_t>(int64_t{product}));
}

// Runs for hits and misses alike: both count as events and post their points, but streaks and sums
// change only for a hit.
void RunHitStats(const HitStatsAction& action, const ShellRecord& shell, int32_t player, float a) {
  const auto& md = md::Data();
  SessionSettings& session = Session();
  if (session.playState != 1) return;
  const size_t p = PlayerSlot(player);
  const int32_t b = action.basePoints;
  int32_t points = 0;
  // The comparisons are strict, so an accuracy equal to a threshold falls to the next test. A base
  // of 1 gives 5, 3, 1 or, at zero accuracy, 0 points.
  if (a > md.clockTuning_tier1Threshold) {
    points = 5 * b;
  } else if (a > md.clockTuning_tier2Threshold) {
    points = 3 * b;
  } else if (a > 0.0f) {
    points = b;
  }
  // This is a reference into the session, so the points written here outlast the call.
  float& last = session.GetPlayerWord(player);
  last = static_cast<float>(points);
  float value = last;
  if (!(a < md.clockTuning_perfectThreshold)) {
    session.bonusHitCount = session.bonusHitCount + 1;
    // Only the posted value is replaced; the voice target and the grade sum below still use the
    // tier's points.
    value = md.kPerfectValue;
  }
  Services().PostMessage(md.kPointsMessage, static_cast<float>(player), value);
  if (session.onePlayerVariant != 3) {
    const bool frozen = ReadFlagByte(&GetPlayerState(session, player).meterFrozen) != 0;
    const float factor = frozen ? md.kPointsFactorA : md.kPointsFactorB;
    Game().loopVoices.target = static_cast<float>(last * factor) * md.kPointsScale;
  }
  if (shell.hitState == kShellHit) {
    session.currentStreak[p] = session.currentStreak[p] + 1;
    if (session.currentStreak[p] > session.bestStreak[p]) {
      session.bestStreak[p] = session.currentStreak[p];
    }
    if (GetPlayerMeterFrozen(player) != 0) session.freezeCounter[p] = session.freezeCounter[p] + 1;
    // The sum is taken in 64 bits and then clamped, so a full total stays at its limit instead of
    // wrapping.
    const int64_t total = static_cast<int64_t>(session.gradePointSum) + FloatToInt32Saturated(last);
    session.gradePointSum = static_cast<int32_t>(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
    session.hitValueSum[p] = session.hitValueSum[p] + a;
  }
  // Misses raise the count without adding points, which pulls the average down: one player's
  // 5-point hit followed by a miss gives 5 / 2 = 2.5. Update compares this average with the
  // special-shell threshold.
  session.eventCount[p] = session.eventCount[p] + 1;
  session.averagePoints =
      static_cast<float>(session.gradePointSum) / static_cast<float>(session.eventCount[p]);
}

// Ends the player's streak, and during a freeze keeps the count of hits made in it if it beats the
// best before clearing it.
void RunMissStats(int32_t player) {
  const auto& md = md::Data();
  SessionSettings& session = Session();
  if (session.playState != 1) return;
  const size_t p = PlayerSlot(player);
  session.missCount[p] = session.missCount[p] + 1;
  session.currentStreak[p] = 0;
  PlayerState& state = GetPlayerState(session, player);
  if (ReadFlagByte(&state.meterFrozen) != 0 &&
      md.tuningBlock_freezeMissThreshold < state.frozenTime) {
    state.AdvanceFreezeTime();
  }
  // The flag is read again because the call above works on the same player state.
  if (GetPlayerMeterFrozen(player) != 0) {
    if (session.freezeCounter[p] > session.bestFreezeCount[p]) {
      session.bestFreezeCount[p] = session.freezeCounter[p];
    }
    session.freezeCounter[p] = 0;
  }
  GameInstance& game = Game();
  game.heldEventValue = 1;
  game.heldEventTime = md.kMissEffectTime;
}

void ApplyViewDistance(const ViewDistanceAction& action) {
  GameInstance& game = Game();
  // The marker is recognised by exact equality, so it has to be passed on unchanged from the
  // action. Other distances become the zoom target as they are.
  if (action.distance != md::Data().kComputeMarker) {
    game.zoomTarget = action.distance;
    return;
  }
  GameplayServices& services = Services();
  const float tm = game.loopTime;
  const auto sec = static_cast<uint8_t>(services.HasMusicReachedTime());
  const Vector3 eye = services.EvaluateMusicTimedTrack(0, sec, tm);
  const Vector3 target = services.EvaluateMusicTimedTrack(1, sec, tm);
  const float dx = eye.x - target.x, dy = eye.y - target.y, dz = eye.z - target.z;
  // The computed distance is stored negated: track points (0, 0, 10) and (0, 0, 4) are 6 apart and
  // give -6.
  game.zoomTarget = -std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The flash is the play camera's shake: its strength falls off with the shell's distance from
// the eye and grows with the accuracy.
void ApplyFlash(const FlashAction& action, const ShellRecord& shell, float a) {
  Camera& camera = Game().viewRecords[0];
  const Vector3 eye = camera.Position();
  const float dx = shell.position.x - eye.x, dy = shell.position.y - eye.y,
              dz = shell.position.z - eye.z;
  const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
  // At the eye itself the strength equals the accuracy; where distance times falloff reaches 1 it
  // is half of it, so accuracy 0.8 gives 0.4.
  const float strength = 1.0f / (d * md::Data().kFlashFalloff + 1.0f) * a;
  const float level = action.scale * strength;
  camera.shakeStrength = level < 1.0f ? level : 1.0f;  // a NaN takes 1.0
  camera.shakeTimer = 0.0f;
}

// Tests a press time against the window, allowing for music that has jumped back to its loop
// start.
bool InsideWindow(const WindowTrigger& window, float t) {
  const float s = window.start;
  const float e = window.end;
  GameplayServices& services = Services();
  if (Session().flagB != 0 && services.MusicIsInsideLoop()) {
    const float u = services.MusicLoopEndSeconds();
    const float l = services.MusicLoopLengthSeconds();
    // A window that crosses or lies past the loop end is also tried one loop earlier. With the
    // loop end at 60, a length of 20 and a window of 59.9 to 60.1, a press at 40.05 falls within
    // 39.9 to 40.1 and counts.
    if ((s < u && e > u) || s >= u) {
      if (t >= s - l && t < e - l) return true;
    }
  }
  return t >= s && t < e;
}

// The accuracy of a shell's end against the last step's clock interval.
float MeasureAccuracy(float h, const ShellRecord& shell) {
  const auto& md = md::Data();
  GameplayServices& services = Services();
  const SessionSettings& session = Session();
  const float w = HalfWindow();
  if (session.flagB != 0) {
    const float s0 = services.MusicLoopStartSeconds();
    const float l = services.MusicLoopLengthSeconds();
    const float tm = Game().loopTime;
    // A hit time near or past the loop end is moved back one length once the clock is inside the
    // loop: with start 40 and length 20, 60.05 becomes 40.05.
    if (tm > s0 && tm < s0 + l && h > s0 + l - md.tuningBlock_hitMargin) h = h - l;
  }
  const TimelineClock& clock = PlayClock();
  // c becomes the point of the interval nearest to h, so a hit time inside the interval scores 1.
  // With w = 0.1, h = 10.00 and an interval of 10.03 to 10.05, c is 10.03 and the accuracy 0.7.
  float c = h;
  if (clock.beforePrevious > h) {
    c = clock.beforePrevious;
  } else if (clock.previous < h) {
    c = clock.previous;
  }
  // The counters take the accuracy as a share of a perfect hit: a NaN would count as perfect
  // (it fails every threshold test the wrong way), a negative one would take points back, and a
  // window that is not a positive number judges every press perfect or NaN. None of them leaves
  // here.
  float a = 0.0f;
  if (w > 0.0f && std::isfinite(w)) {
    a = 1.0f - std::fabs(h - c) / w;
    if (a < 0.0f) {
      // A slightly negative value is a plain zero; one below the limit may come from a loop jump
      // and is measured again one length earlier. With h = 60.05, c = 40.03, length 20 and w =
      // 0.1, the second measure gives 0.8.
      if (!(a < md.kLowAccuracyLimit)) {
        a = 0.0f;
      } else {
        const float l = services.MusicLoopLengthSeconds();
        a = 1.0f - std::fabs((h - l) - c) / w;
      }
    }
  }
  if (!(a >= 0.0f)) a = 0.0f;
  if (a > 1.0f) a = 1.0f;
  // This comes after the clamping so that a variant 3 hit counts as perfect whatever its timing.
  if (session.onePlayerVariant == 3 && shell.hitState == kShellHit) a = 1.0f;
  return a;
}

}  // namespace

// Update posts no prompt for a code that gives 0.
uint32_t LaneMaskOfCode(int32_t laneCode) {
  switch (laneCode) {
    case 0:
      return 0x1;
    case 2:
      return 0x2;
    case 4:
      return 0x4;
    case 6:
      return 0x8;
    default:
      return 0;
  }
}

float& LastAccuracy(int32_t player) { return g_lastAccuracy[PlayerSlot(player)]; }

uint32_t DrawRandom() {
  uint32_t& seed = RandomSeed();
  // Unsigned arithmetic wraps at 32 bits, and the new state is itself the draw: a seed of 0 gives
  // 2964338731.
  seed = (seed + 99923u) * 72649u;
  return seed;
}

ChartEvent::ChartEvent(PlayTimeline* owner, int32_t serialNumber)
    : serial(serialNumber), timeline(owner), at80(md::Data().kChartEventDefault80) {
  // These two fields belong to the base class, so they are assigned here and cannot stand in the
  // initializer list.
  pressGateTime = 1.0f;
  playerIndex = -1;
}

void ChartEvent::Rearm() {
  launched = 0;
  prompted = 0;
}

void ChartEvent::Update(uint8_t sectionFlag, float time) {
  const auto& md = md::Data();
  GameplayServices& services = Services();
  const float w = HalfWindow();
  // An event of the other section is left untouched, so it can still prompt and launch when its
  // own section plays.
  if (section != sectionFlag) return;

  if (prompted == 0 && hitTime < time) {
    // Lane codes 0, 2, 4, 6 prompt their lane; the screens number the lanes 3, 2, 1, 0.
    static constexpr int32_t kLaneValue[4] = {3, 2, 1, 0};
    const auto pad = static_cast<float>(playerIndex);
    if (const uint32_t bit = LaneMaskOfCode(laneCode); bit != 0) {
      // A non-zero bit means the code is 0, 2, 4 or 6, which keeps the slot within 0 to 3. Code 4
      // uses message 2 and posts the value 1.
      const int slot = laneCode / 2;
      services.PostMessage(md.kLanePromptMessages[static_cast<size_t>(slot)], pad, 0.0f);
      services.PostMessage(md.kLaneValueMessage, pad, static_cast<float>(kLaneValue[slot]));
    }
    // Set even when the lane has no prompt, so the test is not repeated at every update.
    prompted = 1;
  }

  if (launched == 0 && launchTime < time) {
    // Marked before the bonus test, so a flag other than 0 or 1 uses up the launch without making
    // a shell.
    launched = 1;
    uint8_t special = 0;
    if (bonusFlag == 1) {
      special = Session().averagePoints > md.tuningBlock_specialShellThreshold &&
                        !services.IsCurrentSongBitSet()
                    ? 1
                    : 0;
    } else if (bonusFlag != 0) {
      return;
    }
    // The last time adds half a window to the flight: a hit at 10 with a flight of 2 launches at
    // 8, and 2.1 seconds later is 10.1, the end of a 0.2-second window when the hit has no
    // adjustment.
    services.LaunchShell(launchPoint, burstPoint, laneCode, laneMask, *this, special, flightTime,
                         flightTime + w);
  }
}

void ChartEvent::JudgePress(uint32_t mask, ShellRecord& shell, float time) {
  for (const auto& trigger : triggers) {
    if (trigger->Kind() != kTriggerWindow) continue;
    if (!InsideWindow(static_cast<const WindowTrigger&>(*trigger), time)) continue;
    for (const auto& action : trigger->actions) {
      if (action->Kind() != kActionLaneFilter) continue;
      const auto& filter = static_cast<const LaneFilter&>(*action);
      // Motion kind 1 matches any source; other kinds have to equal the filter's.
      if (filter.source != shell.motionKind && shell.motionKind != 1) continue;
      if (filter.laneCode != shell.lane) continue;
      // A shell whose mask is 15 accepts whatever lanes were pressed; any other needs at least one
      // bit in common.
      if ((shell.laneMask & mask) == 0 && shell.laneMask != 15) continue;
      shell.remaining = 0.0f;
      shell.hitState = kShellHit;
      if (timeline != nullptr) {
        uint32_t& press = timeline->pressMasks[PlayerSlot(playerIndex)];
        // Taking the bits out keeps one press from being read again from the timeline for another
        // shell. Press mask 0x5 with shell mask 0x4 leaves 0x1.
        press = press & ~static_cast<uint32_t>(shell.laneMask);
      }
    }
  }
}

void ChartEvent::ResolveShell(ShellRecord& shell) {
  const int32_t p = playerIndex;
  for (const auto& trigger : triggers) {
    if (trigger->Kind() != kTriggerShellState) continue;
    const auto& state = static_cast<const ShellStateTrigger&>(*trigger);
    if (state.source != shell.motionKind && shell.motionKind != 1) continue;
    if (state.laneCode != shell.lane || state.state != shell.hitState) continue;

    const auto* owner = dynamic_cast<const ChartEvent*>(shell.chartEvent);
    // The hit time comes from the event that launched the shell; the cast gives null for another
    // kind of launcher, and this event's own time is used.
    const float a = MeasureAccuracy((owner != nullptr ? owner : this)->hitTime, shell);
    LastAccuracy(p) = a;
    // List order matters: on a miss the statistics run ahead of the meter, so the meter step sees
    // the frozen flag as they left it.
    for (const auto& action : trigger->actions) {
      switch (action->Kind()) {
        case kActionFirework:
          RunFirework(static_cast<const FireworkAction&>(*action), shell, p, a);
          break;
        case kActionScore:
          RunScore(p, a);
          break;
        case kActionHitStats:
          RunHitStats(static_cast<const HitStatsAction&>(*action), shell, p, a);
          break;
        case kActionMissStats:
          RunMissStats(p);
          break;
        case kActionMeter:
          ApplyMeterResult(shell.hitState == kShellHit ? 1 : 0, static_cast<uint32_t>(p), a);
          break;
        case kActionSoundCue:
          PlaySoundCueAction(static_cast<const SoundCueAction&>(*action), static_cast<uint32_t>(p),
                             a);
          break;
        case kActionViewDistance:
          ApplyViewDistance(static_cast<const ViewDistanceAction&>(*action));
          break;
        case kActionFlash:
          ApplyFlash(static_cast<const FlashAction&>(*action), shell, a);
          break;
        default:
          break;
      }
    }
  }
}

void ApplyMeterResult(uint8_t hit, uint32_t player, float amount) {
  const auto& md = md::Data();
  const auto p = static_cast<int32_t>(player & 0xFFFFu);
  if (GetPlayerMeterFrozen(p) != 0) return;
  if (amount < 0.0f) amount = 0.0f;
  // A hit with zero accuracy falls through to the penalty, just like a miss.
  if (hit == 1 && amount != 0.0f) {
    PlayerState::IncreaseMeter(player, amount * md.clockTuning_meterGain);
    return;
  }
  SessionSettings& session = Session();
  const float v = SelectPlayerRate(GetPlayerState(session, p == 1 ? 1 : 0));
  const int32_t level = session.levelIndex;
  // A level outside the table takes the penalties of level 0.
  const size_t index = level >= 0 && level < kLevelCount ? static_cast<size_t>(level) : 0;
  // The points scale doubles as the line under which the gentler penalties apply.
  const float penalty = md.kPointsScale > v ? md.clockTuning_lowMeterPenalties[index]
                                            : md.clockTuning_penalties[index];
  PlayerState::DecreaseMeter(player, penalty);
}

ChartEvent* CreateChartEvent(PlayTimeline& timeline, const ChartCue& cue) {
  const auto& md = md::Data();
  const float w = CurrentChartTuning().windowSize * 0.5f;
  if (cue.kind < 2 || static_cast<uint32_t>(cue.kind) > 18) return nullptr;

  auto made = std::make_unique<ChartEvent>(&timeline, ChartEventSerial());
  ChartEvent& event = *made;
  // The launch is timed from the unadjusted hit, while judging uses the adjusted one below: hit
  // 10, flight 2 and adjustment 0.05 launch at 8 and are judged around 10.05.
  event.launchTime = cue.hitTime - cue.flightTime;
  event.launchPoint = cue.launchPoint;
  event.burstPoint = cue.burstPoint;
  event.flightTime = cue.flightTime;
  event.bonusFlag = cue.flags & 1;
  event.laneCode = cue.laneCode;
  event.laneMask = LaneMaskOfCode(cue.laneCode);
  event.hitTime = cue.hitTime + cue.hitAdjustment;
  event.playerIndex = cue.player;
  event.section = cue.section;

  const SessionSettings& session = Session();
  const bool open = AlwaysOpenPlay();
  const float h = event.hitTime;
  const float start = open ? 0.0f : h - w;
  const float end = open ? md.kOpenWindowEnd : h + w;
  const int32_t c = cue.cameraDistance;

  // The hit trigger's firework, score, statistics, meter and chime, and its three optional cues;
  // the window's lane filter; the miss trigger's firework, statistics, meter, sound and view.
  event.triggers.reserve(3);
  auto& hits = AddTrigger<ShellStateTrigger>(event, 8);
  hits.laneCode = cue.laneCode;
  hits.state = kShellHit;
  hits.windowStart = start;
  hits.windowEnd = end;
  // Stricter than the event's bonusFlag, which keeps the cue's raw bit: here the variant must be 0
  // and the song bit clear.
  const bool bonus =
      (cue.flags & 1) != 0 && session.onePlayerVariant == 0 && !Services().IsCurrentSongBitSet();
  AddFirework(hits, cue.kind, cue, md.kDefaultFireworkSize, bonus ? 1 : 0);
  Add<ScoreAction>(hits.actions).chartValue = CurrentChartTuning().at4;
  Add<HitStatsAction>(hits.actions).basePoints = 1;
  Add<MeterAction>(hits.actions);
  AddSoundCue(hits, kCueChime, cue.kind);
  if (c != -1) AddViewDistance(hits, c == -2 ? md.kComputeMarker : static_cast<float>(c));
  if ((cue.flags & 4) != 0) AddSoundCue(hits, kCueRotating, -1);
  if ((cue.flags & 8) != 0) Add<FlashAction>(hits.actions).scale = 1.0f;

  auto& window = AddTrigger<WindowTrigger>(event, 1);
  window.start = start;
  window.end = end;
  auto& filter = Add<LaneFilter>(window.actions);
  filter.source = 0;
  filter.laneCode = cue.laneCode;

  auto& misses = AddTrigger<ShellStateTrigger>(event, 6);
  misses.laneCode = cue.laneCode;
  // A shell no press has hit still carries this state when its life ends, which is how a miss is
  // told from a hit.
  misses.state = kShellInFlight;
  misses.windowStart = 0.0f;
  misses.windowEnd = md.kOpenWindowEnd;
  const bool openPlay = session.onePlayerVariant == 3;
  AddFirework(misses, openPlay ? kOpenPlayFailKind : kFailKind, cue, 1.0f, 0);
  // In variant 3 a miss shows its burst and costs nothing: no statistics, meter penalty, sound or
  // view change.
  if (!openPlay) {
    Add<HitStatsAction>(misses.actions).basePoints = 1;
    Add<MissStatsAction>(misses.actions);
    Add<MeterAction>(misses.actions);
    AddSoundCue(misses, kCueMiss, cue.kind);
    if (c != -1) AddViewDistance(misses, static_cast<float>(c));
  }

  timeline.AppendEvent(std::move(made));
  // Moving the pointer does not move the event, so this address stays valid for as long as the
  // timeline keeps it.
  return &event;
}

}  // namespace game
