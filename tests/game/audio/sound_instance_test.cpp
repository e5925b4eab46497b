#include "game/audio/sound_instance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "game/audio/echo_effect.h"
#include "game/gameplay/chart_tuning.h"
#include "game/online/player_record.h"
#include "game/online/song_catalogue.h"
#include "tests/game/audio/game_audio_fixture.h"
#include "tests/support/log_capture.h"

namespace game {
namespace {

namespace xa = loom::audio;
using loom::audio::testing::FrameOf;
using loom::audio::testing::Left;

class SoundInstanceTest : public testing::GameAudioTest {
 protected:
  // Sound `index` of the table at 48 kHz whose frame f holds f + 1 on every channel.
  SoundData* AddCountingSound(int index, uint32_t frames, uint16_t channels = 1) {
    const std::string name = "count" + std::to_string(index) + ".wav";
    std::vector<int16_t> samples(size_t{frames} * channels);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i / channels + 1);
    AddFile(std::string(md::Data().kSoundFolder) + name,
            tools::WritePcmWave(channels, 48000, samples));
    SoundData* sound = LoadSound(name);
    Game().sounds[static_cast<size_t>(index)] = sound;
    return sound;
  }

  // Sound `index` as XMA whose "decoded" frames count like the PCM ones, with its file's loop.
  void AddCountingXmaSound(int index, uint32_t frames, uint8_t loops, uint32_t begin,
                           uint32_t end) {
    loom::audio::testing::InstallPcmAsXmaDecoder();
    tools::XmaWave wave;
    wave.streams = {{48000, 1}};
    wave.loopCount = loops;
    wave.loopBegin = begin;
    wave.loopEnd = end;
    wave.samples = frames;
    wave.data = loom::audio::testing::MakeCountingPcm(frames, 1);
    const std::string name = "count" + std::to_string(index) + ".xma";
    AddFile(std::string(md::Data().kSoundFolder) + name, tools::WriteXmaWave(wave));
    Game().sounds[static_cast<size_t>(index)] = LoadSound(name);
  }

  static size_t InstanceCount() {
    size_t count = 0;
    for (SoundInstance* i = SoundInstances(); i != nullptr; i = i->next) ++count;
    return count;
  }

  static uint8_t Flags(SoundInstance& instance) {
    xa::XAudioVoiceState state;
    xa::XAudioVoice_GetState(instance.voice, &state);
    return state.flags;
  }
};

TEST_F(SoundInstanceTest, ASoundPlaysOnceAtItsVolumeAndItsInstanceGoesTheFrameAfter) {
  AddCountingSound(3, 300);
  PlaySound(Game(), 3, false, 1, 0, 0.5f);
  ASSERT_EQ(InstanceCount(), 1u);
  const std::vector<float> left = Left(Render(2));
  const float gain = SoundEffectVolume() * 0.5f;
  EXPECT_FLOAT_EQ(left[0], gain * 1.0f / 32768.0f);
  EXPECT_FLOAT_EQ(left[299], gain * 300.0f / 32768.0f);
  EXPECT_EQ(left[300], 0.0f);
  UpdateSounds();  // the voice has ended: released, and the one-play instance deleted
  EXPECT_EQ(InstanceCount(), 0u);
  EXPECT_EQ(engine().voice_count(), 0u);
}

// A sound in a format the engine cannot play (seven channels, 24-bit samples) is refused by name
// when it loads and plays as silence of its length, instead of ending the game when first played.
TEST_F(SoundInstanceTest, ASoundTheEngineCannotPlayIsRefusedWhenLoadedAndPlaysAsSilence) {
  std::vector<uint8_t> seven = tools::WritePcmWave(7, 48000, std::vector<int16_t>(7 * 300, 1000));
  std::vector<uint8_t> deep = tools::WritePcmWave(2, 48000, std::vector<int16_t>(3 * 300, 1000));
  deep[32] = 6;   // the block size: two 24-bit samples
  deep[34] = 24;  // the bits per sample
  const struct {
    const char* name;
    const std::vector<uint8_t>& bytes;
  } cases[] = {{"seven.wav", seven}, {"deep.wav", deep}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AddFile(std::string(md::Data().kSoundFolder) + c.name, c.bytes);
    fwk::test::CategoryCapture log("game", spdlog::level::warn);
    Game().sounds[4] = LoadSound(c.name);
    ASSERT_EQ(log.Texts().size(), 1u);
    EXPECT_NE(log.Texts()[0].find(c.name), std::string::npos) << log.Texts()[0];
    EXPECT_FLOAT_EQ(Game().sounds[4]->length, 300.0f / 48000.0f);
    PlaySound(Game(), 4, false, 1, 0, 1.0f);
    ASSERT_EQ(InstanceCount(), 1u);
    ASSERT_NE(SoundInstances()->voice, nullptr);
    for (const float sample : Render(2)) ASSERT_EQ(sample, 0.0f);
    UpdateSounds();
    EXPECT_EQ(InstanceCount(), 0u);
  }
}

TEST_F(SoundInstanceTest, VolumesOfZeroAndAboveAreTakenAndThoseJustBelowZeroAreNot) {
  const float bound = md::Data().kLowerVolumeBound;
  const struct {
    float v;
    float stored;
  } cases[] = {{0.7f, 0.7f},
               {0.0f, 0.0f},
               {bound / 2.0f, 1.0f},
               {bound, 1.0f},
               {bound * 2.0f, bound * 2.0f},
               {std::numeric_limits<float>::quiet_NaN(), 1.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.v);
    SoundInstance instance;
    SetInstanceVolume(instance, c.v);
    EXPECT_EQ(instance.volume, c.stored);
  }
}

TEST_F(SoundInstanceTest, AnIndexOutsideTheTableIsLoggedAndPlaysNothing) {
  fwk::test::CategoryCapture log("game", spdlog::level::warn);
  for (int index : {-1, 85, 1000}) {
    PlaySound(Game(), index, false, 1, 0, 1.0f);
    EXPECT_EQ(PlaySoundEx(Game(), index, false, 1, 0, 1.0f), nullptr);
  }
  EXPECT_EQ(InstanceCount(), 0u);
  EXPECT_EQ(log.Lines().size(), 6u);
  // A table entry without a sound makes an instance that plays nothing and goes next frame.
  PlaySound(Game(), 10, false, 1, 0, 1.0f);
  EXPECT_EQ(SoundInstances()->voice, nullptr);
  UpdateSounds();
  EXPECT_EQ(InstanceCount(), 0u);
}

TEST_F(SoundInstanceTest, TheReservedSoundIsNotRestartedWhileItPlays) {
  AddCountingSound(65, 600);
  GetPlayerSaveRecord(0).save.soundVolume = 0.25f;
  PlayReservedVoiceSound(Game());
  SoundInstance* reserved = Game().countInVoice;
  ASSERT_NE(reserved, nullptr);
  EXPECT_EQ(reserved->volume, 0.25f);
  // It goes into the echo's route (here straight to the master); frame f holds f + 1, so the
  // first sample of a pass says which frame it is by its ratio to the first pass's.
  const float first = Left(Render(1))[0];
  PlayReservedVoiceSound(Game());  // still playing: nothing happens
  EXPECT_FLOAT_EQ(Left(Render(1))[0] / first, 257.0f);
  Render(2);
  UpdateSounds();  // ended; the reserved instance stays without a voice
  EXPECT_EQ(reserved->voice, nullptr);
  EXPECT_EQ(InstanceCount(), 1u);
  PlayReservedVoiceSound(Game());
  EXPECT_EQ(Game().countInVoice, reserved);
  EXPECT_FLOAT_EQ(Left(Render(1))[0] / first, 1.0f);
}

TEST_F(SoundInstanceTest, FollowingSoundsFadeStopAndResumeWithTheGame) {
  AddCountingSound(1, 4000);
  AddCountingSound(2, 4000);
  SoundInstance* following = PlaySoundEx(Game(), 1, false, 1, 0, 1.0f);
  SoundInstance* steady = PlaySoundEx(Game(), 2, false, 0, 0, 1.0f);
  Render(1);
  Game().soundFadeLevel = 0.0f;
  UpdateSounds();
  EXPECT_EQ(following->paused, 1);
  EXPECT_EQ(Flags(*following), xa::kXAudioVoicePending);  // stopped in place
  EXPECT_EQ(Flags(*steady), xa::kXAudioVoiceRunning | xa::kXAudioVoicePending);
  Render(2);
  xa::XAudioSourceVoicePosition position;
  xa::XAudioSourceVoice_GetPosition(following->voice, &position);
  EXPECT_EQ(position.samplesPlayed, 256u);
  Game().soundFadeLevel = 0.25f;
  UpdateSounds();
  EXPECT_EQ(following->paused, 0);
  EXPECT_EQ(Flags(*following), xa::kXAudioVoiceRunning | xa::kXAudioVoicePending);
  StopAllSounds(0);
  EXPECT_EQ(following->voice, nullptr);
  EXPECT_EQ(steady->voice, nullptr);
}

TEST_F(SoundInstanceTest, TheGamesPauseLevelScalesOnlyFollowingSounds) {
  AddCountingSound(1, 4000);
  PlaySoundEx(Game(), 1, false, 1, 0, 1.0f);
  Game().soundFadeLevel = 0.25f;
  UpdateSounds();
  const std::vector<float> left = Left(Render(1));
  EXPECT_FLOAT_EQ(left[0], SoundEffectVolume() * 0.25f / 32768.0f);
}

TEST_F(SoundInstanceTest, StopAllFollowingSoundsLeavesTheOthersPlaying) {
  AddCountingSound(1, 4000);
  SoundInstance* following = PlaySoundEx(Game(), 1, false, 1, 0, 1.0f);
  SoundInstance* own = PlaySoundEx(Game(), 1, false, 0, 0, 1.0f);
  StopAllSounds(1);
  EXPECT_EQ(following->voice, nullptr);
  ASSERT_NE(own->voice, nullptr);
  EXPECT_EQ(InstanceCount(), 2u);  // nothing is deleted here
}

TEST_F(SoundInstanceTest, PcmLoopsOnlyWhenAskedAndXmaAsItsFileSays) {
  AddCountingSound(1, 300);
  AddCountingXmaSound(2, 1000, 255, 200, 600);
  AddCountingXmaSound(3, 1000, 1, 200, 600);
  SoundInstance* endless = PlaySoundEx(Game(), 1, false, 0, 0, 1.0f);
  PlaySound(Game(), 2, false, 0, 0, 1.0f);  // loop false, but the file loops for ever
  PlaySound(Game(), 3, false, 0, 0, 1.0f);
  Render(10);
  UpdateSounds();
  EXPECT_NE(endless->voice, nullptr);
  ASSERT_EQ(InstanceCount(), 2u);  // the XMA sound with one extra pass (1,400 frames) has ended
  EXPECT_EQ(SoundInstances()->next, endless);
  EXPECT_NE(SoundInstances()->sound, Game().sounds[3]);
}

TEST_F(SoundInstanceTest, RoutedSoundsReachTheirSubmixVoices) {
  AudioEffectRegistry registry;
  RegisterAudioEffectTypes(registry);
  for (int32_t i = 0; i < registry.GetCount(); ++i) registry.SetEnabled(i, 1);
  CreateSubmixVoices(registry);
  AddCountingSound(7, 20000, 2);  // the echo is fed from the sound's second channel
  Game().spectrumBins[1] = std::make_unique<SpectrumBins>();
  Game().spectrumReady = 0;
  PlaySound(Game(), 7, false, 0, 2, 1.0f);
  Render(1);
  EXPECT_EQ(Game().spectrumReady.load(), 1);
  EXPECT_GT(Game().spectrumLevels[1].load(), 0.0f);  // the tap heard it

  // Into the echo: channels 0 and 1 pass straight, the echo's repeats start 19,200 frames on.
  StopAllSounds(0);
  PlaySound(Game(), 7, false, 0, 1, 1.0f);
  const std::vector<float> left = Left(Render(80));
  auto dry = [](size_t frame) {
    return SoundEffectVolume() * static_cast<float>(frame + 1) / 32768.0f;
  };
  for (size_t f = 0; f < kEchoInitialDelay; f += 997) {
    ASSERT_EQ(left[f], dry(f)) << f;
  }
  EXPECT_GT(std::fabs(left[kEchoInitialDelay + 100] - dry(kEchoInitialDelay + 100)), 1e-4f);
}

TEST_F(SoundInstanceTest, EchoParametersAreSentWhenTheyChange) {
  AudioEffectRegistry registry;
  RegisterAudioEffectTypes(registry);
  for (int32_t i = 0; i < registry.GetCount(); ++i) registry.SetEnabled(i, 1);
  CreateSubmixVoices(registry);
  const md::ModuleData& data = md::Data();
  CurrentChartTuning().tempo = 120.0f;
  UpdateSounds();
  auto read = [](uint32_t id) {
    xa::XAudioEffectParamValue value;
    xa::XAudioVoice_GetEffectParam(SubmixVoices()[0], 0, id, 1, &value);
    return value.value;
  };
  EXPECT_EQ(read(0), data.kEchoDelayFactor * (data.kEchoDelayBeats / 120.0f));
  EXPECT_EQ(read(1), data.tuningBlock_echoFeedback);
  EXPECT_EQ(read(2), 0.01f * data.tuningBlock_echoParam2);
  // Unchanged values are not sent again: what the echo holds now stays.
  const xa::XAudioEffectParamValue other{0.125f, 0};
  xa::XAudioVoice_SetEffectParam(SubmixVoices()[0], 0, 1, 1, &other);
  UpdateSounds();
  EXPECT_EQ(read(1), 0.125f);
  // A tempo whose delay exceeds the limit sends nothing.
  CurrentChartTuning().tempo = 1.0f;
  UpdateSounds();
  EXPECT_EQ(read(0), data.kEchoDelayFactor * (data.kEchoDelayBeats / 120.0f));
}

TEST_F(SoundInstanceTest, CycleFractionIsTheFractionOfWholeCycles) {
  const float k = md::Data().kCycleFractionScale;
  const struct {
    float t, t0, cycles;
  } cases[] = {{2.0f, 1.0f, 2.75f}, {5.0f, 5.0f, 0.0f}, {3.0f, 1.0f, 0.5f}};
  for (const auto& c : cases) {
    // c x d = cycles, with d = t - t0.
    const float rate = c.cycles / ((c.t - c.t0) * k);
    const float expected = c.cycles - std::floor(c.cycles);
    if (c.t == c.t0) {
      EXPECT_EQ(CycleFraction(c.t, c.t0, 1.0f), 0.0f);
      continue;
    }
    EXPECT_NEAR(CycleFraction(c.t, c.t0, rate), expected, 1e-5f);
  }
  // Far outside what an integer holds the result is not a fraction, but it is computed.
  EXPECT_TRUE(std::isfinite(CycleFraction(1e30f, 0.0f, 1.0f)) ||
              std::isnan(CycleFraction(1e30f, 0.0f, 1.0f)));
}

// Statistics view ids of one song (own ids 0x1xxxx, its group's 0x2xxxx), by level and variant.
TEST(SongStatTest, ViewIdsOfTheSongOrItsGroupForOnePlayer) {
  ConstructSongCatalogue();
  auto* group = new SongGroup;
  group->id = 0;
  group->viewIds = {{{0x20010, 0x20011, 0x20012}, {0x20020, 0x20021, 0x20022}}};
  auto* song = new Song;
  song->id = 3;
  song->baseName = "Skyline";
  song->group = group;
  song->viewIds = {{{0x10010, 0x10011, 0x10012}, {0x10020, 0x10021, 0x10022}}};
  group->AddSong(song);
  Catalogue().InsertGroup(group);
  Catalogue().InsertSong(song);
  const struct {
    const char* name;
    int32_t level, variant, players;
    uint8_t fromRecord;
    uint16_t expected;
  } cases[] = {
      {"Skyline", 2, 1, 1, 0, 0x0022},  // the low 16 bits of the song's own id
      {"Skyline", 0, 0, 1, 0, 0x0010}, {"Skyline", 1, 1, 1, 1, 0x0021},  // the group's
      {"Skyline", 1, 0, 2, 0, 0},                                        // two players: no view
      {"Skyline", 3, 0, 1, 0, 0},                                        // no level 3
      {"Skyline", -1, 0, 1, 0, 0},     {"Skyline", 0, 2, 1, 0, 0},       // no variant 2
      {"skyline", 0, 0, 1, 0, 0},                                        // names match exactly
      {"Nowhere", 0, 0, 1, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.name << " level " << c.level << " variant " << c.variant
                                      << " players " << c.players);
    EXPECT_EQ(Song::GetStatByDifficulty(c.name, c.level, c.variant, c.players, c.fromRecord),
              c.expected);
  }
  Catalogue().RemoveGroup(0);
}

}  // namespace
}  // namespace game
