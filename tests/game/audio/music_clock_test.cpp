#include "game/audio/music_clock.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/gameplay/chart_tuning.h"
#include "runtime/kernel/performance_counter.h"
#include "tests/game/audio/game_audio_fixture.h"

namespace game {
namespace {

constexpr uint32_t kClockSongFrames = 96000;

class MusicClockTest : public testing::GameAudioTest {
 protected:
  void SetUp() override {
    GameAudioTest::SetUp();
    std::vector<int16_t> samples(kClockSongFrames, 100);
    AddFile("game:\\Songs\\clock.wav",
            tools::WritePcmWave(1, 48000, samples, std::pair{uint32_t{24000}, uint32_t{72000}}));
    Game().musicStream = std::make_unique<MusicStream>();
    stream().folder = "game:\\Songs\\";
    stream().SetTrack("clock.wav");
    Game().loopTime = 0.0f;
    Game().songTime = 0.0f;
    Game().clockStamp = loom::kernel::QueryPerformanceCounter();
    Session().twoPlayerVariant = 1;
  }
  void TearDown() override {
    Game().musicStream.reset();
    GameAudioTest::TearDown();
  }
  MusicStream& stream() { return *Game().musicStream; }
  float FadeStep() const {
    return 1.0f / md::Data().clockTuning_frameRate / md::Data().kSoundFadeTime;
  }
};

TEST_F(MusicClockTest, OutsideSongPlayTheCounterDrivesBothTimesUnlessPaused) {
  GameInstance& game = Game();
  Session().gameMode = 1;
  const uint64_t frequency = loom::kernel::QueryPerformanceFrequency();
  game.clockStamp = loom::kernel::QueryPerformanceCounter() - frequency;  // a second ago
  game.loopTime = 3.0f;
  const float delta = UpdateMusicClock(game);
  EXPECT_GE(delta, 1.0f);
  EXPECT_EQ(game.loopTime, 3.0f + delta);
  EXPECT_EQ(game.songTime, delta);
  const uint64_t stamp = game.clockStamp;

  // Paused, the times stand and the fade falls a step an update until it reaches 0.0.
  game.PauseMusic(1);
  game.soundFadeLevel = 2.5f * FadeStep();
  const float loop = game.loopTime;
  for (float expected : {1.5f * FadeStep(), 0.5f * FadeStep(), 0.0f, 0.0f}) {
    EXPECT_EQ(UpdateMusicClock(game), 0.0f);
    EXPECT_NEAR(game.soundFadeLevel, expected, 1e-7f);
  }
  EXPECT_EQ(game.loopTime, loop);
  EXPECT_GE(game.clockStamp, stamp);
  game.ResumeMusic(0);
  EXPECT_EQ(Session().musicPauseReason, 0);
  // A tenth of a second since the last update: a fast machine may see no tick at all, and a
  // delta too small to change a time of a few seconds in single precision.
  game.clockStamp = loom::kernel::QueryPerformanceCounter() - frequency / 10;
  UpdateMusicClock(game);
  EXPECT_NEAR(game.soundFadeLevel, FadeStep(), 1e-7f);
  EXPECT_GT(game.loopTime, loop);
  // Playing, the fade rises a step an update and stops at 1.0: never louder than the sounds.
  game.soundFadeLevel = 1.0f - 0.5f * FadeStep();
  for (int k = 0; k < 3; ++k) {
    UpdateMusicClock(game);
    EXPECT_EQ(game.soundFadeLevel, 1.0f) << k;
  }
}

TEST_F(MusicClockTest, InSongPlayTheStreamDrivesTheTimesAndTheDeltaIsNeverNegative) {
  GameInstance& game = Game();
  Session().gameMode = 0;
  Session().playState = 0;
  ASSERT_TRUE(stream().LoadAndPlay());
  ASSERT_TRUE(stream().Restart(0.0f));
  Render(4);
  EXPECT_EQ(UpdateMusicClock(game), 0.0f);  // play state 0: the position moves, the times stay
  EXPECT_EQ(stream().position, 1024u);
  EXPECT_EQ(game.songTime, 0.0f);

  Session().playState = 1;
  Render(4);
  const float delta = UpdateMusicClock(game);
  EXPECT_EQ(game.songTime, stream().GetTime());
  EXPECT_EQ(game.loopTime, stream().GetLoopTime());
  EXPECT_FLOAT_EQ(delta, stream().GetTime());

  ASSERT_TRUE(stream().Restart(0.0f));  // back to the start: no negative delta
  EXPECT_EQ(UpdateMusicClock(game), 0.0f);

  // Pause reason 2 holds everything but the stamp, and the fade does not move.
  Session().musicPauseReason = 2;
  game.soundFadeLevel = 0.5f;
  const float song = game.songTime;
  Render(8);
  EXPECT_EQ(UpdateMusicClock(game), 0.0f);
  EXPECT_EQ(game.songTime, song);
  EXPECT_EQ(game.soundFadeLevel, 0.5f);
}

TEST_F(MusicClockTest, SpeedUpPlayStepsOncePerUpdateAndStopsAtTheMaximum) {
  GameInstance& game = Game();
  SessionSettings& session = Session();
  ASSERT_TRUE(stream().LoadAndPlay());
  stream().SetEffectEnabled(1);
  session.flagB = 1;
  session.pitchRampStart = 1.0f;
  session.pitchStep = 0.25f;
  session.pitchStepInterval = 1.0f;
  session.pitchExponentMax = 0.6f;
  session.musicPitchExponent = 0.0f;
  session.pitchStepTimer = 0.0f;
  CurrentChartTuning().tempo = 120.0f;
  game.loopTime = 0.5f;
  UpdateMusicPitchAndEffects(game, 5.0f);  // before the ramp: nothing
  EXPECT_EQ(session.pitchStepTimer, 0.0f);

  game.loopTime = 1.0f;
  UpdateMusicPitchAndEffects(game, 2.5f);
  EXPECT_EQ(session.musicPitchExponent, 0.25f);
  EXPECT_EQ(session.pitchStepTimer, 1.5f);  // one step, the excess kept
  EXPECT_EQ(stream().pitch, 0.25f);
  EXPECT_EQ(stream().effects.types[kPitchShiftType]->params[0]->value, -0.25f);
  UpdateMusicPitchAndEffects(game, 0.0f);
  EXPECT_EQ(session.musicPitchExponent, 0.5f);
  UpdateMusicPitchAndEffects(game, 1.0f);  // past the maximum: held there, the voice keeps 0.5
  EXPECT_EQ(session.musicPitchExponent, 0.6f);
  EXPECT_EQ(stream().pitch, 0.5f);
  EXPECT_EQ(session.pitchStepTimer, 0.5f);
}

TEST_F(MusicClockTest, TheWindowOpensMidFirstPassAndClosesMidLastPass) {
  GameInstance& game = Game();
  SessionSettings& session = Session();
  ASSERT_TRUE(stream().LoadAndPlay());
  session.flagB = 1;
  session.variantArg = 3;
  const float start = stream().GetLoopStartSeconds();         // 0.5 s
  const float half = 0.5f * stream().GetLoopLengthSeconds();  // 0.5 s
  const struct {
    int32_t pass;
    float song, loop;
    int32_t reached;
  } cases[] = {{1, start + half - 0.01f, start + half - 0.01f, 0},
               {1, start + half, start + half, 1},
               {2, 2.0f, start + 0.1f, 1},
               {3, 3.0f, start + half - 0.01f, 1},
               {3, 3.2f, start + half + 0.01f, 0}};
  for (const auto& c : cases) {
    session.loopPass = c.pass;
    game.songTime = c.song;
    game.loopTime = c.loop;
    EXPECT_EQ(HasMusicReachedTime(game), c.reached) << c.pass << " " << c.loop;
  }
  session.variantArg = 0;
  EXPECT_EQ(HasMusicReachedTime(game), 1);
  session.flagB = 0;
  EXPECT_EQ(HasMusicReachedTime(game), 0);

  EXPECT_EQ(MusicTimeFromLoopStart(game, 2.0f), 2.0f - start);
  stream().Stop();
  EXPECT_EQ(MusicTimeFromLoopStart(game, 2.0f), 0.0f);
}

TEST_F(MusicClockTest, OnlyAScriptPauseEndsWithoutForce) {
  GameInstance& game = Game();
  ASSERT_TRUE(stream().LoadAndPlay());
  ASSERT_TRUE(stream().Restart(0.0f));
  Session().playState = 1;
  game.PauseMusic(4);
  EXPECT_EQ(stream().paused, 1);
  game.ResumeMusic(0);
  EXPECT_EQ(Session().musicPauseReason, 4);
  EXPECT_EQ(stream().paused, 1);
  game.ResumeMusic(1);
  EXPECT_EQ(Session().musicPauseReason, 0);
  EXPECT_EQ(stream().paused, 0);
  game.PauseMusic(1);
  Session().playState = 0;  // not playing: the reason clears, the voice stays stopped
  game.ResumeMusic(0);
  EXPECT_EQ(Session().musicPauseReason, 0);
  EXPECT_EQ(stream().paused, 1);
}

}  // namespace
}  // namespace game
