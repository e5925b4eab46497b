#include "game/audio/music_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "tests/game/audio/game_audio_fixture.h"
#include "tests/game/foundation/disc_error_expect.h"

namespace game {
namespace {

using loom::audio::testing::FrameOf;
using loom::audio::testing::Left;

constexpr uint32_t kSongFrames = 20000;
constexpr uint32_t kLoopStart = 4096;  // whole 128-sample blocks
constexpr uint32_t kLoopEnd = 12800;
constexpr char kFolder[] = "game:\\Songs\\";

enum class Format { kPcm, kXma };

// The song frame an output sample stands for: the voice plays at the master music factor.
int SongFrameOf(float sample) { return FrameOf(sample / md::Data().tuningBlock_musicVolumeFactor); }

class MusicStreamTest : public testing::GameAudioTest,
                        public ::testing::WithParamInterface<Format> {
 protected:
  void SetUp() override {
    GameAudioTest::SetUp();
    // Sessions other than speed-up play: the music time is the sample time plus the offset.
    Session().twoPlayerVariant = 1;
    if (GetParam() == Format::kPcm) {
      std::vector<int16_t> samples(kSongFrames);
      for (uint32_t f = 0; f < kSongFrames; ++f) samples[f] = static_cast<int16_t>(f + 1);
      AddFile(std::string(kFolder) + "song.wav",
              tools::WritePcmWave(1, 48000, samples, std::pair{kLoopStart + 5, kLoopEnd + 7}));
    } else {
      loom::audio::testing::InstallPcmAsXmaDecoder(300);
      tools::XmaWave wave;
      wave.streams = {{48000, 1}};
      wave.loopBegin = kLoopStart + 5;
      wave.loopEnd = kLoopEnd + 7;
      wave.samples = kSongFrames;
      wave.data = loom::audio::testing::MakeCountingPcm(kSongFrames, 1);
      AddFile(std::string(kFolder) + "song.wav", tools::WriteXmaWave(wave));
    }
    stream_ = std::make_unique<MusicStream>();
    stream_->folder = kFolder;
    stream_->SetTrack("song.wav");
  }
  void TearDown() override {
    stream_.reset();
    GameAudioTest::TearDown();
  }

  std::unique_ptr<MusicStream> stream_;
};

struct FoldCase {
  int32_t loopCount;
  float startSeconds;
  int expectedWraps;  // -1: one at every pass through the region
};

// Played pass by pass, the stream's in-loop position is always the frame the engine plays next,
// for every loop count and start; the looped flag comes once per return to the loop start.
TEST_P(MusicStreamTest, TheFoldedPositionFollowsTheVoiceThroughEveryLoopPass) {
  const std::vector<FoldCase> cases = {
      {0, 0.0f, 0},   {1, 0.0f, 1},  {3, 0.0f, 3},
      {-1, 0.0f, -1}, {2, 0.16f, 2}, {3, 0.04f, 3},  // from inside the region, and from before it
  };
  for (const FoldCase& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "loop count " << c.loopCount << " from " << c.startSeconds);
    stream_->Stop();
    stream_->SetTrack("song.wav");
    stream_->loopCount = c.loopCount;
    ASSERT_TRUE(stream_->LoadAndPlay());
    EXPECT_EQ(stream_->loopStart, kLoopStart);  // rounded down to whole blocks
    EXPECT_EQ(stream_->loopEnd, kLoopEnd);
    ASSERT_TRUE(stream_->Restart(c.startSeconds));
    const auto start = static_cast<uint32_t>(48000.0f * c.startSeconds);
    int wraps = 0;
    for (int pass = 0; pass < 160; ++pass) {
      stream_->UpdatePosition();
      wraps += stream_->looped;
      const std::vector<float> left = Left(Render(1));
      if (stream_->loopPosition >= kSongFrames) {
        EXPECT_EQ(SongFrameOf(left[0]), -1);  // played out
        EXPECT_TRUE(stream_->IsFinished());
        break;
      }
      ASSERT_EQ(stream_->position, start + 256u * pass);
      ASSERT_EQ(SongFrameOf(left[0]), static_cast<int>(stream_->loopPosition)) << "pass " << pass;
    }
    if (c.expectedWraps >= 0) {
      EXPECT_EQ(wraps, c.expectedWraps);
    } else {
      EXPECT_GT(wraps, 3);
    }
  }
}

TEST_P(MusicStreamTest, ALoopThatDoesNotFitTheSongPlaysAsNone) {
  stream_->loopCount = 3;
  ASSERT_TRUE(stream_->LoadAndPlay());
  for (const auto& [begin, end] :
       {std::pair{kLoopEnd, kLoopStart}, std::pair{kLoopStart, kLoopStart},
        std::pair{kLoopStart, kSongFrames + 128}}) {
    stream_->loopStart = begin;
    stream_->loopEnd = end;
    EXPECT_EQ(stream_->EffectiveLoopCount(), 0);
    EXPECT_TRUE(stream_->IsInsideLoop());
  }
}

TEST_P(MusicStreamTest, RestartsPauseAndResumeKeepTheStreamsState) {
  EXPECT_FALSE(stream_->Restart(0.0f));  // nothing loaded
  ASSERT_TRUE(stream_->LoadAndPlay());
  EXPECT_FALSE(stream_->LoadAndPlay());
  EXPECT_FALSE(stream_->Pause());  // loaded, not started
  ASSERT_TRUE(stream_->Restart(0.0f));
  EXPECT_FALSE(stream_->Restart(kSongFrames / 48000.0f));  // at the end: the old voice plays on
  EXPECT_FALSE(stream_->Restart(NAN));
  Render(2);
  EXPECT_TRUE(stream_->Pause());
  EXPECT_EQ(stream_->paused, 1);
  Render(2);
  stream_->UpdatePosition();  // paused: nothing moves
  EXPECT_EQ(stream_->position, 0u);
  EXPECT_TRUE(stream_->Resume());
  EXPECT_FALSE(stream_->Resume());
  stream_->UpdatePosition();
  EXPECT_EQ(stream_->position, 512u);
  EXPECT_FLOAT_EQ(stream_->GetTime(), md::Data().clockTuning_offset + 512.0f / 48000.0f);

  EXPECT_FLOAT_EQ(stream_->GetLoopStartSeconds(), kLoopStart / 48000.0f);
  EXPECT_FLOAT_EQ(stream_->GetLoopLengthSeconds(), (kLoopEnd - kLoopStart) / 48000.0f);
  EXPECT_FLOAT_EQ(stream_->GetLengthSeconds(), kSongFrames / 48000.0f);
  stream_->Stop();
  EXPECT_EQ(stream_->GetLoopStartSeconds(), 0.0f);
  EXPECT_EQ(stream_->GetLoopLengthSeconds(), 0.0f);
  EXPECT_EQ(stream_->GetLengthSeconds(), 0.0f);
  EXPECT_EQ(stream_->GetTime(), md::Data().clockTuning_offset);  // no rate: no time, not NaN
  EXPECT_EQ(stream_->trackName, "");
  EXPECT_EQ(stream_->fileName, "song");
  EXPECT_EQ(stream_->folder, kFolder);
  stream_->SetPitch(0.5f);  // without a voice nothing is kept
  EXPECT_EQ(stream_->pitch, 0.0f);
}

TEST_P(MusicStreamTest, SpeedUpSessionsTakeThePitchCorrectionOffTheTime) {
  ASSERT_TRUE(stream_->LoadAndPlay());
  ASSERT_TRUE(stream_->Restart(0.0f));
  Render(4);
  stream_->UpdatePosition();
  const md::ModuleData& data = md::Data();
  const float t = 1024.0f / 48000.0f;
  Session().twoPlayerVariant = 0;
  Session().musicPitchExponent = 1.0f;
  EXPECT_FLOAT_EQ(stream_->GetTime(),
                  data.clockTuning_offset + (t - data.clockTuning_correction * 2.0f));
  Session().twoPlayerVariant = 1;
  Session().onePlayerVariant = 1;
  EXPECT_FLOAT_EQ(stream_->GetLoopTime(),
                  data.clockTuning_offset + (t - data.clockTuning_correction * 2.0f));
  Session().onePlayerVariant = 0;
  EXPECT_FLOAT_EQ(stream_->GetTime(), data.clockTuning_offset + t);
}

TEST_P(MusicStreamTest, ThePitchPlaysFasterAndThePitchShiftFollowsTheRegistry) {
  ASSERT_TRUE(stream_->LoadAndPlay());
  ASSERT_TRUE(stream_->Restart(0.0f));
  stream_->SetPitch(1.0f);  // an octave up: two source frames a frame
  Render(2);
  stream_->UpdatePosition();
  EXPECT_EQ(stream_->position, 1024u);
  // The effect's parameter reaches the voice only while its type is active.
  EXPECT_EQ(stream_->SetEffectParam(kPitchShiftType, 0, -1.0f), 0);
  EXPECT_EQ(stream_->effects.types[kPitchShiftType]->params[0]->value, 0.0f);
  stream_->SetEffectEnabled(1);
  stream_->SetEffectParam(kPitchShiftType, 0, -1.0f);
  EXPECT_EQ(stream_->effects.types[kPitchShiftType]->params[0]->value, -1.0f);
  // A value the effect refuses leaves the registry with what the effect holds.
  stream_->SetEffectParam(kPitchShiftType, 0, 100.0f);
  EXPECT_EQ(stream_->effects.types[kPitchShiftType]->params[0]->value, -1.0f);
}

TEST_P(MusicStreamTest, ASongThatCannotBeLoadedIsADamagedDisc) {
  stream_->SetTrack("absent.wav");
  EXPECT_DISC_ERROR(stream_->LoadAndPlay(), testing::RegexEscape(md::Data().kMusicOpenMessage));
}

// The song pack leaves out a song whose music the load would refuse, by the load's own tests
// on the headers: the probe names the failure the load would end in, and what the file is
// instead; it passes a good song, the extensible header's 16-bit PCM among them, which plays.
TEST_P(MusicStreamTest, TheProbeNamesWhatTheLoadWouldRefuseAndWhy) {
  const auto& md = md::Data();
  AddFile(std::string(kFolder) + "silent.wav", tools::WritePcmWave(1, 48000, {}, std::nullopt));
  const std::string noise("RIFF\x10\0\0\0WAVEjunk", 16);
  AddFile(std::string(kFolder) + "noise.wav", std::vector<uint8_t>(noise.begin(), noise.end()));
  const std::string ogg("OggS\0\x02\0\0\0\0\0\0\0\0", 14);
  AddFile(std::string(kFolder) + "vorbis.wav", std::vector<uint8_t>(ogg.begin(), ogg.end()));
  const std::vector<uint8_t> bytes(2400, 0x11);
  const std::vector<int16_t> counting = [] {
    std::vector<int16_t> samples(1024);
    for (size_t f = 0; f < samples.size(); ++f) samples[f] = static_cast<int16_t>(f + 1);
    return samples;
  }();
  AddFile(std::string(kFolder) + "deep.wav", tools::WriteWaveOfForm(1, 2, 44100, 24, bytes));
  AddFile(std::string(kFolder) + "float.wav", tools::WriteWaveOfForm(3, 2, 44100, 32, bytes));
  AddFile(std::string(kFolder) + "float_ext.wav",
          tools::WriteWaveOfForm(0xFFFE, 2, 44100, 32, bytes, 3));
  AddFile(std::string(kFolder) + "deep_ext.wav",
          tools::WriteWaveOfForm(0xFFFE, 2, 44100, 24, bytes));
  AddFile(std::string(kFolder) + "wide.wav", tools::WriteWaveOfForm(1, 8, 44100, 16, bytes));
  AddFile(std::string(kFolder) + "ext.wav",
          tools::WriteWaveOfForm(0xFFFE, 1, 48000, 16, tools::PcmBytes(counting)));
  const struct {
    const char* track;
    std::string problem;
    const char* why;
  } cases[] = {
      {"song.wav", "", ""},
      {"ext.wav", "", ""},
      {"absent.wav", md.kMusicOpenMessage, "it does not read as a RIFF/WAVE file"},
      {"noise.wav", md.kMusicOpenMessage, "it does not read as a RIFF/WAVE file"},
      {"vorbis.wav", md.kMusicOpenMessage, "it does not read as a RIFF/WAVE file"},
      {"deep.wav", md.kMusicOpenMessage, "24-bit PCM; a song's PCM is 16-bit"},
      {"deep_ext.wav", md.kMusicOpenMessage, "24-bit PCM"},
      {"float.wav", md.kMusicOpenMessage, "format tag 0x0003 (float)"},
      {"float_ext.wav", md.kMusicOpenMessage, "format tag 0xFFFE (not PCM inside)"},
      {"wide.wav", md.kMusicOpenMessage, "PCM in 8 channels; a song has 1 to 6"},
      {"silent.wav", md.kMusicEmptyMessage, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.track);
    std::string why;
    EXPECT_EQ(MusicStream::FileProblem(std::string(kFolder) + c.track, &why), c.problem);
    EXPECT_EQ(why.substr(0, std::string_view(c.why).size()), c.why);
    EXPECT_EQ(why.empty(), std::string_view(c.why).empty()) << why;
  }
  stream_->SetTrack("silent.wav");
  EXPECT_DISC_ERROR(stream_->LoadAndPlay(), testing::RegexEscape(md.kMusicEmptyMessage));
  // The extensible header's samples play as those of the plain one.
  stream_->Stop();
  stream_->SetTrack("ext.wav");
  ASSERT_TRUE(stream_->LoadAndPlay());
  ASSERT_TRUE(stream_->Restart(0.0f));
  const std::vector<float> left = Left(Render(1));
  for (const size_t f : {size_t{0}, size_t{1}, size_t{255}}) {
    EXPECT_EQ(SongFrameOf(left[f]), static_cast<int>(f)) << "frame " << f;
  }
}

INSTANTIATE_TEST_SUITE_P(BothFormats, MusicStreamTest,
                         ::testing::Values(Format::kPcm, Format::kXma), [](const auto& info) {
                           return info.param == Format::kPcm ? "Pcm" : "Xma";
                         });

}  // namespace
}  // namespace game
