// The game object's constructor and the start-up resources it and the start-up job fill.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "game/audio/music_stream.h"
#include "game/flow/game_instance.h"
#include "game/flow/session_settings.h"
#include "game/flow/startup_resources.h"
#include "game/foundation/display_targets.h"
#include "game/module_data.h"
#include "game/render/water.h"
#include "runtime/gpu/d3d_api.h"
#include "runtime/gpu/device.h"
#include "tests/game/flow/recording_neighbours.h"

namespace game {
namespace {

using ::testing::ElementsAre;

// Runs GameStartup on a fresh game object with recording neighbours in place of the systems it
// calls. The video mode, display size and session are globals that outlive a test, so SetUp puts
// each of them in a known state.
class GameStartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The synthetic module data must be loaded first, because the display size below is read from
    // it.
    md::LoadSynthetic();
    loom::gpu::SetVideoMode(loom::gpu::XVideoMode{});
    DisplayWidth() = md::Data().displayWidth;
    DisplayHeight() = md::Data().displayHeight;
    // A level other than 0 lets the field table prove that start-up resets it.
    Session().levelIndex = 2;
  }
  // A test may leave another video mode behind, so the default is put back for whatever runs next.
  void TearDown() override { loom::gpu::SetVideoMode(loom::gpu::XVideoMode{}); }

  // Members are destroyed in reverse order, so the neighbours, declared first, are still there
  // while the game object goes.
  testing::RecordingNeighbours neighbours_;
  std::unique_ptr<GameInstance> game_ = std::make_unique<GameInstance>();
};

TEST_F(GameStartupTest, SetsEveryFieldAndTheProjection) {
  const auto& md = md::Data();
  ASSERT_EQ(GameStartup(game_.get()), game_.get());
  const GameInstance& g = *game_;

  // The projection scale is the cotangent of half the field of view.
  const float yScale = static_cast<float>(1.0 / std::tan(0.5 * double{md.kGameFov}));
  // Values of all types pass through double so that one loop can compare them, and a failure
  // prints the field's name. The matrices keep their translation in row 3, so m[3][0] to m[3][2]
  // are a position. The projection's x scale is the y scale divided by the aspect: a field of view
  // of pi/2 would give a y scale of 1, and with an aspect of 16/9 an x scale of 0.5625. The wide
  // aspect and the 1280 by 720 size come from the default video mode set in SetUp.
  const struct {
    const char* field;
    double actual;
    double expected;
  } fields[] = {
      {"tablePointer", double(g.tablePointer), double(kGameObjectTable)},
      {"discardAdjustEnabled", double(g.discardAdjustEnabled), 1},
      {"at76248", double(g.at76248), -1},
      {"currentViewIndex", double(g.currentViewIndex), 0},
      {"viewParamA", g.viewParamA, md.kViewParamA},
      {"lookAtDistance", g.lookAtDistance, md.kQuadEdgeA},
      {"viewParamB", g.viewParamB, md.kViewParamB},
      {"camera 0 fov", g.viewRecords[0].fov, md.kGameFov},
      {"camera 1 fov", g.viewRecords[1].fov, md.kGameFov},
      {"camera 0 aspect", g.viewRecords[0].aspect, md.kAspectWide},
      {"camera 1 aspect", g.viewRecords[1].aspect, md.kAspectWide},
      {"camera 0 x", g.viewRecords[0].world.m[3][0], 0.0},
      {"camera 0 y", g.viewRecords[0].world.m[3][1], md.kStartCameraHeight},
      {"camera 0 z", g.viewRecords[0].world.m[3][2], md.kStartCameraDistance},
      {"target start y", g.targetWorldMatrix.m[3][1], md.kTargetStartY},
      {"startup vector 0 w", g.startupVectors[0].w, md.kVectorAW},
      {"startup vector 1 x", g.startupVectors[1].x, md.kVectorB},
      {"startup vector 1 w", g.startupVectors[1].w, 0.0},
      {"startup vector 2 x", g.startupVectors[2].x, 1.0},
      {"startup vector 3 x", g.startupVectors[3].x, md.kHalfFactor},
      {"projection xScale", g.projectionMatrix.m[0][0], yScale / md.kAspectWide},
      {"projection yScale", g.projectionMatrix.m[1][1], yScale},
      {"projection z scale", g.projectionMatrix.m[2][2], md.kProjectionZScale},
      {"projection w from z", g.projectionMatrix.m[2][3], 1.0},
      {"projection z offset", g.projectionMatrix.m[3][2], md.kProjectionZOffset},
      {"projection w", g.projectionMatrix.m[3][3], 0.0},
      {"projection 0 1", g.projectionMatrix.m[0][1], 0.0},
      {"frame interval", g.frameTimer.interval, md.kInitialInterval},
      {"display width", double(DisplayWidth()), 1280},
      {"display height", double(DisplayHeight()), 720},
      {"visualiser track duration", VisualiserTrackDuration(), md.kVisualiserTrackDuration},
      {"session level", double(Session().levelIndex), 0},
  };
  for (const auto& f : fields) {
    // Both sides are narrowed to float before the comparison, which allows a few units in the last
    // place, since the expected projection is computed in double here.
    EXPECT_FLOAT_EQ(static_cast<float>(f.actual), static_cast<float>(f.expected)) << f.field;
  }

  // The play camera looks along +z at its own height, and the view matrix is its view.
  EXPECT_FLOAT_EQ(g.viewRecords[0].forward.z, 1.0f);
  EXPECT_EQ(g.viewMatrix, g.viewRecords[0].view);
  // The front end runs no view update, so start-up mirrors the view for the water too: the
  // mirror in the water plane as it stands (the module's start value before any frame), before
  // the view.
  Matrix mirror = Matrix::Identity();
  // With the translation in row 3, a point's y becomes y * kReflectionScaleY + WaterHeight(). The
  // mirror is the left factor of the product, so it applies to world positions before the view
  // does; swapping the factors would mirror in camera space.
  mirror.m[1][1] = md.kReflectionScaleY;
  mirror.m[3][1] = WaterHeight();
  EXPECT_EQ(g.reflectionViewMatrix, MatrixMultiply(mirror, g.viewMatrix));
  // Guards the comparison above, which would also hold if the view and its reflection were both
  // left as zero matrices.
  EXPECT_NE(g.reflectionViewMatrix, Matrix{});
  EXPECT_EQ(g.baseWorldMatrix, Matrix::Identity());
  // The start times must equal the last time exactly, so they have to come from one clock reading
  // and not from separate ones.
  EXPECT_EQ(g.frameTimer.startTimes[0], g.frameTimer.lastTime);
  EXPECT_EQ(g.frameTimer.startTimes[3], g.frameTimer.lastTime);
  EXPECT_GT(g.frameTimer.frequency, 0u);
  EXPECT_FALSE(g.coordinatorThread);
  EXPECT_EQ(g.statsSession, nullptr);
  EXPECT_EQ(g.friendsList, nullptr);
  // Each bin array must be allocated as well as cleared; the count of zeros equals the size only
  // if no entry holds something else.
  for (const auto& bins : g.spectrumBins) {
    ASSERT_NE(bins, nullptr);
    EXPECT_EQ(std::count(bins->begin(), bins->end(), 0.0f), static_cast<long>(bins->size()));
  }
  EXPECT_EQ(g.initJob.stackSize, 65536u);
  // The record has to be idle here, because a job that has not been polled back refuses a new
  // start.
  EXPECT_EQ(g.initJob.state(), BackgroundJob::kIdle);
  // The list is exact, so the constructor itself loads no shaders or sounds; the loaders tested
  // further down do that.
  EXPECT_THAT(neighbours_.calls(), ElementsAre("InitLoopVoiceRecord", "InitPads"));
}

// The aspect follows the widescreen flag; only a high-definition mode sets the display size.
TEST_F(GameStartupTest, TheVideoModeChoosesTheAspectAndTheDisplaySize) {
  const auto& md = md::Data();
  const struct {
    bool widescreen;
    bool highDefinition;
    float aspect;
    int32_t width;
    int32_t height;
  } modes[] = {
      {true, true, md.kAspectWide, 1280, 720},
      {false, true, md.kAspectStandard, 1280, 720},
      {true, false, md.kAspectWide, md.displayWidth, md.displayHeight},
      {false, false, md.kAspectStandard, md.displayWidth, md.displayHeight},
  };
  // The size is put back to the module's values in each turn because a high-definition row
  // overwrites it with 1280 by 720. Without that, the third row would still see the second row's
  // size. The mode has to be set before GameStartup, which reads it.
  for (const auto& m : modes) {
    SCOPED_TRACE(::testing::Message()
                 << "widescreen " << m.widescreen << ", HD " << m.highDefinition);
    loom::gpu::XVideoMode mode;
    mode.widescreen = m.widescreen;
    mode.highDefinition = m.highDefinition;
    loom::gpu::SetVideoMode(mode);
    DisplayWidth() = md.displayWidth;
    DisplayHeight() = md.displayHeight;
    GameInstance game;
    GameStartup(&game);
    // Both cameras must take the aspect exactly as stored in the module data, while the
    // projection, which divides by it, is compared with a tolerance.
    EXPECT_EQ(game.viewRecords[0].aspect, m.aspect);
    EXPECT_EQ(game.viewRecords[1].aspect, m.aspect);
    EXPECT_EQ(DisplayWidth(), m.width);
    EXPECT_EQ(DisplayHeight(), m.height);
    EXPECT_FLOAT_EQ(game.projectionMatrix.m[0][0], game.projectionMatrix.m[1][1] / m.aspect);
  }
}

TEST_F(GameStartupTest, ADefaultCameraOnZeroedMemoryIsTheIdentityLookingAlongZ) {
  const auto& md = md::Data();
  // An identity world matrix puts the camera at the origin, so its view, the inverse of that
  // matrix, is the identity too.
  Camera camera;
  InitDefaultCamera(&camera);
  EXPECT_EQ(camera.world, Matrix::Identity());
  EXPECT_EQ(camera.view, Matrix::Identity());
  EXPECT_EQ(camera.forward, (Vector3{0.0f, 0.0f, 1.0f}));
  EXPECT_EQ(camera.up, (Vector3{0.0f, 1.0f, 0.0f}));
  // These are the general defaults; GameStartup ends up with its own field of view and with the
  // aspect of the video mode.
  EXPECT_EQ(camera.fov, md.kDefaultFov);
  EXPECT_EQ(camera.aspect, md.kAspectStandard);
  EXPECT_EQ(camera.shakeSpeed, md.kDefaultShakeSpeed);
  EXPECT_EQ(camera.shakePosition, 0);
  EXPECT_EQ(camera.shakeAmplitude, 0.0f);
  EXPECT_EQ(camera.shakeTimer, 0.0f);
}

// Only the listener's fields are cleared; the top bits of the words at 40 and 44 go, the low
// ones and every other byte stay.
TEST_F(GameStartupTest, UserRecordsKeepWhatAFreshListenerDoesNotRead) {
  // Every field gets a non-zero pattern first, so that a cleared field and an untouched one can be
  // told apart afterwards.
  UserRecordArray records;
  for (UserRecord& r : records) {
    r.xuid = 0x1122334455667788u;
    r.name.fill(0x5A5A);
    r.flagsA = 0xFFFF;
    r.friendsOnlyProfileViewing = 0x1234;
    r.flagsB = 0xFFFF;
    r.at46 = {0x11, 0x22};
    r.signInSerial = 42;
    r.signInState = 2;
    r.userIndex = 9;
    r.at61 = {0x61, 0x62, 0x63};
  }
  InitRecord16Bit(records);
  for (const UserRecord& r : records) {
    EXPECT_EQ(r.xuid, 0u);
    EXPECT_EQ(r.name[0], 0);
    // Clearing the first character is enough to make the name an empty string, so the other 15 of
    // its 16 units keep their pattern.
    EXPECT_EQ(std::count(r.name.begin(), r.name.end(), 0x5A5A), 15);
    // Starting from 0xFFFF, the top five bits go and the low eleven stay, which leaves 0x07FF.
    EXPECT_EQ(r.flagsA, 0x07FF);
    EXPECT_EQ(r.friendsOnlyProfileViewing, 0);
    // Here only the top three bits go, so 0xFFFF becomes 0x1FFF.
    EXPECT_EQ(r.flagsB, 0x1FFF);
    EXPECT_EQ(r.at46, (std::array<uint8_t, 2>{0x11, 0x22}));
    EXPECT_EQ(r.signInSerial, 0u);
    EXPECT_EQ(r.signInState, 0u);
    EXPECT_EQ(r.userIndex, 0);
    EXPECT_EQ(r.at61, (std::array<uint8_t, 3>{0x61, 0x62, 0x63}));
  }
}

// Adds a graphics device for the tests that create resources. The fixture owns it, and the global
// display targets hold a plain pointer to it.
class StartupResourcesTest : public GameStartupTest {
 protected:
  void SetUp() override {
    GameStartupTest::SetUp();
    device_ = loom::gpu::CreateDevice(loom::gpu::DeviceConfig{});
    Display().device = device_.get();
  }
  void TearDown() override {
    // The display targets are cleared while device_ is still alive, since the fixture's members
    // are destroyed after TearDown; otherwise the global would keep a dangling pointer into the
    // next test.
    Display() = DisplayTargets{};
    GameStartupTest::TearDown();
  }
  std::unique_ptr<loom::gpu::D3DDevice> device_;
};

TEST_F(StartupResourcesTest, TheQuadIsFourWhiteVerticesInThePlaneYZero) {
  const auto& md = md::Data();
  CreateStartupVertexBuffer(*game_);
  ASSERT_NE(game_->startupQuad, nullptr);
  // Offset 0 and size 0 ask for the whole buffer, as usual in Direct3D. The pointer is good only
  // until the unlock at the end, so all reads happen in between.
  const auto* vertices = static_cast<const StartupQuadVertex*>(
      loom::gpu::D3DVertexBuffer_Lock(game_->startupQuad, 0, 0, 0));
  ASSERT_NE(vertices, nullptr);
  const float a = md.kQuadEdgeA;
  const float b = md.kQuadEdgeB;
  // Each row is x, z, u, v. The corners run round the edge of the quad, and the texture follows
  // the position: u is 1 where x is a and 0 where x is b, and v does the same with z. Vertex 0 at
  // (a, b) therefore has u 1 and v 0.
  const float expected[4][4] = {{a, b, 1, 0}, {a, a, 1, 1}, {b, a, 0, 1}, {b, b, 0, 0}};
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(vertices[k].x, expected[k][0]);
    EXPECT_EQ(vertices[k].y, 0.0f);
    EXPECT_EQ(vertices[k].z, expected[k][1]);
    EXPECT_EQ(vertices[k].colour, 0xFFFFFFFFu);
    EXPECT_EQ(vertices[k].u, expected[k][2]);
    EXPECT_EQ(vertices[k].v, expected[k][3]);
  }
  loom::gpu::D3DVertexBuffer_Unlock(game_->startupQuad);
}

TEST_F(StartupResourcesTest, ShadersAndEffectsLoadInTheirOrder) {
  const auto& md = md::Data();
  // The calls come in three groups, each opening with a vertex declaration followed by its vertex
  // shader and then its pixel shaders. InitRenderEffects sits inside the second group, between the
  // vertex shader and its two pixel shaders, and the exact list pins that place.
  LoadStartupShaders(*game_);
  EXPECT_THAT(
      neighbours_.calls(),
      ElementsAre("GetCachedVertexDeclaration", "LoadVertexShaderFile " + md.kVertexShaderAFile,
                  "LoadPixelShaderFile " + md.kPixelShaderAFile, "GetCachedVertexDeclaration",
                  "LoadVertexShaderFile " + md.kVertexShaderBFile, "InitRenderEffects null 0",
                  "LoadPixelShaderFile " + md.kPixelShaderB1File,
                  "LoadPixelShaderFile " + md.kPixelShaderB2File, "GetCachedVertexDeclaration",
                  "LoadVertexShaderFile " + md.kPointSpriteVertexShaderFile,
                  "LoadPixelShaderFile " + md.kPointSpritePixelShaderFile));
}

// The four element types of the console's declarations.
TEST_F(StartupResourcesTest, TheDeclarationsUseTheConsolesElementTypes) {
  // The values are written out as numbers, so the test fails if a constant behind the declarations
  // changes.
  EXPECT_EQ(kStartupDeclarationA[0].type, 0x002A23B9u);
  EXPECT_EQ(kStartupDeclarationA[1].type, 0x00182886u);
  EXPECT_EQ(kStartupDeclarationA[2].type, 0x002C23A5u);
  EXPECT_EQ(kStartupDeclarationPoints[2].type, 0x002C83A4u);
  EXPECT_EQ(kStartupDeclarationPoints[2].usage, 4);
  EXPECT_EQ(kStartupDeclarationA[2].usage, 5);
  EXPECT_EQ(kStartupDeclarationA[1].usage, 10);
  // Stream 0xFF is Direct3D's end marker, so declaration A has three real elements, 0 to 2.
  EXPECT_EQ(kStartupDeclarationA[3].stream, 0xFF);
}

TEST_F(StartupResourcesTest, AudioLoadsTheEightyFiveSoundsTheModuleNames) {
  InitAudio(*game_);
  const auto calls = neighbours_.calls();
  // An assertion that ends the test here keeps the loop below from indexing past a list that is
  // too short.
  ASSERT_EQ(calls.size(), 1u + kSoundCount);
  EXPECT_EQ(calls[0], "CreateAudioSystem");
  const auto& names = md::Data().soundNameTable;
  // The audio system takes call 0, so sound i is call 1 + i: sound 0 is calls[1] and sound 5 is
  // calls[6]. The index in the name table is thus also the load order.
  for (int i = 0; i < kSoundCount; ++i) {
    EXPECT_EQ(calls[1 + i], "LoadSound " + names[i]) << i;
  }
}

// A shader that does not load is a damaged disc, named by the module's message.
TEST_F(StartupResourcesTest, AShaderThatDoesNotLoadIsADamagedDisc) {
  // Only the pixel shader load is replaced, with a negative result as the failure; the other calls
  // behave as in the recording base.
  struct FailingPixelShaders : testing::RecordingNeighbours {
    int32_t LoadPixelShaderFile(std::string_view, loom::gpu::D3DPixelShader**) override {
      return -1;
    }
  };
  // The statement runs in a child process, which has to end with exit code 3. The failing
  // neighbours are built inside it, so they take the place of the fixture's own there and leave
  // the parent test process as it was.
  EXPECT_EXIT(
      {
        FailingPixelShaders failing;
        LoadStartupShaders(*game_);
      },
      ::testing::ExitedWithCode(3), "");
}

}  // namespace
}  // namespace game
