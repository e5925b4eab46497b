// The Game library's play-flow and sound bindings, driven from Lua over the song-play fixture:
// the game flow's neighbours are recorded, the game object holds a music stream, a timeline and
// a slot bank, and the catalogue holds the song the stream plays.
#include <gtest/gtest.h>

#include <string>

#include "game/audio/sound_instance.h"
#include "game/audio/sound_slots.h"
#include "game/flow/game_instance.h"
#include "game/flow/session_settings.h"
#include "game/flow/song_play.h"
#include "game/online/player_record.h"
#include "game/script/script_libraries.h"
#include "tests/game/flow/song_play_fixture.h"
#include "tests/game/script/script_fixture.h"

namespace game {
namespace {

class PlayBindingsTest : public testing::ScriptTestOn<testing::SongPlayTest> {
 protected:
  void SetUp() override {
    ScriptTestOn::SetUp();
    Start({});
    neighbours_.Clear();
  }
};

// Opening the library leaves its table as the one result, as an open function called from Lua
// returns it.
TEST_F(PlayBindingsTest, OpeningTheLibraryReturnsItsTable) {
  const int top = lua_gettop(L());
  lua_pushcfunction(L(), &OpenGameLibrary);
  ASSERT_EQ(lua_pcall(L(), 0, 1, 0), 0);
  lua_getglobal(L(), "Game");
  EXPECT_TRUE(lua_istable(L(), -1));
  EXPECT_TRUE(lua_rawequal(L(), -1, -2));
  lua_settop(L(), top);
}

// Resuming play is the play state's switch to playing, whatever the arguments; before the start-up
// job has made the music stream and the timeline it changes nothing.
TEST_F(PlayBindingsTest, ResumePlayStartsPlay) {
  for (const char* call : {"Game.ResumePlay()", "Game.ResumePlay(nil, 3)"}) {
    SCOPED_TRACE(call);
    SetUp();
    Session().playState = kPlayStateCountIn;
    Game().songTime = Game().loopTime = -0.5f;
    Run(call);
    EXPECT_EQ(Session().playState, kPlayStatePlaying);
    EXPECT_EQ(Game().playTimeline->active, 1);
    EXPECT_EQ(Game().songTime, 0.0f);
    EXPECT_EQ(neighbours_.CallsStartingWith({"Music"}), std::vector<std::string>{"MusicResume"});
  }

  SetUp();
  Session().playState = kPlayStateCountIn;
  auto stream = std::move(Game().musicStream);
  Run("Game.ResumePlay()");
  Game().musicStream = std::move(stream);
  EXPECT_EQ(Session().playState, kPlayStateCountIn);
}

// The achievements go out (and their mask is cleared) only in a one-player session that earned
// some; the song's loop goes on from its start in every case.
TEST_F(PlayBindingsTest, CompleteSessionAwardsAndLoopsTheMusic) {
  const struct {
    int32_t players;
    uint32_t mask;
    uint32_t maskAfter;
  } cases[] = {{1, 0x81, 0}, {1, 0, 0}, {2, 0x81, 0x81}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.players << " players, mask " << c.mask);
    SetUp();
    Session().playerCount = c.players;
    Session().achievementMask = c.mask;
    Game().resultsLoop = 0;
    Game().songTime = 14.0f;
    Game().loopTime = 6.0f;
    Run("Game.CompleteSession()");
    EXPECT_EQ(Session().achievementMask, c.maskAfter);
    EXPECT_EQ(Game().resultsLoop, 1);
    EXPECT_EQ(Game().songTime, 0.0f);
    EXPECT_EQ(Game().loopTime, 0.0f);
  }
}

TEST_F(PlayBindingsTest, SaveResultsKeepsABetterScore) {
  PlayerRecord& record = PlayerRecords()[0];
  record.songStatsSyncFlags[0][0] = {1, 1, 1};
  record.bestScores[kSongId][0] = 100;
  Session().score[0] = 250;
  Run("Game.SaveResults()");
  EXPECT_EQ(record.bestScores[kSongId][0], 250u);
  EXPECT_EQ(record.newBest, 1);
}

TEST_F(PlayBindingsTest, ResetResultCountsTakesNoArguments) {
  Game().winTally = {3, 4};
  Run("Game.ResetResultCounts(nil)");
  EXPECT_EQ(Game().winTally, (std::array<uint32_t, 2>{3, 4}));
  Run("Game.ResetResultCounts()");
  EXPECT_EQ(Game().winTally, (std::array<uint32_t, 2>{0, 0}));
}

// The count-in sound goes to the first reserved voice, which then runs the count-in's clock.
TEST_F(PlayBindingsTest, TheReservedSoundTakesTheCountInVoice) {
  Game().countInVoice = nullptr;
  Run("Game.PlayReservedSound(1)");
  EXPECT_EQ(Game().countInVoice, nullptr);
  Run("Game.PlayReservedSound()");
  EXPECT_NE(Game().countInVoice, nullptr);
  EXPECT_EQ(Game().countInVoice->sound, Game().sounds[65]);
}

// The state sound belongs to the one-player sessions of variants 0 and 1.
TEST_F(PlayBindingsTest, TheStateSoundNeedsAOnePlayerSession) {
  const struct {
    int32_t twoPlayerVariant;
    int32_t onePlayerVariant;
    const char* call;
    bool plays;
  } cases[] = {{-1, 0, "Game.PlayStateSound()", true},
               {-1, 1, "Game.PlayStateSound()", true},
               {-1, 2, "Game.PlayStateSound()", false},
               {0, -1, "Game.PlayStateSound()", false},
               {-1, 0, "Game.PlayStateSound(nil)", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.twoPlayerVariant << "/" << c.onePlayerVariant << " " << c.call);
    Game().stateVoice = nullptr;
    Session().twoPlayerVariant = c.twoPlayerVariant;
    Session().onePlayerVariant = c.onePlayerVariant;
    Run(c.call);
    EXPECT_EQ(Game().stateVoice != nullptr, c.plays);
  }
}

// The music pause and the slot bank by their arguments: booleans for the pause, numbers taken as
// unsigned 16 bits for the slots.
TEST_F(PlayBindingsTest, PauseAndSlotBindingsCheckTheirArguments) {
  SlotCycler& bank = *Game().slotCycler;
  const struct {
    const char* call;
    int32_t pauseReason;
    int32_t slot;
  } cases[] = {
      {"Game.PauseMusic(true)", 1, 0},    {"Game.PauseMusic(1)", 0, 0},
      {"Game.PauseMusic()", 0, 0},        {"Game.SelectSoundSlot(23)", 0, 3},
      {"Game.SelectSoundSlot(-1)", 0, 5}, {"Game.SelectSoundSlot('3')", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    Session().musicPauseReason = 0;
    bank.current = 0;
    Run(c.call);
    EXPECT_EQ(Session().musicPauseReason, c.pauseReason);
    EXPECT_EQ(bank.current, c.slot);
  }
  Session().musicPauseReason = 1;
  Run("Game.PauseMusic(false)");
  EXPECT_EQ(Session().musicPauseReason, 0);
  Session().musicPauseReason = 2;
  Run("Game.PauseMusic(false)");
  EXPECT_EQ(Session().musicPauseReason, 2) << "only the scripts' own pause ends";

  bank.state = 0;
  Run("Game.StartSlotSounds('2')");
  EXPECT_EQ(bank.state, 0);
  Run("Game.StartSlotSounds(65538)");
  EXPECT_EQ(bank.state, 2) << "the low 16 bits";
  Run("Game.StopSlotSounds(nil) Game.StopSlotSounds()");
  EXPECT_EQ(bank.state, 2) << "stopping takes the voices, not the state";
}

}  // namespace
}  // namespace game
