#include "runtime/audio/audio_system.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

#include "runtime/audio/pass_pacer.h"
#include "runtime/audio/pass_stream.h"
#include "runtime/audio/sdl/sdl_audio_system.h"
#include "runtime/kernel/performance_counter.h"
#include "runtime/kernel/system_api.h"
#include "runtime/logging/logging.h"
#include "tests/support/log_capture.h"

namespace loom::audio {
namespace {

// An output that is never opened: passes are rendered only when asked.
class OfflineAudioSystem final : public AudioSystem {
 public:
  OfflineAudioSystem() : AudioSystem(nullptr) {}
  Status output_status() const override { return status::kSuccess; }
};

// A source whose samples count up from 0 across passes, so a lost or repeated sample shows.
void RenderCountingPasses(AudioSystem& system) {
  auto next = std::make_shared<float>(0.0f);
  system.SetRenderCallback([next](PassBuffer out) {
    for (float& sample : out) {
      sample = (*next)++;
    }
  });
}

TEST(AudioSystemTest, PassesAreSilentUntilAnEngineRendersThem) {
  OfflineAudioSystem system;
  std::vector<float> pass(kSamplesPerPass, 0.5f);
  system.RenderPass(PassBuffer(pass.data(), kSamplesPerPass));
  EXPECT_EQ(std::count(pass.begin(), pass.end(), 0.0f), static_cast<long>(kSamplesPerPass));

  // An engine that writes only part of the pass leaves silence, not the last pass, in the rest.
  system.SetRenderCallback([](PassBuffer out) { out[0] = 1.0f; });
  std::fill(pass.begin(), pass.end(), 0.5f);
  system.RenderPass(PassBuffer(pass.data(), kSamplesPerPass));
  EXPECT_EQ(pass[0], 1.0f);
  EXPECT_EQ(pass[1], 0.0f);

  system.SetRenderCallback(nullptr);
  system.RenderPass(PassBuffer(pass.data(), kSamplesPerPass));
  EXPECT_EQ(pass[0], 0.0f);
  EXPECT_EQ(system.passes_rendered(), 3u);
}

TEST(PassStreamTest, DeviceRequestsOfAnySizeGetEverySampleOnceInWholePasses) {
  // Request sizes in samples: single samples, a pass and a bit, several passes, a pass exactly.
  const std::vector<size_t> requests = {1, 511, 1, 600, 2048 + 7, 512, 3, 0, 1};
  OfflineAudioSystem system;
  RenderCountingPasses(system);
  PassStream stream;
  std::vector<float> heard;
  for (size_t size : requests) {
    std::vector<float> chunk(size, -1.0f);
    stream.Read(system, chunk);
    heard.insert(heard.end(), chunk.begin(), chunk.end());
  }
  std::vector<float> expected(heard.size());
  std::iota(expected.begin(), expected.end(), 0.0f);
  EXPECT_EQ(heard, expected);
  const size_t total = std::accumulate(requests.begin(), requests.end(), size_t{0});
  EXPECT_EQ(system.passes_rendered(), (total + kSamplesPerPass - 1) / kSamplesPerPass);
}

TEST(SDLAudioSystemTest, OpensTheOutputAndFeedsItFromTheRenderPass) {
  const std::unique_ptr<sdl::SDLAudioSystem> system = sdl::SDLAudioSystem::Create(nullptr);
  ASSERT_EQ(system->output_status(), status::kSuccess) << "SDL_AUDIODRIVER=dummy is expected";
  const SDL_AudioSpec& output = system->output_spec();
  EXPECT_EQ(output.freq, 48000);
  EXPECT_EQ(output.channels, 2);
  EXPECT_EQ(output.format, AUDIO_F32SYS);
  EXPECT_EQ(output.samples, 256);

  // The device's own thread asks for passes; the first one it asks for after the engine is set
  // comes from the engine.
  std::promise<void> rendered;
  auto once = std::make_shared<std::once_flag>();
  system->SetRenderCallback([&rendered, once](PassBuffer out) {
    out[0] = 0.25f;
    std::call_once(*once, [&rendered] { rendered.set_value(); });
  });
  rendered.get_future().wait();
  system->SetRenderCallback(nullptr);  // the engine may go away while the device plays on
  EXPECT_GE(system->passes_rendered(), 1u);
}

TEST(SDLAudioSystemTest, AnOutputThatCannotOpenIsReportedAndTheGameGoesOnSilent) {
  ASSERT_EQ(setenv("SDL_AUDIODRIVER", "no_such_audio_driver", 1), 0);
  auto capture = std::make_shared<fwk::test::CaptureSink>();
  logging::AddSink(capture);
  const std::unique_ptr<sdl::SDLAudioSystem> system = sdl::SDLAudioSystem::Create(nullptr);
  logging::RemoveSink(capture);

  EXPECT_TRUE(Failed(system->output_status()));
  EXPECT_EQ(system->output_spec().freq, 0);
  bool reported = false;
  bool pacing_named = false;
  for (const fwk::test::CapturedLine& line : capture->Lines()) {
    reported |= line.category == "audio" && line.level == spdlog::level::err &&
                line.text.find("running without sound") != std::string::npos;
    pacing_named |= line.category == "audio" && line.text.starts_with("Audio output: none");
  }
  EXPECT_TRUE(reported);
  EXPECT_TRUE(pacing_named);

  std::vector<float> pass(kSamplesPerPass, 1.0f);
  system->RenderPass(PassBuffer(pass.data(), kSamplesPerPass));
  EXPECT_EQ(pass[0], 0.0f);

  // The engine's clock is its passes: with no device to ask for them they still come, or the
  // music, the count-in and the chart would stand still.
  std::mutex mutex;
  std::condition_variable rendered;
  int passes = 0;
  system->SetRenderCallback([&](PassBuffer) {
    std::lock_guard lock(mutex);
    ++passes;
    rendered.notify_all();
  });
  {
    std::unique_lock lock(mutex);
    EXPECT_TRUE(rendered.wait_for(lock, std::chrono::seconds(60), [&] { return passes >= 8; }))
        << "no passes without an output";
  }
  system->SetRenderCallback(nullptr);  // the engine may go away while the passes go on
}

// The fixed frame step: the counter and the tick count stand still between steps and move on by
// exactly a step at each; the output opens no device, and each step ends once its passes are
// rendered, with none rendered between steps however long the wait. Every step renders the same
// whole number of passes (19 at 10 steps a second), whatever its number, so a sound started at
// any step has played the same samples a given number of steps later.
TEST(SDLAudioSystemTest, OnTheFixedFrameStepEachStepRendersItsPassesBeforeItEnds) {
  constexpr uint32_t kRate = 10;
  struct WallClockAfter {
    ~WallClockAfter() { kernel::UseFixedFrameStep(0); }
  } wallClockAfter;
  kernel::UseFixedFrameStep(kRate);
  const uint64_t frequency = kernel::QueryPerformanceFrequency();
  const uint64_t count = kernel::QueryPerformanceCounter();
  const uint32_t ticks = kernel::GetTickCount();
  auto capture = std::make_shared<fwk::test::CaptureSink>();
  logging::AddSink(capture);
  std::unique_ptr<sdl::SDLAudioSystem> system = sdl::SDLAudioSystem::Create(nullptr);
  logging::RemoveSink(capture);
  EXPECT_EQ(system->output_spec().freq, 0) << "no device";
  bool named = false;
  for (const fwk::test::CapturedLine& line : capture->Lines()) {
    named |= line.text.find("Audio output: none on the fixed frame step") != std::string::npos;
  }
  EXPECT_TRUE(named);

  std::atomic<uint64_t> passes{0};
  system->SetRenderCallback([&](PassBuffer) { passes.fetch_add(1); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(passes.load(), 0u) << "no step, no pass";
  EXPECT_EQ(kernel::QueryPerformanceCounter(), count);
  constexpr uint64_t kPassesPerStep = 19;
  ASSERT_EQ(PassPacer::PassesPerStep(kRate), kPassesPerStep);
  for (uint64_t step = 1; step <= 2 * kRate; ++step) {
    const uint64_t before = passes.load();
    kernel::AdvanceFrameStep();
    ASSERT_EQ(passes.load() - before, kPassesPerStep) << "step " << step;
    EXPECT_EQ(kernel::QueryPerformanceCounter(), count + step * frequency / kRate);
  }
  EXPECT_EQ(kernel::GetTickCount() - ticks, 2000u);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(passes.load(), 2 * kRate * kPassesPerStep) << "none between steps";

  system->SetRenderCallback(nullptr);
  system.reset();
  kernel::AdvanceFrameStep();  // nothing follows the steps once the output is gone
}

// A step's passes are the whole number nearest to its time of output (256 frames a pass at
// 48000 Hz), and never none: a step rate above a pass a step still moves the music.
TEST(PassPacerTest, AStepOwesTheWholePassesNearestToItsTime) {
  struct Case {
    uint32_t stepsPerSecond;
    uint64_t passes;
  };
  const Case cases[] = {{1, 188}, {10, 19}, {30, 6}, {60, 3}, {187, 1}, {400, 1}, {100000, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(PassPacer::PassesPerStep(c.stepsPerSecond), c.passes) << c.stepsPerSecond;
  }
}

}  // namespace
}  // namespace loom::audio
