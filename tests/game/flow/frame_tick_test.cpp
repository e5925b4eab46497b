// One frame's game logic: its order, the hand-shake, notifications, the view choice, the mode
// switch, the online polls, the profile-job completion and the lit sprites' sort.
#include "game/flow/frame_tick.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/flow/game_mode.h"
#include "game/render/effect_targets.h"
#include "game/render/render_state.h"
#include "game/script/ui_system.h"
#include "runtime/cpu/ppc_context.h"
#include "runtime/kernel/kernel_state.h"
#include "tests/game/flow/flow_fixture.h"

namespace game {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

class FrameTickTest : public testing::FlowTest {
 protected:
  void SetUp() override {
    FlowTest::SetUp();
    CreateFrameSyncEvents();
    ui_ = UISystem{};
  }
  // One tick; frame done is signalled again as the coordinator would.
  void Tick() {
    GameFrameTick(Game());
    loom::kernel::SetEvent(FrameSyncEvents()[kFrameDoneEvent].get());
  }

  UISystem& ui_ = UI();
};

// The steps of every mode, in order, with the mode's own update in its place.
TEST_F(FrameTickTest, StepsRunInTheirOrderInEveryMode) {
  Game().statsWriter = std::make_unique<StatsWriter>();
  Game().statsSession = std::make_unique<StatsSession>();
  Game().songStatsReader = std::make_unique<SongStatsReader>();
  const struct {
    int32_t mode;
    uint8_t presence;
    std::vector<std::string> modeSteps;
  } modes[] = {
      {kGameModeSongPlay, 0, {"GameUpdate"}},
      {kGameModeFrontEnd, 1, {}},
      {kGameModeVisualiser, 0, {"VisualiserUpdate"}},
      {kGameModeVisualiser, 1, {"VisualiserUpdate", "UpdateRichPresence"}},
      {7, 1, {}},
  };
  for (const auto& m : modes) {
    SCOPED_TRACE(::testing::Message() << "mode " << m.mode << ", presence " << int{m.presence});
    Session().gameMode = m.mode;
    Session().visualiserPresence = m.presence;
    neighbours_.Clear();
    Tick();
    std::vector<std::string> expected = {"RingBufferPush 3 68", "UpdatePads", "StepTimedSystem 0",
                                         "UpdateSounds",        "UIFrame",    "PollNotifications",
                                         "UpdateSlotCycler"};
    expected.insert(expected.end(), m.modeSteps.begin(), m.modeSteps.end());
    expected.insert(expected.end(),
                    {"UpdateScene", "PollSongStats", "UpdateStatsSession", "PollStatsWriter"});
    EXPECT_THAT(neighbours_.calls(), ElementsAreArray(expected));
  }
}

TEST_F(FrameTickTest, AbsentLiveObjectsAreSkipped) {
  Game().statsWriter.reset();
  Game().statsSession.reset();
  Game().songStatsReader.reset();
  Tick();
  EXPECT_TRUE(neighbours_.CallsStartingWith({"PollSongStats", "UpdateStats", "PollStats"}).empty());
}

// The frame's command carries the view the previous tick chose; this tick chooses the next.
TEST_F(FrameTickTest, TheFrameCommandUsesThePreviousTicksView) {
  GameInstance& g = Game();
  g.viewRecords[0].world.m[3][0] = 11.0f;
  g.viewRecords[1].world.m[3][0] = 22.0f;
  g.songTime = 3.5f;
  Tuning().altViewFlag = 1;
  Tick();
  EXPECT_EQ(g.currentViewIndex, 1);
  Tuning().altViewFlag = 0;
  Tick();
  EXPECT_EQ(g.currentViewIndex, 0);
  ASSERT_EQ(neighbours_.ringPushes.size(), 2u);
  for (size_t k = 0; k < 2; ++k) {
    const std::vector<uint8_t>& push = neighbours_.ringPushes[k];
    ASSERT_EQ(push.size(), 69u);
    EXPECT_EQ(push[0], kEffectCmdFrame);
    Matrix world;
    float songTime = 0.0f;
    std::memcpy(&world, push.data() + 1, 64);
    std::memcpy(&songTime, push.data() + 65, 4);
    EXPECT_EQ(world, g.viewRecords[k == 0 ? 0 : 1].world) << k;
    EXPECT_EQ(songTime, 3.5f);
  }
}

TEST_F(FrameTickTest, TheFlashDecaysOncePerFrame) {
  FireworkRadius() = 2.0f;
  Tick();
  EXPECT_EQ(FireworkRadius(), 2.0f * md::Data().kFlashDecay);
}

// A refresh of the signed-in users skips the per-user update; otherwise each signed-in user is
// followed and a change of state marks that user.
TEST_F(FrameTickTest, NotificationsSetTheUISystemsFlagsAndTheChangedUsers) {
  GameInstance& g = Game();
  g.userRecords[0].signInState = 1;
  g.userRecords[2].signInState = 2;
  neighbours_.onUpdateActiveUser = [&g](UserRecord& user) {
    if (&user == &g.userRecords[2]) user.signInState = 1;
  };
  Tick();
  EXPECT_EQ(neighbours_.Count("UpdateActiveUser"), 2u);
  EXPECT_EQ(ui_.changedUserMask, 1u << 2);
  EXPECT_EQ(ui_.signInChangePending, 0);
  EXPECT_EQ(ui_.padCheckPending, 0);

  neighbours_.Clear();
  neighbours_.onPollNotifications = [](NotificationEvents& events) {
    // Cleared before every poll.
    EXPECT_EQ(events.usersChanged + events.profileSettingsChanged + events.storageChanged +
                  events.contentInstalled + events.inputDevicesChanged,
              0);
    events.usersChanged = 1;
    events.inputDevicesChanged = 1;
  };
  Tick();
  EXPECT_EQ(neighbours_.Count("UpdateActiveUser"), 0u);
  EXPECT_EQ(ui_.signInChangePending, 1);
  EXPECT_EQ(ui_.padCheckPending, 1);
}

constexpr uint32_t kFinishedJob = 0x82100040u;
void FinishedJob(loom::cpu::PPCContext& ctx, uint8_t*) { ctx.r3 = 1; }

// Runs a job to its end on the game's job record.
void FinishAJob(loom::kernel::KernelState& kernel) {
  const loom::cpu::PPCFuncMapping table[] = {{kFinishedJob, &FinishedJob}, {0, nullptr}};
  ASSERT_EQ(kernel.function_table().Register(table), loom::status::kSuccess);
  kernel.MakeCurrent();
  BackgroundJob& job = Game().initJob;
  ASSERT_TRUE(job.Start(kFinishedJob, 0));
  loom::kernel::WaitForSingleObject(job.thread(), loom::kernel::kInfinite);
  ASSERT_EQ(job.state(), BackgroundJob::kFinished);
}

TEST_F(FrameTickTest, AFinishedProfileJobPostsLoadThenSaveAndReturnsTheRecordToIdle) {
  const auto& md = md::Data();
  loom::kernel::KernelState kernel;
  ProfileStatus& status = ProfileJobState();
  status.loadStarted = 1;
  status.saveStarted = 1;
  status.result = -7;
  Tick();  // the job record is idle: nothing completes
  EXPECT_TRUE(neighbours_.CallsStartingWith({"PostScreenMessage", "CallScriptGlobal"}).empty());

  FinishAJob(kernel);
  neighbours_.Clear();
  Tick();
  EXPECT_THAT(
      neighbours_.CallsStartingWith({"PostScreenMessage", "CallScriptGlobal"}),
      ElementsAre("PostScreenMessage " + md.kLoadFinishedMessage + " -7 0",
                  "PostScreenMessage " + md.kSaveFinishedMessage + " -7 0", "CallScriptGlobal 0"));
  EXPECT_EQ(status.loadStarted.load(), 0);
  EXPECT_EQ(status.saveStarted.load(), 0);
  EXPECT_EQ(Game().initJob.state(), BackgroundJob::kIdle);

  neighbours_.Clear();
  Tick();  // nothing is pending any more
  EXPECT_TRUE(neighbours_.CallsStartingWith({"PostScreenMessage", "CallScriptGlobal"}).empty());
}

TEST_F(FrameTickTest, AFinishedJobWithoutAProfileJobPendingIsLeftToItsStarter) {
  loom::kernel::KernelState kernel;
  FinishAJob(kernel);
  Tick();
  EXPECT_EQ(Game().initJob.state(), BackgroundJob::kFinished);
  EXPECT_EQ(neighbours_.Count("CallScriptGlobal 0"), 0u);
}

TEST_F(FrameTickTest, TheSceneFrameComesFromTheGameAndTheModule) {
  const auto& md = md::Data();
  GameInstance& g = Game();
  g.screenScale = 0.75f;
  g.songTime = 9.0f;
  g.playTimeline->laneMasks = {1, 8};
  RenderStateRecord().widescreen = 1;
  RenderStateRecord().aspect = 1.5f;
  Tuning().launcherTimedNotify = 1;
  PlayerRecords()[1].save.promptLabelMode = 2;
  Session().onePlayerVariant = 3;
  Tick();
  const SceneFrame& frame = CurrentSceneFrame();
  EXPECT_EQ(frame.startupSize, 0.75f);
  EXPECT_EQ(frame.musicTime, 9.0f);
  EXPECT_EQ(frame.laneMasks[0], 1u);
  EXPECT_EQ(frame.laneMasks[1], 8u);
  EXPECT_TRUE(frame.widescreen);
  EXPECT_EQ(frame.aspect, 1.5f);
  EXPECT_TRUE(frame.launcherTimedNotify);
  EXPECT_EQ(frame.promptStyles[1], 2);
  EXPECT_EQ(frame.onePlayerVariant, 3);
  EXPECT_EQ(frame.labelScale, md.tuningBlock_kLabelScale);
  EXPECT_EQ(frame.labelScaleStyle1, md.tuningBlock_kLabelScaleStyle1);
  EXPECT_EQ(frame.flightLinear, md.flightLinear != 0);
  EXPECT_EQ(frame.projection, g.projectionMatrix);
  EXPECT_EQ(frame.view, g.viewRecords[0].view);
}

// Sprites whose sort key is given; the first float keeps the sprite's original place so
// stability shows.
void FillElements(TimedSystem& system, const std::vector<uint32_t>& keys) {
  system.elements.Reserve(static_cast<int32_t>(keys.size()), 0);
  system.elements.count = static_cast<int32_t>(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    TimedSprite& element = system.elements.data[i];
    element = TimedSprite{};
    element.position.x = static_cast<float>(i);
    element.sortKey = keys[i];
  }
}

std::vector<uint32_t> Keys(const SpriteArray& elements) {
  std::vector<uint32_t> keys;
  for (int32_t i = 0; i < elements.count; ++i) keys.push_back(elements.data[i].sortKey);
  return keys;
}

TEST(SortTimedSystemElementsTest, SortsByTheUnsignedKeyKeepingEqualKeysInOrder) {
  TimedSystem system(16, TimedSystem::NoDeviceResources{});
  // Keys compare as unsigned integers: a set top bit sorts last.
  const std::vector<uint32_t> keys = {0x80000001u, 5, 0x00010000u, 5, 0xFFu, 0, 0x01000000u, 5};
  FillElements(system, keys);
  SortTimedSystemElements(system, system.elements);
  EXPECT_THAT(Keys(system.elements),
              ElementsAre(0, 5, 5, 5, 0xFFu, 0x00010000u, 0x01000000u, 0x80000001u));
  // The three elements of key 5 came from places 1, 3 and 7, in that order.
  EXPECT_EQ(system.elements.data[1].position.x, 1.0f);
  EXPECT_EQ(system.elements.data[2].position.x, 3.0f);
  EXPECT_EQ(system.elements.data[3].position.x, 7.0f);
  EXPECT_EQ(system.elements.count, 8);
  EXPECT_EQ(system.sortScratch.count, 8);
}

// A pass whose byte is the same everywhere is skipped: with one differing byte there is one
// pass and one exchange, so the elements end up in the former scratch storage; with none the
// elements keep their storage.
TEST(SortTimedSystemElementsTest, PassesOverEqualBytesCostNothing) {
  const struct {
    const char* what;
    std::vector<uint32_t> keys;
    bool storageExchanged;
  } cases[] = {
      {"all equal", {0x12345678u, 0x12345678u, 0x12345678u}, false},
      {"lowest byte differs", {0x12345603u, 0x12345601u, 0x12345602u}, true},
      {"two bytes differ", {0x12340103u, 0x12340201u, 0x12340102u}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TimedSystem system(16, TimedSystem::NoDeviceResources{});
    FillElements(system, c.keys);
    const TimedSprite* before = system.elements.data;
    SortTimedSystemElements(system, system.elements);
    std::vector<uint32_t> sorted = c.keys;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(Keys(system.elements), sorted);
    EXPECT_EQ(system.elements.data != before, c.storageExchanged);
  }
}

TEST(SortTimedSystemElementsTest, NoElementsTouchNothing) {
  TimedSystem system(16, TimedSystem::NoDeviceResources{});
  system.sortCounters[2][7] = 99;
  SortTimedSystemElements(system, system.elements);
  EXPECT_EQ(system.sortCounters[2][7], 99u);
  EXPECT_EQ(system.sortScratch.data, nullptr);
  EXPECT_EQ(system.sortScratch.capacity, 0);
}

TEST(MatrixArrayTest, ReserveGrowsCarriesAndNeverShrinks) {
  MatrixArray array;
  ASSERT_TRUE(array.Reserve(2, 0));
  array.data[1].m[0][0] = 5.0f;
  Matrix* first = array.data;
  EXPECT_TRUE(array.Reserve(1, 2));  // smaller: kept
  EXPECT_EQ(array.data, first);
  EXPECT_EQ(array.capacity, 2);
  ASSERT_TRUE(array.Reserve(4, 2));  // larger: the first two carried over
  EXPECT_EQ(array.capacity, 4);
  EXPECT_EQ(array.data[1].m[0][0], 5.0f);
  EXPECT_FALSE(array.Reserve(0x4000000, 0));  // more than the heap can hold
  EXPECT_EQ(array.capacity, 4);
  EXPECT_TRUE(array.Reserve(0, 0));
  EXPECT_EQ(array.data, nullptr);
  EXPECT_EQ(array.capacity, 0);

  MatrixArray other;
  other.Reserve(3, 0);
  other.count = 3;
  Matrix* otherData = other.data;
  SwapArrays(array, other);
  EXPECT_EQ(array.data, otherData);
  EXPECT_EQ(array.count, 3);
  EXPECT_EQ(other.data, nullptr);
  SwapArrays(array, array);
  EXPECT_EQ(array.data, otherData);
}

}  // namespace
}  // namespace game
