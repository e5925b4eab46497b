// The song-play frame: its order, lane input, the play states and their transitions, the pause
// and single step, the count-in, and the player meters.
#include "game/flow/song_play.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/audio/sound_instance.h"
#include "tests/game/flow/song_play_fixture.h"

namespace game {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

class GameUpdateTest : public testing::SongPlayTest {
 protected:
  void SetUp() override {
    SongPlayTest::SetUp();
    Session().playState = kPlayStatePlaying;
    Session().musicPauseReason = 0;
    neighbours_.musicClockStep = 0.5f;
    Game().songTime = 4.0f;
    Game().loopTime = 3.0f;
  }
  // The calls of the frame's steps, without the pad and catalogue queries.
  std::vector<std::string> Steps() const {
    std::vector<std::string> steps;
    for (const std::string& call : neighbours_.calls()) {
      if (call.rfind("PadWasPressed", 0) == 0 || call.rfind("FindSongByName", 0) == 0) continue;
      steps.push_back(call);
    }
    return steps;
  }
  void Press(int pad, uint32_t input) { neighbours_.pressedInputs.insert({pad, input}); }
};

// Every step of a frame of play, in the order later steps rely on.
TEST_F(GameUpdateTest, AFrameOfPlayRunsItsStepsInOrder) {
  PlayerRecords()[0].save.musicVolume = 0.75f;
  GameUpdate(Game());
  EXPECT_THAT(
      Steps(),
      ElementsAre("UpdateMusicClock", "MusicSetVolume 0.75", "MusicIsFinished",
                  "HasMusicReachedTime", "EvaluateCameraTrack 0 0 3", "EvaluateCameraTrack 1 0 3",
                  "UpdatePointSpriteObjects 4", "StepDynamicMesh 4", "FillDynamicMesh",
                  "AdvanceParticleDrawer 4", "UpdateFadeList 4", "UpdateSceneList lanes 0 0",
                  "StepPlayTimeline 3 lanes 0 0 presses 0 0", "UpdateMeterCues 0 0.5",
                  "UpdateMeterCues 1 0.5", "UpdateMusicPitchAndEffects 0.5", "UpdateLoopVoices 0.5",
                  "AdvanceShaderTime 0.5"));
}

// Lane bits come from pad edges, D-pad first and the face button only when the D-pad input was
// not pressed; a player's pad is the one its option byte names, and a byte that names no
// controller port gives no lanes and reads no pad.
TEST_F(GameUpdateTest, LaneBitsComeFromThePlayersPadEdges) {
  const struct {
    const char* name;
    int32_t players;
    uint8_t port0;
    uint8_t port1;
    std::vector<std::pair<int, uint32_t>> pressed;
    uint32_t lanes0;
    uint32_t lanes1;
  } cases[] = {
      {"D-pad up", 1, 0, kNoPad, {{0, 4}}, 1, 0},
      {"its face button", 1, 0, kNoPad, {{0, 1}}, 1, 0},
      {"both of one lane", 1, 0, kNoPad, {{0, 4}, {0, 1}}, 1, 0},
      {"two lanes", 1, 0, kNoPad, {{0, 7}, {0, 3}}, 10, 0},
      {"every lane", 1, 2, kNoPad, {{2, 4}, {2, 5}, {2, 2}, {2, 0}}, 15, 0},
      {"two players", 2, 2, 1, {{2, 6}, {1, 0}, {0, 5}}, 4, 8},
      {"second player only counts when two play", 1, 0, 1, {{1, 4}}, 0, 0},
      {"no pad", 1, kNoPad, kNoPad, {{0, 4}}, 0, 0},
      {"a port past the four", 1, 7, kNoPad, {{0, 4}}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Session().playerCount = c.players;
    Session().twoPlayerVariant = c.players == 2 ? 0 : -1;
    Session().options[0] = c.port0;
    Session().options[1] = c.port1;
    for (const auto& [pad, input] : c.pressed) Press(pad, input);
    GameUpdate(Game());
    const std::string lanes =
        fmt::format("lanes {} {} presses {} {}", c.lanes0, c.lanes1, c.lanes0, c.lanes1);
    EXPECT_THAT(neighbours_.calls(), Contains("StepPlayTimeline 3 " + lanes));
    EXPECT_THAT(neighbours_.calls(),
                Contains(fmt::format("UpdateSceneList lanes {} {}", c.lanes0, c.lanes1)));
    if (c.port0 > 3) {
      EXPECT_THAT(neighbours_.CallsStartingWith({"PadWasPressed"}), IsEmpty());
    }
  }
}

TEST_F(GameUpdateTest, AFaceButtonIsNotReadWhenItsDpadInputWasPressed) {
  Press(0, 4);
  GameUpdate(Game());
  EXPECT_THAT(neighbours_.calls(), Not(Contains("PadWasPressed 0 1")));
  EXPECT_THAT(neighbours_.calls(), Contains("PadWasPressed 0 3"));
}

// Lane bits are only ever added: what the timeline's words hold stays.
TEST_F(GameUpdateTest, LaneBitsAreAddedToTheTimelinesWords) {
  Game().playTimeline->laneMasks[0] = 0x10;
  Press(0, 5);
  GameUpdate(Game());
  EXPECT_THAT(neighbours_.calls(), Contains("StepPlayTimeline 3 lanes 18 0 presses 2 0"));
}

// With lane input off nothing reads the pads for lanes and the end of the song goes
// unnoticed, but camera, effects and timeline run on.
TEST_F(GameUpdateTest, LaneInputOffReadsNoLanesAndNoEndOfSong) {
  Tuning().laneInputOff = 1;
  Press(0, 4);
  neighbours_.musicFinished = true;
  GameUpdate(Game());
  EXPECT_THAT(neighbours_.CallsStartingWith({"PadWasPressed", "MusicIsFinished"}), IsEmpty());
  EXPECT_EQ(Session().playState, kPlayStatePlaying);
  EXPECT_THAT(neighbours_.calls(), Contains("StepPlayTimeline 3 lanes 0 0 presses 0 0"));
  EXPECT_THAT(neighbours_.calls(), Contains("EvaluateCameraTrack 0 0 3"));
}

// A pause holds lanes, the end of the song and the cue-less part of the frame; without time
// passing there is no effects step, unless a single step is asked for under the full hold.
TEST_F(GameUpdateTest, APauseHoldsLanesAndEffectsUnlessASingleStepIsAsked) {
  const struct {
    int32_t pause;
    float dt;
    uint8_t stepRequest;
    bool steps;
  } cases[] = {
      {1, 0.0f, 0, false}, {1, 0.0f, 1, false}, {2, 0.0f, 0, false},
      {2, 0.0f, 1, true},  {1, 0.5f, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "pause " << c.pause << ", dt " << c.dt << ", request " << int{c.stepRequest});
    SetUp();
    Session().musicPauseReason = c.pause;
    neighbours_.musicClockStep = c.dt;
    Tuning().stepWhilePaused = c.stepRequest;
    Press(0, 4);
    GameUpdate(Game());
    EXPECT_THAT(
        neighbours_.CallsStartingWith({"PadWasPressed", "MusicIsFinished", "MusicSetVolume"}),
        IsEmpty());
    EXPECT_EQ(neighbours_.CallsStartingWith({"StepPlayTimeline"}).size(), c.steps ? 1u : 0u);
    EXPECT_EQ(Tuning().stepWhilePaused, c.steps ? 0 : c.stepRequest);
    EXPECT_EQ(Session().previousPauseState, c.pause);
    // The camera follows its tracks whatever the pause.
    EXPECT_THAT(neighbours_.calls(), Contains("EvaluateCameraTrack 0 0 3"));
  }
}

// The results never step the effects; with the results loop the loop time wraps at the loop
// length and the camera tracks take the loop flag. A song without a loop region has nothing to
// wrap at, and its time stays a number.
TEST_F(GameUpdateTest, TheResultsLoopWrapsTheLoopTimeForTheCamera) {
  const struct {
    const char* name;
    uint8_t resultsLoop;
    float loopTime;
    float loopLength;
    int32_t reached;
    float after;
    const char* track;
  } cases[] = {
      {"wrapped", 1, 25.0f, 10.0f, 0, 5.0f, "EvaluateCameraTrack 1 1 5"},
      {"no results loop", 0, 25.0f, 10.0f, 1, 25.0f, "EvaluateCameraTrack 0 1 25"},
      {"no loop region", 1, 0.0f, 0.0f, 0, 0.0f, "EvaluateCameraTrack 1 1 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Session().playState = kPlayStateResults;
    Game().resultsLoop = c.resultsLoop;
    Game().loopTime = c.loopTime;
    neighbours_.musicLoopLength = c.loopLength;
    neighbours_.reachedTime = c.reached;
    GameUpdate(Game());
    EXPECT_EQ(Game().loopTime, c.after);
    EXPECT_THAT(neighbours_.calls(), Contains(c.track));
    EXPECT_THAT(neighbours_.CallsStartingWith({"StepPlayTimeline", "UpdateMeterCues"}), IsEmpty());
  }
}

// The cue sequences run for both players in play and wind-down, and post what they report with
// the player as the pad value.
TEST_F(GameUpdateTest, CueSequencesRunForBothPlayersAndPostTheirReports) {
  neighbours_.meterCues = {0, -1};
  GameUpdate(Game());
  EXPECT_THAT(neighbours_.CallsStartingWith({"PostScreenMessage"}),
              ElementsAre("PostScreenMessage PLAY_CUE 1 -1"));

  SetUp();
  Session().playState = kPlayStateCountIn;
  neighbours_.meterCues = {1, 1};
  GameUpdate(Game());
  EXPECT_THAT(neighbours_.CallsStartingWith({"UpdateMeterCues", "PostScreenMessage"}), IsEmpty());
}

TEST_F(GameUpdateTest, TheHeldEventCountsDownAndClearsAtZero) {
  GameInstance& g = Game();
  g.heldEventValue = 7;
  g.heldEventTime = 2.0f;
  GameUpdate(g);
  EXPECT_EQ(g.heldEventTime, 1.5f);
  EXPECT_EQ(g.heldEventValue, 7);
  g.heldEventTime = 0.25f;
  GameUpdate(g);
  EXPECT_EQ(g.heldEventTime, 0.0f);
  EXPECT_EQ(g.heldEventValue, 0);
}

// In the pitch-toggle variant an edge of input 16 switches between the shifted pitch and none.
TEST_F(GameUpdateTest, ThePitchToggleSwitchesThePitchAndTheEffect) {
  Session().onePlayerVariant = 2;
  Session().musicPitchExponent = 0.0f;
  Press(0, 16);
  GameUpdate(Game());
  EXPECT_EQ(Session().musicPitchExponent, -4.0f);
  EXPECT_THAT(neighbours_.CallsStartingWith({"MusicSetPitch", "MusicSetEffectParam"}),
              ElementsAre("MusicSetPitch -4", "MusicSetEffectParam 0 0 0.5"));
  neighbours_.Clear();
  GameUpdate(Game());
  EXPECT_EQ(Session().musicPitchExponent, 0.0f);
  EXPECT_THAT(neighbours_.CallsStartingWith({"MusicSetPitch", "MusicSetEffectParam"}),
              ElementsAre("MusicSetPitch 0", "MusicSetEffectParam 0 0 0.2"));

  // Other variants never read the toggle.
  SetUp();
  Press(0, 16);
  GameUpdate(Game());
  EXPECT_THAT(neighbours_.calls(), Not(Contains("PadWasPressed 0 16")));
}

// The wind-down lowers its time a fixed step per frame with the pitch following; once used up
// the music pauses and the song fails alone, or shows its results with two players or flagB.
TEST_F(GameUpdateTest, TheWindDownEndsInFailureOrResults) {
  const struct {
    int32_t players;
    uint8_t flagB;
    int32_t end;
    const char* message;
  } cases[] = {
      {1, 0, kPlayStateFailed, "PostScreenMessage SONG_FAILED 0 0"},
      {2, 0, kPlayStateResults, "PostScreenMessage RESULTS 0 0"},
      {1, 1, kPlayStateResults, "PostScreenMessage RESULTS 0 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.players << " players, flagB " << int{c.flagB});
    SetUp();
    Session().playState = kPlayStateWindDown;
    Session().playerCount = c.players;
    Session().twoPlayerVariant = c.players == 2 ? 0 : -1;
    Session().flagB = c.flagB;
    Session().windDownTime = 0.05f;
    Session().players[0].meter = 3.0f;
    GameUpdate(Game());
    EXPECT_EQ(Session().windDownTime, 0.025f);
    GameUpdate(Game());
    EXPECT_EQ(Session().windDownTime, 0.0f);
    EXPECT_EQ(Session().playState, kPlayStateWindDown);
    EXPECT_EQ(neighbours_.Count("MusicPause"), 0u);
    neighbours_.Clear();
    GameUpdate(Game());
    EXPECT_EQ(Session().playState, c.end);
    EXPECT_THAT(neighbours_.CallsStartingWith({"MusicPause", "PostScreenMessage"}),
                ElementsAre("MusicPause", c.message));
    // Both players are back at the level's start meter.
    EXPECT_EQ(Session().players[0].meter, 60.0f);
  }
}

TEST_F(GameUpdateTest, TheWindDownsPitchFollowsItsRemainingTime) {
  Session().playState = kPlayStateWindDown;
  Session().windDownTime = 1.0f;
  GameUpdate(Game());
  EXPECT_THAT(neighbours_.CallsStartingWith({"ComputeMusicPitch", "MusicSetPitch"}),
              ElementsAre("ComputeMusicPitch 0.975", "MusicSetPitch -0.975"));
}

// The count-in runs on the count-in sound's samples; play begins in the first frame in which
// its clock reaches the end value (the looping sessions' own), with the clocks from 0.0.
TEST_F(GameUpdateTest, TheCountInStartsPlayWhenItsClockReachesTheEnd) {
  int dummy = 0;
  SoundInstance voice;
  voice.voice = reinterpret_cast<loom::audio::XAudioVoice*>(&dummy);
  const struct {
    uint32_t samples;
    uint8_t flagB;
    bool plays;
  } cases[] = {
      {48000, 0, false},                      // 1.0 s played: clock -1.4
      {118000, 0, false},                     // clock 0.0583
      {118100, 0, true},                      // clock 0.0604
      {118100, 1, false}, {120100, 1, true},  // clock 0.102
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.samples << " samples, flagB " << int{c.flagB});
    SetUp();
    GameInstance& g = Game();
    g.countInVoice = &voice;
    g.loopVoices.target = 0.5f;
    Session().playState = kPlayStateCountIn;
    Session().flagB = c.flagB;
    neighbours_.countInSamples = c.samples;
    g.playTimeAccumulator = 3.0f;
    GameUpdate(g);
    EXPECT_EQ(g.loopVoices.target, 1.0f);
    const float clock =
        static_cast<float>(c.samples) * md::Data().kCountInSampleTime - md::Data().kCountInOffset;
    if (c.plays) {
      EXPECT_EQ(Session().playState, kPlayStatePlaying);
      EXPECT_EQ(g.loopTime, 0.0f);
      EXPECT_EQ(g.songTime, 0.0f);
      EXPECT_EQ(g.playTimeAccumulator, 0.0f);
      EXPECT_EQ(g.playTimeline->active, 1);
      EXPECT_THAT(neighbours_.calls(), Contains("MusicResume"));
    } else {
      EXPECT_EQ(Session().playState, kPlayStateCountIn);
      EXPECT_EQ(g.loopTime, clock);
      EXPECT_EQ(g.songTime, clock);
      EXPECT_EQ(neighbours_.Count("MusicResume"), 0u);
    }
  }
  Game().countInVoice = nullptr;
}

// Without a count-in voice the count-in waits for the script's play call.
TEST_F(GameUpdateTest, WithoutACountInVoiceTheCountInWaits) {
  Session().playState = kPlayStateCountIn;
  GameUpdate(Game());
  EXPECT_EQ(Session().playState, kPlayStateCountIn);
  EXPECT_EQ(Game().loopTime, 3.0f);
}

// A frame slower than what is left of the count-in sound lets the sound play out; UpdateSounds
// then lets its voice go before the clock reads it again. The clock stands at the sound's end,
// so a sound that covers the count-in still starts play; one that does not, or an instance
// left from an earlier count-in, leaves the count-in waiting as before.
TEST_F(GameUpdateTest, ACountInSoundThatPlayedOutBetweenFramesEndsTheCountIn) {
  int dummy = 0;
  const auto* live = reinterpret_cast<loom::audio::XAudioVoice*>(&dummy);
  const struct {
    const char* name;
    uint32_t soundSamples;
    bool newCountIn;  // a play-state change between the two frames
    bool plays;
  } cases[] = {
      {"the sound covers the count-in", 144000, false, true},  // clock at its end 0.6
      {"the sound ends before the end value", 118000, false, false},
      {"the voice went in an earlier count-in", 144000, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    GameInstance& g = Game();
    SoundInstance voice;
    voice.voice = const_cast<loom::audio::XAudioVoice*>(live);
    g.countInVoice = &voice;
    Session().playState = kPlayStateCountIn;
    neighbours_.countInSamples = 117900;  // clock 0.05625, short of the end
    neighbours_.countInSoundSamples = c.soundSamples;
    GameUpdate(g);
    ASSERT_EQ(Session().playState, kPlayStateCountIn);
    if (c.newCountIn) SetPlayState(g, kPlayStateCountIn);
    voice.voice = nullptr;
    GameUpdate(g);
    if (c.plays) {
      EXPECT_EQ(Session().playState, kPlayStatePlaying);
      EXPECT_EQ(g.loopTime, 0.0f);
      EXPECT_THAT(neighbours_.calls(), Contains("MusicResume"));
    } else {
      EXPECT_EQ(Session().playState, kPlayStateCountIn);
      EXPECT_EQ(neighbours_.Count("MusicResume"), 0u);
    }
  }
  Game().countInVoice = nullptr;
}

// The lit sprites draw boosted while every player there is stands frozen.
TEST_F(GameUpdateTest, TheLitSpritesAreBoostedWhileAllPlayersAreFrozen) {
  const struct {
    uint8_t frozen0;
    uint8_t frozen1;
    int32_t twoPlayerVariant;
    uint8_t boosted;
  } cases[] = {
      {1, 0, -1, 1}, {1, 0, 0, 0}, {1, 1, 0, 1}, {0, 1, 0, 0}, {0, 0, -1, 0},
  };
  for (const auto& c : cases) {
    SetUp();
    Session().players[0].meterFrozen = c.frozen0;
    Session().players[1].meterFrozen = c.frozen1;
    Session().twoPlayerVariant = c.twoPlayerVariant;
    Game().timedSystem->useAlternateTexture = 7;
    GameUpdate(Game());
    EXPECT_EQ(Game().timedSystem->useAlternateTexture, c.boosted);
  }
}

class SetPlayStateTest : public testing::SongPlayTest {};

// Each state's side effects; the state is stored first, whatever it is.
TEST_F(SetPlayStateTest, EachStateHasItsSideEffects) {
  const struct {
    int32_t state;
    std::vector<std::string> calls;
  } cases[] = {
      {0, {"MusicRestart 0", "MusicPause", "MusicSetVolume 1"}},
      {1, {"MusicResume"}},
      {2, {"PostScreenMessage SONG_FAILED 0 0"}},
      {3, {"PostScreenMessage RESULTS 0 0"}},
      {4, {"PostScreenMessage WIND_DOWN 0 0"}},
      {7, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    SetUp();
    neighbours_.song = nullptr;  // no results to compute
    GameInstance& g = Game();
    g.playTimeline->active = 5;
    g.songTime = g.loopTime = g.playTimeAccumulator = 9.0f;
    g.resultsLoop = 1;
    Session().players[0].meter = 1.0f;
    SetPlayState(g, c.state);
    EXPECT_EQ(Session().playState, c.state);
    EXPECT_EQ(neighbours_.CallsStartingWith({"Music", "PostScreenMessage"}), c.calls);
    const uint8_t active = c.state == 1 ? 1 : c.state == 0 || c.state == 3 ? 0 : 5;
    EXPECT_EQ(g.playTimeline->active, active);
    EXPECT_EQ(g.songTime, c.state == 1 ? 0.0f : 9.0f);
    EXPECT_EQ(g.loopTime, c.state == 1 ? 0.0f : 9.0f);
    EXPECT_EQ(g.playTimeAccumulator, c.state == 1 ? 0.0f : 9.0f);
    EXPECT_EQ(g.resultsLoop, c.state == 3 ? 0 : 1);
    EXPECT_EQ(Session().players[0].meter, c.state == 2 || c.state == 3 ? 60.0f : 1.0f);
  }
}

// The results end the scripts' pause (the music stays paused) but not the full hold.
TEST_F(SetPlayStateTest, TheResultsEndOnlyTheScriptsPause) {
  for (const int32_t pause : {1, 2}) {
    SetUp();
    Session().musicPauseReason = pause;
    SetPlayState(Game(), kPlayStateResults);
    EXPECT_EQ(Session().musicPauseReason, pause == 1 ? 0 : 2);
    EXPECT_EQ(neighbours_.Count("MusicResume"), 0u);
  }
}

class PlayerMeterTest : public testing::SongPlayTest {};

// Both meter changes keep the meter within 0.0 and the full meter (120), whatever the sign of
// the amount, and bring a meter standing above the full meter down.
TEST_F(PlayerMeterTest, MeterChangesClampToZeroAndTheFullMeter) {
  const struct {
    bool increase;
    uint32_t player;
    float meter;
    float amount;
    float result;
  } cases[] = {
      {true, 0, 120.0f, 5.0f, 120.0f}, {false, 0, 0.0f, 5.0f, 0.0f},
      {true, 0, 10.0f, -15.0f, 0.0f},  {false, 0, 115.0f, -10.0f, 120.0f},
      {true, 0, 130.0f, 0.0f, 120.0f}, {false, 0, 130.0f, 1.0f, 120.0f},
      {false, 1, 60.0f, 7.5f, 52.5f},  {true, 0x10001, 60.0f, 7.5f, 67.5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.increase ? "increase " : "decrease ") << c.meter
                                      << " by " << c.amount << " for " << c.player);
    PlayerState& player = Session().players[c.player & 1];
    player.meter = c.meter;
    if (c.increase) {
      PlayerState::IncreaseMeter(c.player, c.amount);
    } else {
      PlayerState::DecreaseMeter(c.player, c.amount);
    }
    EXPECT_EQ(player.meter, c.result);
  }
}

// A frame with lane presses costs the level's amount, clamped; while frozen the meter stays
// (even at 0.0) and the frozen time grows by the cost times the frozen factor, unbounded.
TEST_F(PlayerMeterTest, ALanePressCostsTheMeterOrFrozenTime) {
  const struct {
    int32_t level;
    uint8_t frozen;
    float meter;
    float frozenTime;
    float meterAfter;
    float frozenTimeAfter;
  } cases[] = {
      {0, 0, 10.0f, 0.0f, 9.4f, 0.0f},
      {2, 0, 0.5f, 0.0f, 0.0f, 0.0f},
      {1, 0, 130.0f, 0.0f, 120.0f, 0.0f},
      {1, 1, 0.0f, 1.0f, 0.0f, std::fma(0.9f, 0.35f, 1.0f)},
      {2, 1, 50.0f, 500.0f, 50.0f, std::fma(1.2f, 0.35f, 500.0f)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "level " << c.level << ", frozen " << int{c.frozen});
    Session().levelIndex = c.level;
    PlayerState& player = Session().players[0];
    player.meterFrozen = c.frozen;
    player.meter = c.meter;
    player.frozenTime = c.frozenTime;
    player.OnLanePress();
    EXPECT_EQ(player.meter, c.meterAfter);
    EXPECT_EQ(player.frozenTime, c.frozenTimeAfter);
  }
}

}  // namespace
}  // namespace game
