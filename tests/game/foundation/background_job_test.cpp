/*
 * Checks a job record that runs one function, chosen by a 32-bit address, on a kernel thread of
 * its own. The fixture registers two host functions under fixed addresses, and the tests take a
 * BackgroundJob through Start, a wait on its thread, and Poll, which brings a finished job back to
 * idle. Job functions and tests share two globals that SetUp renews: an event that holds one job
 * open and a counter of runs.
 */
#include "game/foundation/background_job.h"

#include <gtest/gtest.h>

#include <atomic>

#include "runtime/cpu/ppc_context.h"
#include "runtime/kernel/kernel_state.h"
#include "runtime/kernel/system_api.h"
#include "runtime/kernel/xevent.h"

namespace game {
namespace {

constexpr uint32_t kAddOneJob = 0x82100000u;
constexpr uint32_t kGatedJob = 0x82100010u;
constexpr uint32_t kUnlistedJob = 0x82100020u;

// Opened by the test to let the gated job finish.
loom::kernel::object_ref<loom::kernel::XEvent> g_jobGate;
// Atomic because job threads add to it while the test thread reads it.
std::atomic<uint32_t> g_jobRuns{0};

// r3 carries the argument in and the result out, so a job started with 41 ends with 42.
void AddOneJob(loom::cpu::PPCContext& ctx, uint8_t*) {
  ++g_jobRuns;
  ctx.r3 = ctx.r3 + 1;
}

void GatedJob(loom::cpu::PPCContext& ctx, uint8_t*) {
  loom::kernel::WaitForSingleObject(g_jobGate.get(), loom::kernel::kInfinite);
  ctx.r3 = 0xC0FFEEu;
}

class BackgroundJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // kUnlistedJob has no entry here, and the last test depends on that.
    const loom::cpu::PPCFuncMapping table[] = {
        {kAddOneJob, &AddOneJob}, {kGatedJob, &GatedJob}, {0, nullptr}};
    ASSERT_EQ(kernel_.function_table().Register(table), loom::status::kSuccess);
    kernel_.MakeCurrent();
    g_jobGate = loom::kernel::CreateEvent(true, false);
    g_jobRuns = 0;
  }
  void TearDown() override {
    loom::kernel::SetEvent(g_jobGate.get());  // never leave a job waiting
  }

  // Waits until the job's thread has ended (the thread is a waitable object).
  static void WaitForThread(const BackgroundJob& job) {
    // A failed ASSERT returns from this helper only; the calling test carries on after it.
    ASSERT_NE(job.thread(), nullptr);
    ASSERT_EQ(loom::kernel::WaitForSingleObject(job.thread(), loom::kernel::kInfinite),
              loom::kernel::kWaitObject0);
  }

  loom::kernel::KernelState kernel_;
};

TEST_F(BackgroundJobTest, PollOnIdleRecordReturnsTrue) {
  BackgroundJob job;
  EXPECT_TRUE(job.Poll());
  EXPECT_EQ(job.state(), BackgroundJob::kIdle);
  EXPECT_EQ(job.thread(), nullptr);
}

TEST_F(BackgroundJobTest, JobRunsToFinishedAndPollsBackToIdle) {
  BackgroundJob job;
  ASSERT_TRUE(job.Start(kAddOneJob, 41));
  EXPECT_EQ(job.function(), kAddOneJob);
  EXPECT_EQ(job.argument(), 41u);
  WaitForThread(job);
  EXPECT_EQ(job.state(), BackgroundJob::kFinished);
  uint32_t exitCode = 0;
  ASSERT_TRUE(loom::kernel::GetExitCodeThread(job.thread(), &exitCode));
  EXPECT_EQ(exitCode, 42u);  // the job function's result is the thread's exit code
  EXPECT_EQ(job.thread()->processor(), 0);

  // The exit code and processor have to be read before this call, because Poll drops the thread
  // and clears the function and argument.
  EXPECT_TRUE(job.Poll());
  EXPECT_EQ(job.state(), BackgroundJob::kIdle);
  EXPECT_EQ(job.thread(), nullptr);
  EXPECT_EQ(job.function(), 0u);
  EXPECT_EQ(job.argument(), 0u);
  EXPECT_EQ(g_jobRuns, 1u);
}

// Start is accepted only from idle. The gate keeps the first job running for as long as the test
// needs, so the refusal while running does not depend on timing.
TEST_F(BackgroundJobTest, SecondStartIsRefusedUntilPolled) {
  BackgroundJob job;
  ASSERT_TRUE(job.Start(kGatedJob, 0));
  EXPECT_FALSE(job.Start(kAddOneJob, 1));  // running
  EXPECT_FALSE(job.Poll());                // running: not idle yet
  EXPECT_EQ(job.state(), BackgroundJob::kRunning);
  EXPECT_EQ(job.function(), kGatedJob);

  loom::kernel::SetEvent(g_jobGate.get());
  WaitForThread(job);
  EXPECT_FALSE(job.Start(kAddOneJob, 1));  // finished but not polled
  // GatedJob does not count its runs, so a count here could only come from a refused AddOneJob
  // that ran anyway.
  EXPECT_EQ(g_jobRuns, 0u);

  ASSERT_TRUE(job.Poll());
  ASSERT_TRUE(job.Start(kAddOneJob, 1));
  WaitForThread(job);
  EXPECT_TRUE(job.Poll());
  EXPECT_EQ(g_jobRuns, 1u);
}

TEST_F(BackgroundJobTest, FailedStartRollsBackToIdle) {
  BackgroundJob job;
  job.hardwareThread = 6;  // the console has hardware threads 0 to 5
  EXPECT_FALSE(job.Start(kAddOneJob, 1));
  EXPECT_EQ(job.state(), BackgroundJob::kIdle);
  EXPECT_EQ(job.thread(), nullptr);
  EXPECT_EQ(job.function(), 0u);
  EXPECT_EQ(g_jobRuns, 0u);  // the suspended thread never ran

  // One failure does not refuse every later job.
  job.hardwareThread = 2;
  ASSERT_TRUE(job.Start(kAddOneJob, 1));
  WaitForThread(job);
  EXPECT_TRUE(job.Poll());
  EXPECT_EQ(g_jobRuns, 1u);
}

TEST_F(BackgroundJobTest, UnlistedFunctionFinishesWithZero) {
  BackgroundJob job;
  ASSERT_TRUE(job.Start(kUnlistedJob, 5));
  WaitForThread(job);
  // Starts at 1 so that the 0 expected below must have been written by the call.
  uint32_t exitCode = 1;
  loom::kernel::GetExitCodeThread(job.thread(), &exitCode);
  EXPECT_EQ(exitCode, 0u);
  EXPECT_EQ(job.state(), BackgroundJob::kFinished);
  EXPECT_TRUE(job.Poll());
}

}  // namespace
}  // namespace game
