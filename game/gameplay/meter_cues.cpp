// The players' meter cues: the clamp, the freeze's end and bonus, the full-meter and low-meter
// loops, the rating-threshold cues; and the scoring reset at song start.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "game/audio/sound_instance.h"
#include "game/flow/session_settings.h"
#include "game/foundation/float_convert.h"
#include "game/gameplay/gameplay_services.h"
#include "game/gameplay/rhythm.h"
#include "game/module_data.h"

namespace game {
namespace {

constexpr int32_t kRatingDownSound = 76;
constexpr int32_t kFullMeterSound = 77;
constexpr int32_t kFullMeterLoopSound = 78;
constexpr int32_t kLowMeterLoopSound = 79;
constexpr int32_t kRatingUpSound = 80;
constexpr int32_t kFreezeEndSound = 84;

// One-shot cues go through here, and the caller keeps nothing. StartMeterLoop returns the instance
// instead, because the loops are re-levelled, re-pitched and released in later calls.
void PlayMeterSound(int32_t index, float volume) {
  Services().PlaySound(index, false, 1, 0, volume);
}

SoundInstance* StartMeterLoop(int32_t index, float volume) {
  return Services().PlaySoundEx(index, false, 1, 0, volume);
}

// An instance can outlast its voice, so both pointers are tested before a loop is adjusted or
// released.
bool HasVoice(const SoundInstance* instance) {
  return instance != nullptr && instance->voice != nullptr;
}

// score + bonus x count, kept within the 64-bit range.
int64_t AddSaturated(int64_t score, int64_t bonus, uint32_t count) {
  int64_t product = 0;
  // The count is never negative, so an overflowing product has the sign of the bonus, and that
  // sign picks the limit.
  if (__builtin_mul_overflow(bonus, static_cast<int64_t>(count), &product)) {
    product = bonus < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  }
  int64_t sum = 0;
  // A sum can overflow only when both terms have the same sign, so the sign of the product is
  // enough to choose the end of the range.
  if (__builtin_add_overflow(score, product, &sum)) {
    sum = product < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  }
  return sum;
}

}  // namespace

// Returns 1 when the meter fell through a rating threshold since the last call, -1 when it rose
// through one, otherwise 0. Each cue is an edge between meterShown, the value left by the previous
// full pass, and the current meter.
int32_t PlayerState::UpdateMeterCues(float dt) {
  const auto& md = md::Data();
  GameplayServices& services = Services();
  const SessionSettings& session = Session();
  const float volume = ActiveSoundVolume();
  const float full = md.meterMax;

  if (0.0f > meter) meter = 0.0f;
  if (meter > full) meter = full;
  // Variant 3 pins the meter at full and leaves before the freeze timer and all cues. Variant 2,
  // tested further down, still clamps and runs the freeze but skips the loops and rating cues.
  if (session.onePlayerVariant == 3) {
    meter = full;
    return 0;
  }
  if (meterFrozen != 0) {
    frozenTime = frozenTime + dt;
    if (!(frozenTime < md.freezeDuration)) EndFreeze();
  }
  if (session.onePlayerVariant == 2) return 0;

  // Exact equality is dependable here because the clamp assigns this very value. An instance left
  // from an earlier full meter is restarted rather than replaced.
  if (meter == full && meterShown != full) {
    PlayMeterSound(kFullMeterSound, volume);
    fullLoopLevel = md.fullLoopStartLevel;
    if (voiceA == nullptr) {
      voiceA = StartMeterLoop(kFullMeterLoopSound, volume * fullLoopLevel);
    } else if (voiceA->voice == nullptr) {
      services.PlayLoop(*voiceA);
    }
  } else if (HasVoice(voiceA)) {
    // The fade multiplies once per call and does not use dt: a start level of 1.0 and a factor of
    // 0.5 would give 0.5, then 0.25. It holds still while the music is paused.
    if (session.musicPauseReason == 0) fullLoopLevel = fullLoopLevel * md.fullLoopFade;
    services.SetInstanceVolume(*voiceA, volume * fullLoopLevel);
  }
  if (meter < full && HasVoice(voiceA)) services.ReleaseVoice(*voiceA);

  // The session's low-meter loop pitch shares its word with the wind-down's rate.
  const float low = session.lowMeterThreshold;
  if (meter < low && !(meterShown < low)) {
    if (voiceB != nullptr) {
      services.PlayLoop(*voiceB);
    } else {
      voiceB = StartMeterLoop(kLowMeterLoopSound, volume);
    }
  } else if (HasVoice(voiceB)) {
    voiceB->pitch = session.windDownTime;
  }
  if (!(meter < low) && meterShown < low && voiceB != nullptr) services.ReleaseVoice(*voiceB);

  int32_t result = 0;
  // A value equal to a threshold belongs to the upper side: with a threshold of 0.5, going from
  // 0.6 to 0.5 is silent and going on to 0.4 plays the cue. The break limits a drop through
  // several thresholds to one sound.
  for (const float threshold : md.kRatingThresholds) {
    if (!(meterShown < threshold) && meter < threshold) {
      PlayMeterSound(kRatingDownSound, volume);
      result = 1;
      break;
    }
  }
  for (const float threshold : md.kRatingThresholds) {
    if (meterShown < threshold && !(meter < threshold)) {
      PlayMeterSound(kRatingUpSound, volume);
      result = -1;
      break;
    }
  }
  // This must stay last, since every edge test above needs the previous value.
  meterShown = meter;
  return result;
}

void PlayerState::EndFreeze() {
  const auto& md = md::Data();
  SessionSettings& session = Session();
  meter = md.tuningBlock_postFreezeMeter;
  meterFrozen = 0;
  const int32_t i = player == 1 ? 1 : 0;
  uint32_t& best = session.bestFreezeCount[static_cast<size_t>(i)];
  // The bonus is paid on the best count so far, not on this freeze's count: a best of 3 and a
  // counter of 5 pay five bonuses, while a best of 7 still pays seven.
  best = std::max(best, session.freezeCounter[static_cast<size_t>(i)]);
  if (best != 0) {
    int64_t& score = session.GetPlayerPairEntry(i);
    score = AddSaturated(score, DoubleToInt64Saturated(md.clockTuning_freezeBonus), best);
    Services().PostMessage(md.kFreezeEndMessage, static_cast<float>(i), 0.0f);
  }
  PlayMeterSound(kFreezeEndSound, ActiveSoundVolume());
}

void PlayerState::AdvanceFreezeTime() {
  if (meterFrozen == 0) return;
  const auto& md = md::Data();
  // Moves the timer forward by a fraction of the whole freeze. The freeze itself ends in the next
  // UpdateMeterCues that compares the time with the duration.
  frozenTime = std::fma(md.kFreezeAdvanceFactor, md.freezeDuration, frozenTime);
}

void SessionSettings::ResetScores() {
  score[0] = 0;
  // The second score is cleared only for two players in variant 0 or 1; otherwise it keeps its
  // value.
  if (playerCount == 2 && (twoPlayerVariant == 0 || twoPlayerVariant == 1)) score[1] = 0;
  gradePointSum = 0;
  eventCount = {};
  bonusHitCount = 0;
  missCount = {};
  bestStreak = {};
  currentStreak = {};
  hitValueSum = {0.0f, 0.0f};
  averagePoints = 0.0f;
  previousBestScore = 0;
}

void ResetPlayerScoring(SessionSettings& settings) {
  settings.lastShellPoints = {0.0f, 0.0f};
  settings.winner = -1;
  settings.options[2] = 0;  // the bonus collected
  settings.options[3] = 0;
  settings.ResetScores();
  settings.musicPauseReason = 0;
  settings.previousPauseState = 0;
  settings.at176 = 0.5f;
  // Gives 7 for one player and 15 for two; BuildChartPathPoint divides the field of view by it to
  // get its angle step.
  settings.angleDivisor = settings.playerCount * 8 - 1;
  for (PlayerState& player : settings.players) player.Reset(settings.levelIndex);
  settings.loopPass = 1;
  if (settings.flagB != 0) {
    settings.flagA = 1;
    settings.pitchStepTimer = 0.0f;
    settings.musicPitchExponent = settings.pitchExponentStart;
  } else {
    settings.musicPitchExponent = 0.0f;
    settings.flagA = 0;
  }
  settings.achievementMask = 0;
  settings.windDownTime = 1.0f;  // the low-meter loop's pitch
}

}  // namespace game
