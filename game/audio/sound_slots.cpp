/*
 * Mixes two sets of looping sounds by moving volumes while their voices keep running. SlotCycler
 * favours one slot of a ring and its two neighbours; LoopVoiceSet maps one smoothed level through
 * a curve for each voice. Both leave the resulting volumes in the instances, and UpdateSounds
 * hands them to the engine. The voices have to be started before an update is heard, since a null
 * slot or voice is passed over. The loop set also counts through four one-shot cues.
 */
#include "game/audio/sound_slots.h"

#include <algorithm>
#include <cmath>

#include "game/audio/sound_instance.h"
#include "game/flow/game_instance.h"
#include "game/flow/session_settings.h"
#include "game/module_data.h"
#include "game/online/player_record.h"

namespace game {
namespace {

constexpr int32_t kFirstSlotSound = 66;
constexpr int32_t kFirstLoopSound = 52;
constexpr int32_t kFirstCueSound = 57;
constexpr int32_t kCueSoundCount = 4;
constexpr int32_t kSlotRoute = 2;
constexpr int32_t kLoopRoute = 1;
constexpr float kRestLevel = 0.5f;
constexpr float kWanderNeighbourLevel = 0.5f;
// A jump draws until it leaves the current slot; the module's scale makes that the rule, and
// this many draws make it certain.
constexpr int kMaxSlotDraws = 64;

const ProfileSave& ActiveSave() {
  return GetPlayerSaveRecord(static_cast<int32_t>(ProfileJobState().activePlayer)).save;
}

void SetSlotVolume(const SlotCycler& cycler, int k) {
  SoundInstance* slot = cycler.slots[static_cast<size_t>(k)];
  if (slot == nullptr) return;
  SetInstanceVolume(*slot, md::Data().tuningBlock_slotFactor *
                               (ActiveSave().musicVolume * cycler.levels[static_cast<size_t>(k)]));
}

void UpdateLevels(SlotCycler& cycler, float neighbour, float rate) {
  for (int k = 0; k < kSlotCount; ++k) {
    const auto i = static_cast<size_t>(k);
    // With ten slots, +9 is one step back, so slot 0 has 1 and 9 as neighbours.
    float target = 0.0f;
    if (k == cycler.current) {
      target = 1.0f;
    } else if (k == (cycler.current + 1) % kSlotCount || k == (cycler.current + 9) % kSlotCount) {
      target = neighbour;
    }
    cycler.targets[i] = target;
    // Keeps `rate` of the old level: at rate 0.9 a level of 0 with target 1 goes to 0.1, then
    // 0.19. The step is per call and does not depend on elapsed time.
    cycler.levels[i] = std::fma(rate, cycler.levels[i], (1.0f - rate) * target);
    SetSlotVolume(cycler, k);
  }
}

void JumpToAnotherSlot(SlotCycler& cycler) {
  const int32_t old = cycler.current;
  uint32_t& seed = RandomSeed();
  for (int draw = 0; draw < kMaxSlotDraws && cycler.current == old; ++draw) {
    // The seed is shared through RandomSeed, so a redraw also shifts what another user of it gets
    // next. The unsigned product wraps, and the cast below cuts the fraction: 7.9 is slot 7.
    seed = (seed + 99923u) * 72649u;
    const float scaled = static_cast<float>(seed) * md::Data().kSlotScale;
    // The module's scale maps every seed below 10; a draw outside stays on the ring's ends.
    const float slot = scaled >= 0.0f ? std::min(scaled, static_cast<float>(kSlotCount - 1)) : 0.0f;
    cycler.current = static_cast<int32_t>(slot);
  }
  if (cycler.current == old) cycler.current = (old + 1) % kSlotCount;
}

float CurveValue(const LoopVoiceSet& record, int k, float x) {
  const auto i = static_cast<size_t>(k);
  return InterpolateKeys(x, record.keys[i].data(), record.values[i].data(), record.counts[i]);
}

void SetLoopVoiceVolume(LoopVoiceSet& record, int k, float volume) {
  SoundInstance* voice = record.voices[static_cast<size_t>(k)];
  if (voice != nullptr) SetInstanceVolume(*voice, volume);
}

}  // namespace

SlotCycler::SlotCycler() = default;

void SlotCycler::Start(int32_t newState) {
  state = newState;
  for (int k = 0; k < kSlotCount; ++k) {
    SoundInstance*& slot = slots[static_cast<size_t>(k)];
    if (slot == nullptr) {
      slot = PlaySoundEx(Game(), kFirstSlotSound + k, true, 0, kSlotRoute, 0.0f);
    } else {
      // Does nothing to the voice of a slot that still has one, so a second Start changes the
      // state and volumes without restarting the sounds.
      slot->Play(true, 0, true, 0, kSlotRoute);
    }
    SetSlotVolume(*this, k);
  }
}

void SlotCycler::Stop() {
  for (SoundInstance* slot : slots) {
    if (slot != nullptr) slot->ReleaseVoice();
  }
}

void SlotCycler::SetCurrentSlot(uint32_t value) {
  current = static_cast<int32_t>(value % static_cast<uint32_t>(kSlotCount));
}

void UpdateSlotCycler(SlotCycler& cycler) {
  const float now = Game().loopTime;
  const float dt = now - cycler.lastTime;
  // Updated in each state, so a change of state brings no large step; the timer likewise runs on
  // outside state 1.
  cycler.lastTime = now;
  cycler.timer = cycler.timer + dt;
  const md::ModuleData& data = md::Data();
  if (cycler.state == 1) {
    if (cycler.timer > data.kSlotJumpPeriod) {
      cycler.timer = 0.0f;
      JumpToAnotherSlot(cycler);
    }
    UpdateLevels(cycler, kWanderNeighbourLevel, data.slotWanderRate);
  } else if (cycler.state == 2) {
    UpdateLevels(cycler, data.kLoopPlateauLevel, data.slotFixedRate);
  }
}

void LoopVoiceSet::Reset() {
  level = kRestLevel;
  target = kRestLevel;
}

void InitLoopVoiceRecord(LoopVoiceSet& record) {
  const md::ModuleData& data = md::Data();
  record = LoopVoiceSet{};
  record.level = kRestLevel;
  record.target = kRestLevel;
  record.fade = 0.0f;
  record.at20 = 0;
  record.cueCounter = 0;
  record.at4 = data.kLoopStartValueA;
  record.at8 = data.kLoopStartValueB;
  const float high = data.kLoopSharedHighKey;
  const float plateau = data.kLoopPlateauLevel;
  // Counts must match the keys filled in below, and keys must ascend for InterpolateKeys. At the
  // rest level of 0.5 curve 2 gives 0.0, and curve 4 has equal ends, so it is constant.
  record.counts = {2, 2, 2, 4, 2};
  record.keys[0] = {data.kLoopCurve0Low, data.kLoopCurve0High};
  record.values[0] = {0.0f, 1.0f};
  record.keys[1] = {data.kLoopCurve1Low, 1.0f};
  record.values[1] = {0.0f, 1.0f};
  record.keys[2] = {0.5f, high};
  record.values[2] = {0.0f, 0.5f};
  record.keys[3] = {0.0f, data.kLoopCurve3Second, data.kLoopCurve3Third, 1.0f};
  record.values[3] = {0.0f, plateau, plateau, 0.0f};
  record.keys[4] = {0.0f, 1.0f};
  record.values[4] = {high, high};
}

void ReleaseLoopVoices(LoopVoiceSet& record) {
  for (SoundInstance* voice : record.voices) {
    if (voice != nullptr) voice->ReleaseVoice();
  }
}

void StartLoopVoices(LoopVoiceSet& record) {
  // Released first so that Play makes new voices rather than returning early, and the set starts
  // over together.
  ReleaseLoopVoices(record);
  const float factor = md::Data().tuningBlock_soundFactor;
  for (int k = 0; k < kLoopVoiceCount; ++k) {
    SoundInstance*& voice = record.voices[static_cast<size_t>(k)];
    if (voice == nullptr) {
      voice = PlaySoundEx(Game(), kFirstLoopSound + k, true, 0, kLoopRoute, 0.0f);
    } else {
      voice->Play(true, 0, true, 0, kLoopRoute);
    }
    const float level = CurveValue(record, k, record.level);
    SetLoopVoiceVolume(record, k, factor * ((ActiveSave().soundVolume * level) * record.fade));
  }
}

void UpdateLoopVoices(LoopVoiceSet& record, float dt) {
  const md::ModuleData& data = md::Data();
  // Multiplies the distance to 1.0 by a fixed factor per call: with a factor of 0.9, a fade of 0
  // becomes 0.1, then 0.19.
  if (record.fade != 1.0f) record.fade = 1.0f - data.kLoopFadeRate * (1.0f - record.fade);
  dt = std::max(dt, 0.0f);
  const SessionSettings& session = Session();
  if (session.musicPauseReason != 0 || session.playState == 2) {
    dt = 1.0f / data.clockTuning_frameRate;
  }
  // The power makes two half steps equal one whole step. With a base of 0.25 and dt of 0.5, p is
  // 0.5 and a target of 1.0 falls to 0.75 on its way to the rest level.
  const auto p = static_cast<float>(std::pow(data.kLoopTargetBase, static_cast<double>(dt)));
  record.target = (1.0f - p) * kRestLevel + p * record.target;
  const auto q = static_cast<float>(std::pow(data.kLoopLevelBase, static_cast<double>(dt)));
  record.level = (1.0f - q) * record.target + q * record.level;
  const float factor = data.tuningBlock_soundFactor;
  for (int k = 0; k < kLoopVoiceCount; ++k) {
    const float level = CurveValue(record, k, record.level);
    SetLoopVoiceVolume(record, k, (factor * (ActiveSave().soundVolume * level)) * record.fade);
  }
}

// Linear between ascending keys, held flat outside them. With keys 0, 0.2, 0.8, 1 and values 0,
// 0.4, 0.4, 0, an x of 0.9 lies in the last span at ratio 0.5 and gives 0.2.
float InterpolateKeys(float x, const float* keys, const float* values, int32_t count) {
  if (count <= 0) return 0.0f;
  if (x <= keys[0]) return values[0];
  if (x >= keys[count - 1]) return values[count - 1];
  int32_t i = 0;
  while (i + 1 < count - 1 && !(x <= keys[i + 1])) ++i;
  const float ratio = (x - keys[i]) / (keys[i + 1] - keys[i]);
  return std::fma(values[i + 1] - values[i], ratio, values[i]);
}

void PlayNextOfFourSounds(LoopVoiceSet& record, float volume) {
  // Advanced before playing, so from a counter of 0 the order is sounds 58, 59, 60, 57.
  record.cueCounter = (record.cueCounter + 1) % kCueSoundCount;
  PlaySound(Game(), kFirstCueSound + record.cueCounter, true, 1, kLoopRoute,
            (md::Data().tuningBlock_soundFactor * ActiveSave().soundVolume) * volume);
}

// The qualifier reaches the free function; unqualified, the name would find this member.
void GameInstance::PlayNextOfFourSounds() { game::PlayNextOfFourSounds(loopVoices, 1.0f); }

}  // namespace game
