// game/audio/sound_instance.h: a playing (or playable) sound and the engine voice it holds.
// Game flow keeps instances in the players' records and gives their voices back when a meter is
// reset or frozen; the instance itself outlives its voice and can be played again.
#pragma once

#include <cstdint>

namespace game {

// The audio engine's source voice as the game uses it here; the audio engine's own voice type
// replaces this seam once it exists.
class SoundVoice {
 public:
  virtual ~SoundVoice() = default;
  // Stops playback and drops the queued buffers.
  virtual void Stop() = 0;
  // Hands the voice back to the engine; the caller holds no pointer to it afterwards.
  virtual void Release() = 0;
};

struct SoundInstance {
  SoundVoice* voice = nullptr;  // null while the instance has no voice

  // Stops and releases the voice and forgets it; nothing happens without one.
  void ReleaseVoice();
};

struct GameInstance;

// Index 0 to 84 of the game object's table; another index is logged and plays nothing.
void PlaySound(GameInstance& game, int32_t index, bool voiceOption, uint8_t followsGame,
               int32_t route, float volume);

}  // namespace game
