// The sounds of a resolved shell: the chime of the accuracy's tier (or the frozen set), the chord
// while the meter is frozen, the burst sound of the firework kind with its two variants taken in
// turn; the miss sound; the next of the four rotating sounds.
#include <array>
#include <cmath>

#include "game/audio/sound_slots.h"
#include "game/flow/game_instance.h"
#include "game/flow/session_settings.h"
#include "game/foundation/float_convert.h"
#include "game/gameplay/chart_events.h"
#include "game/gameplay/gameplay_services.h"
#include "game/module_data.h"

namespace game {
namespace {

constexpr int32_t kMissSound = 20;
constexpr int32_t kChordBase = 43;
constexpr int32_t kChordSecond = 46;
constexpr int32_t kChordThird = 49;
constexpr int32_t kChordLowest = 43;
constexpr int32_t kChordHighest = 49;

// Chime sets: tier 1, tier 2, tier 3, frozen; their first sounds.
constexpr std::array<int32_t, 4> kChimeBase = {4, 8, 12, 16};
constexpr int kFrozenSet = 3;

// The burst sound line of each firework kind 2 to 18: base sound, toggle word.
struct BurstSound {
  int32_t base;
  int32_t toggle;
};
constexpr std::array<BurstSound, 17> kBurstSounds = {{
    {33, 5},  // 2
    {35, 6},  // 3
    {27, 2},  // 4
    {23, 1},  // 5
    {29, 3},  // 6
    {31, 4},  // 7
    {37, 7},  // 8
    {39, 8},  // 9
    {41, 9},  // 10
    {33, 5},  // 11
    {35, 6},  // 12
    {33, 5},  // 13
    {29, 3},  // 14
    {37, 7},  // 15
    {39, 8},  // 16
    {41, 9},  // 17
    {21, 0},  // 18
}};

struct HitCueState {
  std::array<int32_t, 4> chimeCounters{};
  std::array<int32_t, 10> burstToggles{};
  bool loaded = false;
};

HitCueState g_hitCues;

HitCueState& HitCues() {
  if (!g_hitCues.loaded) {
    g_hitCues.chimeCounters = md::Data().hitChimeCounters;
    g_hitCues.burstToggles = md::Data().fireworkSoundToggles;
    g_hitCues.loaded = true;
  }
  return g_hitCues;
}

void Play(int32_t index, float volume) { Services().PlaySound(index, false, 1, 1, volume); }

// A chord note in 43 to 49 whatever the spreads and the draw give.
int32_t ChordNote(int32_t note) { return std::clamp(note, kChordLowest, kChordHighest); }

void PlayChord(float v) {
  const auto& md = md::Data();
  const float scale = md.kRandomScale;
  const int32_t f =
      FloatToInt32Saturated(md.kChordFirstSpread * static_cast<float>(DrawRandom()) * scale);
  const float w2 = static_cast<float>(DrawRandom()) * scale;
  const float w3 = static_cast<float>(DrawRandom()) * scale;
  const float w4 = static_cast<float>(DrawRandom()) * scale;
  const float t = 1.0f / ((w3 + w4) + w2);
  const float chord = md.kChordVolumeFactor;
  Play(ChordNote(kChordBase + f), chord * (v * (w2 * t)));
  const int32_t g =
      FloatToInt32Saturated(md.kChordUpperSpread * static_cast<float>(DrawRandom()) * scale);
  Play(ChordNote(kChordSecond - g), chord * (v * (w3 * t)));
  const int32_t h =
      FloatToInt32Saturated(md.kChordUpperSpread * static_cast<float>(DrawRandom()) * scale);
  Play(ChordNote(kChordThird - h), chord * (v * (w4 * t)));
}

}  // namespace

void PlaySoundCueAction(const SoundCueAction& action, uint32_t player, float a) {
  const auto& md = md::Data();
  const float volume = ActiveSoundVolume();
  const auto p = static_cast<int32_t>(player & 0xFFFFu);
  const bool frozen = GetPlayerMeterFrozen(p) != 0;
  HitCueState& cues = HitCues();
  switch (action.mode) {
    case kCueChime: {
      int set = 2;
      if (frozen) {
        set = kFrozenSet;
      } else if (a > md.clockTuning_tier1Threshold) {
        set = 0;
      } else if (a > md.clockTuning_tier2Threshold) {
        set = 1;
      }
      int32_t& counter = cues.chimeCounters[static_cast<size_t>(set)];
      const int32_t n = counter;
      counter = (n + 1) & 3;
      Play(kChimeBase[static_cast<size_t>(set)] + (n & 3),
           volume * md.tuningBlock_chimeVolumeFactor);
      break;
    }
    case kCueMiss:
      if (Session().playState != 3) Play(kMissSound, volume * md.tuningBlock_missVolumeFactor);
      return;
    case kCueRotating:
      Services().PlayNextOfFourSounds(Game().loopVoices, Game().loopVoices.level * std::sqrt(a));
      return;
    default:
      return;
  }

  const float miss = 1.0f - a;
  const float v = 0.5f * (2.0f - miss * miss) * (volume * md.tuningBlock_cueVolumeFactor);
  if (frozen) PlayChord(v);
  const int32_t k = action.fireworkKind;
  if (k >= 2 && k <= 18) {
    const BurstSound& burst = kBurstSounds[static_cast<size_t>(k - 2)];
    int32_t& toggle = cues.burstToggles[static_cast<size_t>(burst.toggle)];
    const int32_t index = burst.base + (toggle & 1);
    toggle = (toggle - 1) & 1;
    Play(index, v);
  }
}

}  // namespace game
