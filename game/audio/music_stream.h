// game/audio/music_stream.h: the song. One wave file (XMA, or 16-bit PCM in the built-in data)
// read whole into memory and played by one engine voice with the file's loop region, which
// speed-up play repeats; the voice's chain carries the pitch shift. The stream keeps the song's
// position in samples, as played and folded into the loop, from which the music clock
// (music_clock.h) takes the music time that drives song play. The game object holds one; all of
// it runs on the main thread.
//
// A PCM song takes its loop from the file's "smpl" chunk and its length from its data; an XMA
// song takes both from its "XMA2" chunk. Either way the loop points are rounded down to whole
// 128-sample blocks, and a loop that ends at or before its start or after the song plays as no
// loop at all.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "game/audio/audio_effects.h"
#include "runtime/audio/xaudio.h"

namespace game {

class WaveFile;

class MusicStream {
 public:
  // No voice, no track, pitch 0.0, the effect types made and (through Stop) registered.
  MusicStream();
  ~MusicStream();
  MusicStream(const MusicStream&) = delete;
  MusicStream& operator=(const MusicStream&) = delete;

  // The track name (read again by the results) and its file-name part.
  void SetTrack(std::string_view name);
  // A track's file-name part: after its last separator, before its last dot, as the run time's
  // path split gives it (the song's other files are named from it).
  static std::string TrackFilePart(std::string_view name);
  // Why LoadAndPlay would refuse the wave file at `path`, from its headers alone (the module's
  // message), or empty when it would load. `why`, when given, gets what the file is instead
  // (its form, bit depth, format tag) for a refusal that the message alone leaves unclear.
  static std::string_view FileProblem(std::string_view path, std::string* why = nullptr);
  // Reads folder + track name, makes the voice and submits the song; the voice waits stopped.
  // False while a song is loaded. Any failure to load is a damaged disc.
  bool LoadAndPlay();
  // A new voice playing from the song time `seconds`. False without a song, or at or past its
  // end (the old voice plays on).
  bool Restart(float seconds);
  void CreateVoice();
  // Samples played since the start, every loop pass counted, and the same folded into the file.
  void UpdatePosition();
  float GetTime() const;
  float GetLoopTime() const;
  float GetLoopStartSeconds() const;
  float GetLoopLengthSeconds() const;
  float GetLengthSeconds() const;
  bool IsFinished() const;
  bool IsInsideLoop() const;
  bool Pause();
  bool Resume();
  // An exponent: the voice plays at 2 ^ pitch its rate. Sent when it changes and a voice exists.
  void SetPitch(float pitchExponent);
  void SetVolume(float newVolume);
  // Switches the selected effect type of the voice's chain.
  void SetEffectEnabled(uint8_t on);
  // Both send to the voice only while the type is active and a voice exists, read the value the
  // effect took back and keep it in the registry. 0.
  int32_t StepEffectParam(int32_t type, int32_t parameter, float steps);
  int32_t SetEffectParam(int32_t type, int32_t parameter, float value);
  static void BuildPath(std::string& out, const std::string& folderPart, const std::string& track);
  // Releases voice and data and brings the rest to the stopped state.
  void Stop();

  // The loop count the voice is given and the position is folded with: none for a region that
  // does not lie inside the song.
  int32_t EffectiveLoopCount() const;

  loom::audio::XAudioVoice* voice = nullptr;
  loom::audio::XAudioSourceVoiceInit voiceInit{};
  std::unique_ptr<uint8_t[]> sampleData;
  std::string trackName;
  std::string fileName;  // the track's name without folder and extension
  std::string folder;    // the song's folder, from the catalogue
  uint8_t active = 0;
  uint8_t paused = 0;
  int32_t loopCount = 0;  // passes after the first through the loop region; -1 endless
  uint8_t looped = 0;     // the last update went back to the loop start
  uint32_t position = 0;
  uint32_t previousPosition = 0;
  uint32_t loopPosition = 0;
  uint32_t previousLoopPosition = 0;
  float pitch = 0.0f;
  float volume = 1.0f;  // before the master music factor
  uint32_t startSample = 0;
  uint32_t dataSize = 0;
  std::array<uint8_t, 36> xma2{};  // the song's "XMA2" head as stored (XMA songs)
  uint32_t loopStart = 0;
  uint32_t loopEnd = 0;
  uint32_t sampleRate = 0;
  uint32_t endSample = 0;
  uint32_t bufferIndex = 0;
  AudioEffectRegistry effects;
  int32_t selectedEffectType = 0;
  uint32_t at320 = 0;
  bool pcm = false;  // the song is PCM

 private:
  void FillBuffer();
  loom::audio::HResult SubmitBuffer();
  void UseChain(std::array<loom::audio::XAudioEffectChainEntry, kMaxEffectTypes>& entries,
                loom::audio::XAudioEffectChain& descriptor);
  void LoadXma(WaveFile& file, const std::string& path);
  void LoadPcm(WaveFile& file, const std::string& path);
  int32_t SendEffectParam(int32_t type, int32_t parameter, float value);

  std::array<loom::audio::XAudioXmaBuffer, 2> xma_buffers_{};
  std::array<loom::audio::XAudioBuffer, 2> pcm_buffers_{};
  std::array<loom::audio::XAudioEffectChainEntry, kMaxEffectTypes> load_chain_{};
  std::array<loom::audio::XAudioEffectChainEntry, kMaxEffectTypes> restart_chain_{};
  loom::audio::XAudioEffectChain load_descriptor_{};
  loom::audio::XAudioEffectChain restart_descriptor_{};
};

void StopMusic(MusicStream& stream);

}  // namespace game
