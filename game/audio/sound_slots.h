// game/audio/sound_slots.h: the two banks of endless sounds beside the sound effects, whose
// volumes are worked out afresh every frame.
//
// The slot cycler: ten sounds (table entries 66 to 75) into the spectrum tap's voice. The
// current slot plays loud, its two ring neighbours at a neighbour level, the rest fade out;
// wandering, the current slot jumps to another at random every period; fixed, the scripts choose
// it. The loop voices: five sounds (52 to 56) into the echo's voice, each following its curve of
// one smoothed level that gameplay pushes and that relaxes back to 0.5; the same record turns a
// rotation of four cue sounds (57 to 60).
//
// Both banks' instances are the game's for the whole run: never deleted, never paused with the
// game, never stopped by StopAllSounds(1).
#pragma once

#include <array>
#include <cstdint>

namespace game {

class GameInstance;
struct SoundInstance;

inline constexpr int kSlotCount = 10;
inline constexpr int kLoopVoiceCount = 5;
inline constexpr int kLoopCurveKeys = 4;

struct SlotCycler {
  SlotCycler();

  float lastTime = 0.0f;  // the music time the last update saw
  float timer = 0.0f;     // seconds since the last jump
  int32_t state = 0;      // 0 idle, 1 wandering, 2 fixed
  std::array<SoundInstance*, kSlotCount> slots{};
  std::array<float, kSlotCount> levels{};
  std::array<float, kSlotCount> targets{};
  int32_t current = 0;

  void Start(int32_t newState);
  // Takes the voices away; the instances, the state and the levels stay.
  void Stop();
  void SetCurrentSlot(uint32_t value);
};

void UpdateSlotCycler(SlotCycler& cycler);

struct LoopVoiceSet {
  float level = 0.0f;  // the smoothed level the curves read
  float at4 = 0.0f;
  float at8 = 0.0f;
  float target = 0.0f;  // raised by gameplay, relaxing to 0.5
  float fade = 0.0f;    // overall fade-in, rising toward 1.0
  uint8_t at20 = 0;
  std::array<std::array<float, kLoopCurveKeys>, kLoopVoiceCount> keys{};
  std::array<std::array<float, kLoopCurveKeys>, kLoopVoiceCount> values{};
  std::array<int32_t, kLoopVoiceCount> counts{};
  std::array<SoundInstance*, kLoopVoiceCount> voices{};
  int32_t cueCounter = 0;  // 0 to 3

  // Level and target back to 0.5, as song play begins.
  void Reset();
};

void InitLoopVoiceRecord(LoopVoiceSet& record);
void StartLoopVoices(LoopVoiceSet& record);
void ReleaseLoopVoices(LoopVoiceSet& record);
void UpdateLoopVoices(LoopVoiceSet& record, float dt);
// The next of the four cue sounds, into the echo, following the game. (GameInstance's own
// PlayNextOfFourSounds plays it on the game's record at volume 1.0.)
void PlayNextOfFourSounds(LoopVoiceSet& record, float volume);

// The curve's value at x: the first value at or below the first key, the last at or beyond the
// last key, straight lines between. `count` at least 1, the keys ascending.
float InterpolateKeys(float x, const float* keys, const float* values, int32_t count);

}  // namespace game
