// The game's main function up to its frame loop, and one turn of that loop.
#include "game/flow/game_main.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>

#include "game/foundation/disc_error.h"
#include "runtime/cpu/ppc_context.h"
#include "runtime/kernel/kernel_state.h"
#include "tests/game/flow/flow_fixture.h"
#include "tests/game/foundation/disc_error_expect.h"

namespace game {
namespace {

using ::testing::ElementsAre;

loom::kernel::object_ref<loom::kernel::XEvent> g_jobGate;
std::atomic<int> g_jobRuns{0};

// The start-up job of these tests: it finishes once the test opens the gate.
void GatedStartupJob(loom::cpu::PPCContext& ctx, uint8_t*) {
  ++g_jobRuns;
  loom::kernel::WaitForSingleObject(g_jobGate.get(), loom::kernel::kInfinite);
  ctx.r3 = 1;
}

class GameMainTest : public testing::FlowTest {
 protected:
  void SetUp() override {
    FlowTest::SetUp();
    const loom::cpu::PPCFuncMapping table[] = {{kRunInitJobAddress, &GatedStartupJob},
                                               {0, nullptr}};
    ASSERT_EQ(kernel_.function_table().Register(table), loom::status::kSuccess);
    kernel_.MakeCurrent();
    g_jobGate = loom::kernel::CreateEvent(true, false);
    g_jobRuns = 0;
  }
  void TearDown() override {
    loom::kernel::SetEvent(g_jobGate.get());
    if (Game().initJob.thread() != nullptr) {
      loom::kernel::WaitForSingleObject(Game().initJob.thread(), loom::kernel::kInfinite);
    }
    Game().initJob.Poll();
    SetFrameLoopObserver({});
    FlowTest::TearDown();
  }
  loom::kernel::KernelState kernel_;
};

// Loading frames run while the job runs; then the one-time renders, the job record back to
// idle, and only then the first message.
TEST_F(GameMainTest, LoadingFramesLastUntilTheJobEndsThenTheFirstMessageIsPosted) {
  int loadingFrames = 0;
  neighbours_.onUIFrame = [&loadingFrames] {
    if (++loadingFrames == 3) loom::kernel::SetEvent(g_jobGate.get());
  };
  BackgroundJob::State stateAtTheMessage = BackgroundJob::kRunning;
  StartGame();
  stateAtTheMessage = Game().initJob.state();

  const auto calls = neighbours_.calls();
  ASSERT_GE(calls.size(), 2u + 2 * 3 + 3);
  EXPECT_EQ(calls[0], "InitDisplay");
  EXPECT_EQ(calls[1], "InitUI");
  size_t i = 2;
  int frames = 0;
  while (i + 1 < calls.size() && calls[i] == "UIFrame") {
    EXPECT_EQ(calls[i + 1], "FlushUIDrawList");
    i += 2;
    ++frames;
  }
  EXPECT_GE(frames, 3);
  EXPECT_THAT(std::vector<std::string>(calls.begin() + static_cast<long>(i), calls.end()),
              ElementsAre("RenderShadowMap", "RenderLightsMap",
                          "PostScreenMessage " + md::Data().kFirstScreenMessage + " 0 0"));
  EXPECT_EQ(g_jobRuns.load(), 1);
  EXPECT_EQ(stateAtTheMessage, BackgroundJob::kIdle);
  EXPECT_EQ(MainThreadId(), loom::kernel::GetCurrentThreadId());
}

TEST_F(GameMainTest, AStartupJobThatCannotStartIsADamagedDisc) {
  const auto& md = md::Data();
  // A job the record has not been polled back from: the start is refused.
  ASSERT_TRUE(Game().initJob.Start(kRunInitJobAddress, 0));
  EXPECT_DISC_ERROR(StartGame(), testing::RegexEscape(md.kStartupJobError));
}

TEST_F(GameMainTest, ALoopTurnTicksRendersAndCountsItsFrames) {
  CreateFrameSyncEvents();
  std::vector<uint64_t> seen;
  SetFrameLoopObserver([&seen](uint64_t frames) { seen.push_back(frames); });
  neighbours_.onRenderFrame = [] {
    loom::kernel::SetEvent(FrameSyncEvents()[kFrameDoneEvent].get());
  };
  RunFrameLoopTurn();
  RunFrameLoopTurn();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1], seen[0] + 1);
  EXPECT_EQ(neighbours_.Count("RenderFrame"), 2u);
  EXPECT_EQ(neighbours_.calls().back(), "RenderFrame");
}

}  // namespace
}  // namespace game
