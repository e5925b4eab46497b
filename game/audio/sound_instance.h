// game/audio/sound_instance.h: a sound effect that plays, or can play: it holds one engine voice
// while it sounds, the buffer record handed to that voice, and its own volume and pitch. Cues
// create an instance for a sound of the game object's table and start it; once a frame
// UpdateSounds follows the game's pause and fade with the instances that follow the game, sends
// their volume and pitch, lets go of ended voices, deletes the instances made for one play, and
// sends the echo its parameters when they change. All of it runs on the game's main thread.
//
// Routes: 0 the voice's own output (the master), 1 the echo's submix voice, 2 the spectrum
// tap's; any other number is taken as 0.
#pragma once

#include <cstdint>

#include "runtime/audio/xaudio.h"

namespace game {

class GameInstance;
struct SoundData;

struct SoundInstance {
  loom::audio::XAudioVoice* voice = nullptr;  // null while not playing
  loom::audio::XAudioBuffer pcmBuffer{};
  loom::audio::XAudioXmaBuffer xmaBuffer{};
  uint8_t autoRelease = 1;  // UpdateSounds deletes the instance once its voice has ended
  uint8_t followsGame = 1;  // pauses with the game, fades with it, stopped by StopAllSounds(1)
  uint8_t paused = 0;       // the voice is stopped for the game's pause
  float volume = 1.0f;
  float pitch = 1.0f;  // a frequency ratio
  SoundData* sound = nullptr;
  SoundInstance* next = nullptr;
  loom::audio::XAudioSourceVoiceInit voiceInit{};  // XMA: this instance's copy

  // A new instance at the head of the list.
  static SoundInstance* Create();
  // Makes and starts a voice unless the instance has one (or no sound). 1 when a PCM voice
  // started. A PCM sound loops only with `loop`; an XMA sound loops as its file says.
  int32_t Play(bool loop, uint8_t autoRelease, bool voiceOption, uint8_t followsGame,
               int32_t route);
  void Update();
  // Stops, flushes and releases the voice; the instance stays.
  void ReleaseVoice();
};

// g_soundInstances: newest first.
SoundInstance*& SoundInstances();
// g_soundEffectVolume, the master volume of the sound effects.
float& SoundEffectVolume();
// The sound code's start values from the module: the master volume and the echo values last
// sent.
void SetSoundStartValues();

// Sets the instance's volume to `v` unless it lies between the module's lower bound and 0.0
// (excluded), which leaves the volume as it was.
void SetInstanceVolume(SoundInstance& instance, float v);

void StopAllSounds(uint8_t onlyFollowing);
void UpdateSounds();

// Index 0 to 84 of the game object's table; another index is logged and plays nothing.
void PlaySound(GameInstance& game, int32_t index, bool voiceOption, uint8_t followsGame,
               int32_t route, float volume);
// The same, endless, for the caller to keep (null for an index outside the table).
SoundInstance* PlaySoundEx(GameInstance& game, int32_t index, bool voiceOption, uint8_t followsGame,
                           int32_t route, float volume);
void PlayReservedVoiceSound(GameInstance& game);
void PlayReservedVoiceSoundByState(GameInstance& game);

// The fraction of whole cycles of K x rate per second that lie between t0 and t.
float CycleFraction(float t, float t0, float rate);

}  // namespace game
