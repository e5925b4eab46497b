/*
 * Runs the same scripted frames through the threaded pipeline and through a plain single-threaded
 * loop, and requires the published vertex bytes to match. In the threaded run the test plays the
 * main thread and the renderer: it queues commands, signals them, waits for the output, copies it,
 * signals that rendering is done and waits for the end of the frame. That order matters, because
 * the coordinator holds the simulation step until the render signal arrives. Random directions and
 * trails make the result depend on the order in which the shared generator is drawn from.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "fireworks_fixture.h"
#include "game/fireworks/rotation.h"
#include "runtime/kernel/system_api.h"

namespace game {
namespace {

using testing::FireworksTest;

namespace kernel = loom::kernel;

// Bounds the waits that are expected to succeed, so a stalled handshake shows up as a failed
// expectation.
constexpr uint32_t kTimeoutMs = 20000;

// A burst with random directions and a trail, so the generator's order shows in the output.
Emitter* MakeRandomFirework(int frame) {
  auto* root = new Emitter;
  // Frame 0 gives 150 particles and frame 9 gives 150 + 2 x 40 = 230. Even the smallest burst
  // exceeds one block of 128, so there is more than one block to share between jobs.
  root->emitAmount = 150.0f + static_cast<float>(frame % 7) * 40.0f;
  root->minLife = 0.5f;
  root->maxLife = 1.5f;
  root->startSize = 0.5f;
  root->endSize = 0.1f;
  // Spawning frames are multiples of 9 and alternate between even and odd, so spinning and unspun
  // fireworks are both drawn.
  root->spinRate = frame % 2 == 0 ? 2.0f : 0.0f;
  root->colourRamp.AddKey(0.5f, {1, 0.8f, 0.2f, 1});
  root->colourRamp.AddKey(0.5f, {1, 0, 0, 0});
  const float scale[4] = {1, 1, 1, 0};
  root->shape = new BurstShape(scale, 12.0f, 0.3f);
  auto* trail = new Emitter;
  trail->emitAmount = 20.0f;
  trail->minLife = trail->maxLife = 0.3f;
  trail->colourRamp.AddKey(1.0f, {1, 1, 1, 1});
  trail->shape = new ScatterShape(0.1f, 0.5f);
  root->SetChildren(trail, nullptr);
  return root;
}

class FireworksThreadsTest : public FireworksTest {
 protected:
  void SetUp() override {
    FireworksTest::SetUp();
    ring_ = std::make_unique<RingBuffer>();
    for (auto& event : events_) event = kernel::CreateEvent(false, false);
  }

  // Joins whatever a test leaves running before the ring and the system go away; destroying a
  // joinable std::thread would end the program. After an earlier stop the thread list is empty and
  // this does nothing.
  void TearDown() override { StopThreads(); }

  // Starts the coordinator and the first `jobs` of the four workers. The caller must answer the
  // start events of the others, as RunThreaded does. The stop flag is cleared first because an
  // earlier run leaves it set.
  void StartThreads(int jobs) {
    stop_ = false;
    threads_.emplace_back([this] { RunFireworksCoordinator(*system_, *ring_, events_, stop_); });
    for (int job = 0; job < 4; ++job) {
      if (job < jobs) {
        threads_.emplace_back([this, job] { RunParticleJob(*system_, job, events_, stop_); });
      }
    }
  }

  void StopThreads() {
    if (threads_.empty()) return;
    // The flag is set before the events, so that a thread woken by its event finds it and can
    // leave its loop.
    stop_ = true;
    kernel::SetEvent(events_[kCommandsQueuedEvent].get());
    for (int event : kJobStartEvents) kernel::SetEvent(events_[event].get());
    for (auto& thread : threads_) thread.join();
    threads_.clear();
  }

  // The main thread's part of a frame: the frame command and this frame's spawns.
  void QueueFrame(int frame) {
    FrameView view;
    MatrixFromPitchYawRoll(&view.view, 0.1f * static_cast<float>(frame), 0.3f, 0.0f);
    view.time = static_cast<float>(frame) / 60.0f;
    ASSERT_EQ(RingBufferPush(*ring_, kEffectCmdFrame, &view, sizeof(view)), 1u);
    if (frame % 9 == 0) {
      SpawnCommand spawn;
      spawn.position[1] = static_cast<float>(frame);
      spawn.emitter = MakeRandomFirework(frame);
      ASSERT_EQ(RingBufferPush(*ring_, kEffectCmdSpawn, &spawn, sizeof(spawn)), 1u);
    }
  }

  // Returns a copy, since the system reuses its vertex buffers for later frames.
  std::vector<uint8_t> PublishedBytes() {
    const auto* bytes = reinterpret_cast<const uint8_t*>(system_->GetVertexData());
    return {bytes, bytes + size_t{system_->GetVertexCount()} * sizeof(ParticleVertex)};
  }

  std::vector<std::vector<uint8_t>> RunThreaded(int frames, int jobs) {
    StartThreads(jobs);
    std::vector<std::vector<uint8_t>> out;
    for (int frame = 0; frame < frames; ++frame) {
      QueueFrame(frame);
      kernel::SetEvent(events_[kCommandsQueuedEvent].get());
      // Jobs that do not run are answered here, in their place.
      for (int job = jobs; job < 4; ++job) {
        EXPECT_EQ(kernel::WaitForSingleObject(events_[kJobStartEvents[job]].get(), kTimeoutMs),
                  kernel::kWaitObject0);
        ParticleWorkerStep(*system_, kParticleJobs[job].first, kParticleJobs[job].stride);
        kernel::SetEvent(events_[kJobDoneEvents[job]].get());
      }
      EXPECT_EQ(kernel::WaitForSingleObject(events_[kOutputReadyEvent].get(), kTimeoutMs),
                kernel::kWaitObject0);
      // Copied between the output signal and the render signal, while the step is still held back.
      out.push_back(PublishedBytes());
      kernel::SetEvent(events_[kRenderDoneEvent].get());
      // Waiting here keeps the next frame's commands out of this frame's step.
      EXPECT_EQ(kernel::WaitForSingleObject(events_[kFrameDoneEvent].get(), kTimeoutMs),
                kernel::kWaitObject0);
    }
    StopThreads();
    return out;
  }

  // The reference order of one frame: apply commands, write vertices, publish, then step. Start 0
  // with stride 1 lets one call do the work that the four jobs divide between them. Since the step
  // comes last, a firework queued in frame 0 can first show in frame 1.
  std::vector<std::vector<uint8_t>> RunSingleThreaded(int frames) {
    std::vector<std::vector<uint8_t>> out;
    for (int frame = 0; frame < frames; ++frame) {
      QueueFrame(frame);
      while (DispatchEffectCommand(*ring_, *system_) != 0) {
      }
      ParticleWorkerStep(*system_, 0, 1);
      system_->PublishOutput();
      out.push_back(PublishedBytes());
      while (DispatchEffectCommand(*ring_, *system_) != 0) {
      }
      system_->Step();
    }
    return out;
  }

  std::unique_ptr<RingBuffer> ring_;
  FrameSyncEventTable events_;
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

TEST_F(FireworksThreadsTest, ThreadedFramesAreByteIdenticalToTheSingleThreadedReference) {
  constexpr int kFrames = 300;
  const auto reference = RunSingleThreaded(kFrames);
  // Without this check, 300 empty frames would match and prove nothing.
  size_t peak = 0;
  for (const auto& frame : reference) peak = std::max(peak, frame.size());
  EXPECT_GT(peak, 0u);

  for (int jobs : {4, 1}) {
    // Each run needs a new system, an empty ring and the same seed; the generator is global and
    // would otherwise carry on from the previous run.
    system_ = std::make_unique<ParticleSystem>();
    system_->Init();
    ParticleRandomSeed() = 12345;
    ring_ = std::make_unique<RingBuffer>();
    const auto threaded = RunThreaded(kFrames, jobs);
    ASSERT_EQ(threaded.size(), reference.size());
    for (int frame = 0; frame < kFrames; ++frame) {
      ASSERT_EQ(threaded[frame], reference[frame]) << "jobs " << jobs << " frame " << frame;
    }
  }
}

TEST_F(FireworksThreadsTest, AFrameWhoseOutputIsNotTakenHoldsTheNextStep) {
  StartThreads(4);
  QueueFrame(0);
  kernel::SetEvent(events_[kCommandsQueuedEvent].get());
  ASSERT_EQ(kernel::WaitForSingleObject(events_[kOutputReadyEvent].get(), kTimeoutMs),
            kernel::kWaitObject0);
  // The renderer skipped event 1: the step must not be done, and the wait ends by its time-out.
  EXPECT_EQ(kernel::WaitForSingleObject(events_[kFrameDoneEvent].get(), 50), kernel::kWaitTimeout);
  kernel::SetEvent(events_[kRenderDoneEvent].get());
  // The late signal releases the same frame: it was delayed, not dropped.
  EXPECT_EQ(kernel::WaitForSingleObject(events_[kFrameDoneEvent].get(), kTimeoutMs),
            kernel::kWaitObject0);
}

}  // namespace
}  // namespace game
