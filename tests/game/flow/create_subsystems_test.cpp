// The start-up job's creation of every subsystem, and the first frames of the hand-shake.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/flow/frame_tick.h"
#include "game/flow/game_mode.h"
#include "game/foundation/display_rate.h"
#include "game/foundation/display_targets.h"
#include "game/render/render_state.h"
#include "runtime/gpu/device.h"
#include "runtime/image/image_file.h"
#include "tests/game/flow/flow_fixture.h"
#include "tests/game/foundation/disc_error_expect.h"
#include "tests/game/foundation/memory_game_files.h"
#include "tests/support/temp_folder.h"

namespace game {
namespace {

using ::testing::ElementsAre;

// The device loads its textures from a folder of the test; the files come from the module's
// names with the device prefix taken off.
class CreateSubsystemsTest : public testing::FlowTest {
 protected:
  // The order matters: the textures, the device and the track file are in place before the game
  // object starts up. The recorder is cleared last, so the call lists in the tests begin with
  // CreateSubsystems.
  void SetUp() override {
    FlowTest::SetUp();
    const auto& md = md::Data();
    for (const std::string* file :
         {&md.kPointSpriteTextureFile, &md.kSparkTextureFile, &md.kOverlayTextureFile,
          &md.kLitSpriteTextureFile, &md.kLitSpriteAlternateTextureFile}) {
      // Four by four pixels of four bytes each, every byte 0xFF.
      const std::vector<uint8_t> white(4 * 4 * 4, 0xFF);
      ASSERT_TRUE(loom::image::WritePngFile(HostPath(*file), 4, 4, white));
    }
    loom::gpu::DeviceConfig config;
    config.resolvePath = [this](std::string_view name) { return HostPath(name); };
    device_ = loom::gpu::CreateDevice(std::move(config));
    // The display record gets a plain pointer and device_ remains the owner, which is why TearDown
    // has to clear the record.
    Display().device = device_.get();
    // Three lines give the three keys that the test of the created objects counts.
    files_.Add(md.kVisualiserTrackFile, "1 2 3\n4 5 6\n1 8 9\n");
    game_ = std::make_unique<GameInstance>();
    GameStartup(game_.get());
    neighbours_.Clear();
  }
  // Runs before the fixture's members are destroyed, so the global display record does not keep a
  // pointer to a dead device.
  void TearDown() override {
    Display() = DisplayTargets{};
    FlowTest::TearDown();
  }

  std::filesystem::path HostPath(std::string_view consolePath) const {
    // Takes what follows the first backslash. Without one, find returns npos, npos + 1 wraps to 0
    // and the whole name is kept.
    std::string name(consolePath.substr(consolePath.find('\\') + 1));
    for (char& c : name) {
      // The remaining separators become underscores, so x:\a\b.png maps to a_b.png and the folder
      // needs no subfolders.
      if (c == '\\') c = '_';
    }
    return folder_.path() / name;
  }

  // Members are destroyed in reverse order, so the game object goes first, then the files and the
  // device, and the folder the device reads from goes last.
  fwk::test::TempFolder folder_;
  std::unique_ptr<loom::gpu::D3DDevice> device_;
  testing::MemoryGameFiles files_;
  std::unique_ptr<GameInstance> game_;
};

TEST_F(CreateSubsystemsTest, EventsComeInTheirOrderAndOnlyFrameDoneStartsSignalled) {
  ASSERT_EQ(CreateSubsystems(*game_), 0);
  // Only calls with these prefixes are listed, in the order they were made. All twelve events
  // appear once, and the threads start after the last of them, so no thread can run before an
  // event exists.
  EXPECT_THAT(
      neighbours_.CallsStartingWith({"CreateFrameSyncEvent", "StartFireworksThread",
                                     "InitParticleSystem", "InitPointSprites"}),
      ElementsAre("InitParticleSystem", "CreateFrameSyncEvent 11", "CreateFrameSyncEvent 6",
                  "CreateFrameSyncEvent 1", "CreateFrameSyncEvent 0", "CreateFrameSyncEvent 10",
                  "CreateFrameSyncEvent 9", "CreateFrameSyncEvent 8", "CreateFrameSyncEvent 7",
                  "CreateFrameSyncEvent 5", "CreateFrameSyncEvent 4", "CreateFrameSyncEvent 3",
                  "CreateFrameSyncEvent 2", "StartFireworksThread 0", "StartFireworksThread 1",
                  "StartFireworksThread 2", "StartFireworksThread 3", "StartFireworksThread 4",
                  "InitPointSprites 32768"));
  for (int event = 0; event < kFrameSyncEventCount; ++event) {
    // Signalled dereferences the event, so this loop also needs all twelve to have been created.
    EXPECT_EQ(Signalled(event), event == kFrameDoneEvent) << event;
  }
}

TEST_F(CreateSubsystemsTest, EveryObjectExistsAndTheFrontEndStartsBeforeTheLiveObjects) {
  const auto& md = md::Data();
  loom::gpu::XVideoMode mode;
  // Set before the subsystems are created, because the refresh rate checked below must come from
  // this mode.
  mode.refreshRate = 50.0f;
  loom::gpu::SetVideoMode(mode);
  ASSERT_EQ(CreateSubsystems(*game_), 0);
  const GameInstance& g = *game_;
  EXPECT_NE(g.particleSystem, nullptr);
  EXPECT_NE(g.dynamicMesh, nullptr);
  EXPECT_NE(g.timedSystem, nullptr);
  EXPECT_NE(g.particleDrawer, nullptr);
  EXPECT_NE(g.fadeList, nullptr);
  EXPECT_NE(g.musicStream, nullptr);
  EXPECT_NE(g.slotCycler, nullptr);
  EXPECT_NE(g.playTimeline, nullptr);
  EXPECT_NE(g.friendsList, nullptr);
  EXPECT_NE(g.statsSession, nullptr);
  EXPECT_NE(g.startupQuad, nullptr);
  EXPECT_NE(g.pointSpriteTexture, nullptr);
  EXPECT_NE(g.sparkTexture, nullptr);
  EXPECT_NE(g.overlayTexture, nullptr);
  // The one object in this list that must still be absent after start-up.
  EXPECT_EQ(g.countInVoice, nullptr);
  // These three accessors must lead to the objects this game instance holds, not to others.
  EXPECT_EQ(EffectRing(), &g.effectRing);
  EXPECT_EQ(PointSpriteBatchRef(), g.pointSprites.get());
  EXPECT_EQ(ParticleSystemRef(), g.particleSystem.get());
  EXPECT_EQ(DisplayRefreshRate(), 50.0f);
  EXPECT_EQ(Session().gameMode, kGameModeFrontEnd);
  EXPECT_EQ(g.tracks[3].duration, md.kVisualiserTrackDuration);
  EXPECT_EQ(g.tracks[3].keys.size(), 3u);

  // The switch to the front end runs while the Live objects do not exist yet.
  const auto calls = neighbours_.calls();
  // Both searches run over one copy of the call list, so the two iterators can be compared with
  // each other.
  const auto frontEnd = std::find(calls.begin(), calls.end(), "UpdateLoopVoices 0");
  const auto session = std::find(calls.begin(), calls.end(), "InitStatsSession 4 10 5");
  ASSERT_NE(frontEnd, calls.end());
  // A call that was not found would give the end iterator, which lies after every real call, so
  // the order check could pass without it.
  ASSERT_NE(session, calls.end());
  EXPECT_LT(frontEnd, session);
  EXPECT_THAT(
      neighbours_.CallsStartingWith(
          {"InitStats", "InitLeaderboard", "InitFriends", "ResetPlayerScoring"}),
      ElementsAre("InitStatsSession 4 10 5", "InitStatsWriter 3 15", "InitLeaderboardReader",
                  "InitStatsReader", "InitFriendsList", "ResetPlayerScoring"));
}

TEST_F(CreateSubsystemsTest, TheLayoutFollowsTheWidescreenFlag) {
  const auto& md = md::Data();
  for (const uint8_t widescreen : {uint8_t{1}, uint8_t{0}}) {
    SCOPED_TRACE(int{widescreen});
    RenderStateRecord().widescreen = widescreen;
    DisplayHeight() = 480;
    // Each pass uses a fresh game object, started after the flag is set.
    GameInstance game;
    GameStartup(&game);
    DisplayHeight() = 480;  // a standard-definition height the constructor did not replace
    CreateSubsystems(game);
    EXPECT_EQ(game.layoutFloatA, widescreen ? 0.0f : md.kLayoutA4x3);
    EXPECT_EQ(game.layoutFloatB, widescreen ? md.kLayoutBWide : md.kLayoutB4x3);
    // The scale follows from the height alone, so the same value is expected for both settings of
    // the flag.
    EXPECT_EQ(game.screenScale, 480.0f * md.kPixelScaleFactor);
  }
}

TEST_F(CreateSubsystemsTest, APointSpriteBufferThatCannotBeMadeIsADamagedDisc) {
  // The recorder stands in for the real call and reports failure through this result.
  neighbours_.pointSpritesCreateResult = -1;
  EXPECT_DISC_ERROR(CreateSubsystems(*game_),
                    testing::RegexEscape(md::Data().kPointSpriteBatchMessage));
}

TEST_F(CreateSubsystemsTest, AMissingVisualiserTrackIsADamagedDisc) {
  // This set is empty, so the track file added in SetUp is not found.
  testing::MemoryGameFiles none;  // installed over files_
  EXPECT_DISC_ERROR(CreateSubsystems(*game_),
                    testing::RegexEscape(md::Data().kVisualiserTrackFile));
}

TEST_F(CreateSubsystemsTest, AMissingStartupTextureIsADamagedDisc) {
  // SetUp wrote all five textures, so the overlay is the only one missing and the message must be
  // its own.
  std::filesystem::remove(HostPath(md::Data().kOverlayTextureFile));
  EXPECT_DISC_ERROR(CreateSubsystems(*game_),
                    testing::RegexEscape(md::Data().kOverlayTextureMessage));
}

// The first tick after start-up finds frame done signalled and goes through; it consumes that
// signal and hands the coordinator commands-queued.
TEST_F(CreateSubsystemsTest, TheFirstTickDoesNotWaitAndQueuesTheFrame) {
  CreateSubsystems(*game_);
  // An assertion, because a tick on an unsignalled event could wait instead of failing the test.
  ASSERT_TRUE(Signalled(kFrameDoneEvent));
  EXPECT_EQ(GameFrameTick(*game_), 0);
  EXPECT_FALSE(Signalled(kFrameDoneEvent));
  EXPECT_TRUE(Signalled(kCommandsQueuedEvent));
}

}  // namespace
}  // namespace game
