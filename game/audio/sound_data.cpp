/*
 * Loads sound files into SoundData records and starts the audio engine. LoadSound searches the
 * list by name and, on a miss, has LoadSoundFile build the path and pick the PCM or XMA loader
 * from the name's last letters; the loader fills in data and length. Failures end in
 * SoundLoadFailed, which does not return, so the loaders carry on after a check without a status
 * to pass back. The list and the audio-system pointer are plain globals with no lock.
 */
#include "game/audio/sound_data.h"

#include <algorithm>
#include <new>

#include "game/foundation/crt.h"
#include "game/foundation/disc_error.h"
#include "game/module_data.h"
#include "runtime/ascii_case.h"
#include "runtime/logging/logging.h"
#include "runtime/memory/endian.h"

namespace game {
namespace {

constexpr size_t kSoundPathCapacity = 1024;
constexpr size_t kExtensionLength = 3;
// The engine's voices take 16-bit samples only.
constexpr uint16_t kEngineBitsPerSample = 16;

SoundData* g_soundDataList = nullptr;
AudioSystemObject* g_audioSystem = nullptr;

// Logs the path first, because ReportDiscError is given the message alone. Callers count on this
// not returning: LoadXma, for one, goes on to read into sound.data straight after its null check.
[[noreturn]] void SoundLoadFailed(std::string_view message, std::string_view path) {
  LOOM_LOG_ERROR("game", "{}: {}", message, path);
  ReportDiscError(message);
}

void LoadPcm(SoundData& sound, const std::string& path) {
  const md::ModuleData& data = md::Data();
  WaveFile file;
  if (file.Open(path) != 0) SoundLoadFailed(data.kPcmOpenFailedMessage, path);
  if (file.GetFormat(&sound.format) != 0) SoundLoadFailed(data.kPcmFormatMessage, path);
  const WaveFormat& format = sound.format;
  // A format with no channel, rate or byte per sample gives no length and plays nothing.
  if (format.channels == 0 || format.samplesPerSecond == 0 || format.bitsPerSample < 8) {
    SoundLoadFailed(data.kPcmFormatMessage, path);
  }
  if (format.bitsPerSample != kEngineBitsPerSample ||
      format.channels > loom::audio::kXAudioMaxChannels ||
      format.samplesPerSecond > loom::audio::kXAudioMaxSampleRate) {
    // The engine would refuse the voice when the sound is first played, and that refusal ends
    // the game; here the sound is refused by name and plays as silence of its length instead.
    LOOM_LOG_WARN("game",
                  "{}: {} channels of {}-bit samples at {} Hz cannot be played; the sound is "
                  "silent",
                  path, format.channels, format.bitsPerSample, format.samplesPerSecond);
    // Counted before the fields below change, since `format` refers to sound.format itself. For
    // 288000 bytes of 24-bit stereo this is 288000 / (2 * 3) = 48000 frames, which become 96000
    // bytes of 16-bit mono silence.
    const uint32_t frames =
        file.dataChunk().dataSize / (uint32_t{format.channels} * (format.bitsPerSample / 8u));
    sound.format.channels = 1;
    sound.format.bitsPerSample = kEngineBitsPerSample;
    sound.format.blockAlign = kEngineBitsPerSample / 8;
    sound.format.samplesPerSecond =
        std::min(format.samplesPerSecond, loom::audio::kXAudioMaxSampleRate);
    sound.format.averageBytesPerSecond = sound.format.samplesPerSecond * sound.format.blockAlign;
    sound.dataSize = frames * sound.format.blockAlign;
    sound.data.reset(new uint8_t[sound.dataSize]());
  } else {
    // The buffer starts zeroed, and dataSize goes in both as the size to read and as the place for
    // a result, so the length below is worked out from whatever the read leaves there.
    sound.dataSize = file.dataChunk().dataSize;
    sound.data.reset(new uint8_t[sound.dataSize]());
    file.ReadPcmSamples(0, sound.data.get(), sound.dataSize, &sound.dataSize);
  }
  // For a silenced sound `format` shows the replaced values by now: 96000 bytes at 48000 Hz, 2
  // bytes a sample and one channel give 1.0 s. The earlier check for at least 8 bits keeps
  // bitsPerSample / 8 from being zero here.
  sound.length = static_cast<float>(sound.dataSize) / static_cast<float>(format.samplesPerSecond) /
                 static_cast<float>(format.bitsPerSample / 8) / static_cast<float>(format.channels);
}

void LoadXma(SoundData& sound, const std::string& path) {
  const md::ModuleData& data = md::Data();
  sound.kind = 1;
  WaveFile file;
  if (file.OpenXma(path, false) != 0) SoundLoadFailed(data.kXmaOpenFailedMessage, path);
  sound.dataSize = file.dataChunk().dataSize;
  // The console's physical memory for XMA data: a block the game cannot have is fatal.
  sound.data.reset(new (std::nothrow) uint8_t[sound.dataSize]);
  if (!sound.data) SoundLoadFailed(data.kXmaNoMemoryMessage, path);
  if (const int32_t status = file.ReadSamples(0, sound.data.get(), sound.dataSize, nullptr);
      status < 0) {
    LOOM_LOG_ERROR("game", "Sound data read failed: {:08X}", static_cast<uint32_t>(status));
    SoundLoadFailed(data.kXmaReadFailedMessage, path);
  }
  if (file.xma2().empty()) SoundLoadFailed(data.kXmaNoChunkMessage, path);
  std::copy_n(file.xma2().begin(), kXma2ChunkCopySize, sound.xma2.begin());
  file.GetXmaVoiceInit(&sound.voiceInit);
  sound.voiceInit.at60 = data.kVoiceInitFloat;
  // Two big-endian words of the chunk divided: 96000 at offset 24 and 48000 at offset 12 give 2.0
  // seconds.
  sound.length = static_cast<float>(loom::memory::ReadBE32(file.xma2().data() + 24)) /
                 static_cast<float>(loom::memory::ReadBE32(file.xma2().data() + 12));
}

}  // namespace

uint32_t SoundData::xmaLoopBegin() const { return loom::memory::ReadBE32(xma2.data() + 4); }
uint32_t SoundData::xmaLoopEnd() const { return loom::memory::ReadBE32(xma2.data() + 8); }

SoundData*& SoundDataList() { return g_soundDataList; }
AudioSystemObject*& GameAudioSystem() { return g_audioSystem; }

void CreateAudioSystem() {
  if (g_audioSystem != nullptr) return;
  g_audioSystem = InitAudioEngine(new AudioSystemObject);
}

AudioSystemObject* InitAudioEngine(AudioSystemObject* system) {
  loom::audio::XAudioEngineParameters parameters;
  parameters.settings = {6, 5, 16, 0};
  parameters.table = md::Data().kAudioEngineTable.data();
  if (loom::audio::XAudioInitialize(&parameters) != loom::audio::kXAudioOk) {
    ReportDiscError(md::Data().kAudioStartFailedMessage);
  }
  return system;
}

SoundData* LoadSound(std::string_view name) {
  SoundData* last = nullptr;
  for (SoundData* sound = g_soundDataList; sound != nullptr; sound = sound->next) {
    if (loom::EqualsIgnoringAsciiCase(sound->name, name)) return sound;
    last = sound;
  }
  auto* sound = new SoundData;
  // Linked after loading, so a search finds finished sounds. `last` is still the tail from the
  // search above, which keeps the list in load order without a second walk.
  LoadSoundFile(*sound, name);
  (last != nullptr ? last->next : g_soundDataList) = sound;
  return sound;
}

void LoadSoundFile(SoundData& sound, std::string_view name) {
  const md::ModuleData& data = md::Data();
  sound.name = std::string(name);
  const std::string path =
      FormatStrings(data.kSoundPathFormat, {data.kSoundFolder, name}, kSoundPathCapacity);
  // The last three letters are taken without looking for a dot, and a shorter name leaves this
  // empty, which both tests below turn away.
  const std::string_view extension =
      name.size() >= kExtensionLength ? name.substr(name.size() - kExtensionLength) : "";
  if (!extension.empty() && loom::EqualsIgnoringAsciiCase(extension, data.kPcmSoundExtension)) {
    LoadPcm(sound, path);
  } else if (!extension.empty() &&
             loom::EqualsIgnoringAsciiCase(extension, data.kXmaSoundExtension)) {
    LoadXma(sound, path);
  } else {
    SoundLoadFailed(data.kUnrecognisedSoundMessage, path);
  }
}

}  // namespace game
