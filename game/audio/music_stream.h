// game/audio/music_stream.h: the streamed song: one voice playing the current track's wave
// file, with its loop region, pitch, volume and the music's own effect chain. The game object
// holds one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace game {

class SoundVoice;

// The music voice's registered effect types and their parameters.
struct AudioEffectRegistry {};

// Registers the game's three effect types (echo, spectrum tap, reverb) with their parameters.
void RegisterAudioEffectTypes(AudioEffectRegistry& registry);

class MusicStream {
 public:
  // No voice, no track, no flags, pitch 0.0, the effect types registered and the stream
  // stopped.
  MusicStream();

  void LoadAndPlay();
  void Pause();
  void Restart(float start);
  void Resume();
  void SetEffectEnabled(bool on);
  void SetPitch(float pitch);
  // The track path of the next load and its file-name part.
  void SetTrack(std::string_view name);
  void SetVolume(float volume);
  // Stops and releases the voice and the sample memory, clears the flags and the track name and
  // switches the stream's effect off.
  void Stop();
  // 0 whatever happens.
  int32_t UpdateEffectParams(uint32_t effect, uint32_t parameter, float value);

  SoundVoice* voice = nullptr;
  uint8_t active = 0;
  uint8_t paused = 0;
  std::string songName;  // of the song chosen for the next start
  uint32_t beforeTrackPath = 0;
  std::string trackPath;
  std::string trackFileName;
  std::string thirdString;
  int32_t loopLimit = -1;  // times the song loops, -1 for no limit
  uint8_t looped = 0;
  uint32_t loopStart = 0;   // samples
  uint32_t sampleRate = 0;  // samples per second
  float pitch = 0.0f;
  uint32_t beforeEffectRegistry = 0;
  AudioEffectRegistry effects;
};

// Forwards to MusicStream::Stop.
void StopMusic(MusicStream& stream);

}  // namespace game
