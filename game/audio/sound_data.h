// game/audio/sound_data.h: the game's sound effects, loaded once at start-up and kept for the
// life of the process, and the start of the audio engine. The game's audio initialisation starts
// the engine and loads the 85 names of its sound list into the game object's sound table, through
// which every sound is played by index (sound_instance.h). A name loaded before, in any letter
// case, gives the same sound and reads no file. Every failure while starting or loading is a
// damaged disc.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "game/audio/wave_file.h"
#include "runtime/audio/xaudio.h"

namespace game {

inline constexpr int kSoundCount = 85;

struct SoundData {
  uint8_t kind = 0;                 // 0 PCM, 1 XMA
  std::string name;                 // as given to LoadSound; the cache key
  WaveFormat format;                // PCM only
  std::unique_ptr<uint8_t[]> data;  // PCM in console order, or the XMA data as stored
  uint32_t dataSize = 0;
  float length = 0.0f;  // seconds
  // XMA only: the first 36 bytes of "XMA2" as stored (big-endian): loop count in byte 3, loop
  // begin and end (samples) in the words at 4 and 8.
  std::array<uint8_t, kXma2ChunkCopySize> xma2{};
  loom::audio::XAudioSourceVoiceInit voiceInit;  // XMA only
  SoundData* next = nullptr;

  uint8_t xmaLoopCount() const { return xma2[3]; }
  uint32_t xmaLoopBegin() const;
  uint32_t xmaLoopEnd() const;
};

// g_soundDataList: the loaded sounds in load order.
SoundData*& SoundDataList();

// g_audioSystem: the game's audio-system object; null until CreateAudioSystem.
struct AudioSystemObject {
  uint8_t unused = 0;
};
AudioSystemObject*& GameAudioSystem();

// Starts the audio engine on the first call; later calls do nothing.
void CreateAudioSystem();
// Starts the engine with the game's parameter block; returns its argument.
AudioSystemObject* InitAudioEngine(AudioSystemObject* system);

// The sound of that name, loaded now unless it was before. Never fails: a failure is fatal.
SoundData* LoadSound(std::string_view name);
// Loads the named file into a fresh sound: "game:\Sounds\<name>" (the module's folder and path
// format), PCM or XMA by the name's last three letters. A name shorter than that, or with
// neither extension, is an unrecognised sound.
void LoadSoundFile(SoundData& sound, std::string_view name);

}  // namespace game
