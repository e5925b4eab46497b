/*
 * Checks that LoadSound reads PCM and XMA files from the sound folder, and that CreateAudioSystem
 * can be called twice without a second start. Sounds join one list, headed by SoundDataList and
 * linked through next in load order, and a name already on it is answered from there. Each sound's
 * size and length are compared with values worked out from the wave that was written. Load
 * failures are matched by message, and the engine test clears the shared audio system before and
 * after itself.
 */
#include "game/audio/sound_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/memory/endian.h"
#include "tests/game/audio/game_audio_fixture.h"
#include "tests/game/foundation/disc_error_expect.h"

namespace game {
namespace {

using SoundDataTest = testing::GameAudioTest;

std::string SoundPath(std::string_view name) {
  return std::string(md::Data().kSoundFolder) + std::string(name);
}

TEST_F(SoundDataTest, ASoundIsLoadedOnceWhateverTheLetterCase) {
  std::vector<int16_t> samples(48000 * 2, 0);
  samples[0] = 0x1234;
  AddFile(SoundPath("Chime.wav"), tools::WritePcmWave(2, 48000, samples));
  SoundData* first = LoadSound("Chime.wav");
  // The count is taken after the first load, so an equal count later shows that the second call
  // opened no file.
  const int opens = files_.opens();
  SoundData* again = LoadSound("CHIME.WAV");
  EXPECT_EQ(again, first);
  EXPECT_EQ(files_.opens(), opens);
  EXPECT_EQ(SoundDataList(), first);

  EXPECT_EQ(first->kind, 0);
  EXPECT_EQ(first->name, "Chime.wav");
  // 48,000 frames x 2 channels x 2 bytes = 192,000.
  EXPECT_EQ(first->dataSize, 192000u);
  EXPECT_EQ(first->length, 1.0f);  // 16-bit stereo at 48 kHz
  EXPECT_EQ(first->format.channels, 2);
  EXPECT_EQ(loom::memory::ReadBE16(first->data.get()), 0x1234);  // in console order

  AddFile(SoundPath("second.wav"), tools::WritePcmWave(1, 22050, std::vector<int16_t>(22050)));
  SoundData* second = LoadSound("second.wav");
  EXPECT_EQ(first->next, second);
  EXPECT_EQ(second->length, 1.0f);
}

TEST_F(SoundDataTest, AnXmaSoundKeepsItsLoopAndVoiceDescription) {
  tools::XmaWave wave;
  wave.streams = {{32000, 2}};
  wave.loopCount = 255;
  wave.loopBegin = 256;
  wave.loopEnd = 16000;
  wave.samples = 48000;
  wave.data.assign(2048, 7);
  AddFile(SoundPath("whoosh.xma"), tools::WriteXmaWave(wave));
  SoundData* sound = LoadSound("whoosh.xma");
  EXPECT_EQ(sound->kind, 1);
  EXPECT_EQ(sound->dataSize, 2048u);
  EXPECT_EQ(sound->xmaLoopCount(), 255);
  EXPECT_EQ(sound->xmaLoopBegin(), 256u);
  EXPECT_EQ(sound->xmaLoopEnd(), 16000u);
  // The length follows the stream's own rate: 48,000 samples / 32,000 Hz = 1.5 seconds.
  EXPECT_EQ(sound->length, 1.5f);
  EXPECT_EQ(sound->voiceInit.streams[0].sampleRate, 32000u);
  EXPECT_EQ(sound->voiceInit.at60, md::Data().kVoiceInitFloat);
}

TEST_F(SoundDataTest, EveryLoadFailureIsADamagedDisc) {
  const md::ModuleData& data = md::Data();
  // The file is present and holds a valid wave, so the refusal comes from its extension and not
  // from a failed open.
  AddFile(SoundPath("exists.ogg"), tools::WritePcmWave(1, 8000, std::vector<int16_t>(8)));
  std::vector<uint8_t> no_channels = tools::WritePcmWave(1, 8000, std::vector<int16_t>(8));
  // Offset 22 is 12 bytes of RIFF header, 8 of chunk header and 2 of format tag. The stored count
  // is 1, so clearing its low byte makes it 0.
  no_channels[22] = 0;  // the channel count
  AddFile(SoundPath("mute.wav"), no_channels);
  tools::XmaWave no_chunk;
  no_chunk.withXma2 = false;
  no_chunk.data.assign(16, 1);
  AddFile(SoundPath("bare.xma"), tools::WriteXmaWave(no_chunk));
  const struct {
    const char* name;
    const std::string& message;
  } cases[] = {
      {"ab", data.kUnrecognisedSoundMessage},         {"", data.kUnrecognisedSoundMessage},
      {"exists.ogg", data.kUnrecognisedSoundMessage}, {"missing.wav", data.kPcmOpenFailedMessage},
      {"mute.wav", data.kPcmFormatMessage},           {"missing.xma", data.kXmaOpenFailedMessage},
      {"bare.xma", data.kXmaNoChunkMessage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DISC_ERROR(LoadSound(c.name), testing::RegexEscape(c.message));
  }
}

TEST_F(SoundDataTest, TheEngineStartsOnce) {
  loom::audio::ShutdownEngine();  // the fixture's, started without the game's parameters
  delete GameAudioSystem();       // an earlier case's, in a binary run whole
  GameAudioSystem() = nullptr;
  CreateAudioSystem();
  AudioSystemObject* system = GameAudioSystem();
  // Both pointers are noted between the two calls; a second start would replace at least one of
  // them.
  loom::audio::Engine* engine = loom::audio::CurrentEngine();
  CreateAudioSystem();
  EXPECT_EQ(GameAudioSystem(), system);
  EXPECT_EQ(loom::audio::CurrentEngine(), engine);
  EXPECT_EQ(engine->parameters().settings[0], 6);
  EXPECT_EQ(engine->parameters().table, md::Data().kAudioEngineTable.data());
  delete GameAudioSystem();
  // The pointer is global, so it must not be left aimed at the deleted object for a later test.
  GameAudioSystem() = nullptr;
}

}  // namespace
}  // namespace game
