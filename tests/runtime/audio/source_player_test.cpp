#include "runtime/audio/source_player.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <vector>

#include "runtime/audio/buffer_reader.h"
#include "tests/support/audio_fixtures.h"

namespace loom::audio {
namespace {

constexpr double kOutputRate = 48000.0;

struct Outcome {
  uint64_t played = 0;
  uint64_t passes = 0;
  bool ended = false;
};

// Plays `buffers` (each `frames` long, `channels` wide) at `rate` to their end, a pass of 256
// output frames at a time, stopping at `pass_limit` passes.
Outcome PlayToTheEnd(uint32_t rate, uint32_t channels, const std::vector<uint32_t>& buffers,
                     uint64_t pass_limit) {
  const double step = rate / kOutputRate;
  uint32_t total = 0;
  for (uint32_t frames : buffers) total += frames;
  const std::vector<uint8_t> pcm = testing::MakeCountingPcm(total, channels);
  SourcePlayer player(channels);
  size_t offset = 0;
  for (uint32_t frames : buffers) {
    const size_t bytes = size_t{frames} * channels * 2;
    player.Queue(
        std::make_unique<MemoryBufferReader>(std::span<const uint8_t>(pcm.data() + offset, bytes),
                                             channels, LoopRegion{}, MemorySamples::kBigEndian16));
    offset += bytes;
  }
  std::vector<float> planes(size_t{kXAudioFrameSamples} * channels);
  Outcome outcome;
  while (player.HasData() && outcome.passes < pass_limit) {
    player.Render(step, planes.data(), kXAudioFrameSamples);
    ++outcome.passes;
  }
  outcome.played = player.played();
  outcome.ended = !player.HasData();
  return outcome;
}

// The same on a thread of its own, given `seconds` of wall time: a render that never returns
// fails the case and ends the process, since its thread cannot be stopped.
Outcome PlayToTheEndWithin(uint32_t rate, uint32_t channels, std::vector<uint32_t> buffers,
                           uint64_t pass_limit, int seconds) {
  auto played = std::async(std::launch::async,
                           [=] { return PlayToTheEnd(rate, channels, buffers, pass_limit); });
  if (played.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready) {
    std::fprintf(stderr, "A render at %u Hz, %u channels, did not return within %d s\n", rate,
                 channels, seconds);
    std::fflush(stderr);
    std::_Exit(1);
  }
  return played.get();
}

TEST(SourcePlayerTest, EveryRateAndEndingPlaysToItsEndInBoundedPasses) {
  // A voice at any rate the graph takes plays its whole data and stops: every pass moves on,
  // whatever fraction of a frame the play head stands at when the data ends. The long runs
  // carry the head's fraction far from any whole frame; the short buffers end at every phase of
  // the step.
  const std::array<uint32_t, 6> rates = {8000, 11025, 22050, 44100, 48000, 96000};
  for (uint32_t rate : rates) {
    for (uint32_t channels : {1u, 2u}) {
      std::vector<std::vector<uint32_t>> layouts;
      // Three buffers; at 44.1 kHz, the rate of most music, a pack song's 21 s.
      const uint32_t third = rate == 44100 ? rate * 7 : rate;
      layouts.push_back({third, third, third});
      for (uint32_t tail = 1; tail <= 24; ++tail) layouts.push_back({4096 + tail, tail});
      for (const std::vector<uint32_t>& layout : layouts) {
        uint64_t total = 0;
        for (uint32_t frames : layout) total += frames;
        SCOPED_TRACE(::testing::Message() << rate << " Hz, " << channels << " channels, "
                                          << layout.size() << " buffers, " << total << " frames");
        const uint64_t passes_needed =
            static_cast<uint64_t>(total * kOutputRate / rate / kXAudioFrameSamples) + 2;
        const Outcome outcome = PlayToTheEndWithin(rate, channels, layout, passes_needed + 1, 20);
        EXPECT_TRUE(outcome.ended) << "after " << outcome.passes << " passes";
        EXPECT_EQ(outcome.played, total);
        EXPECT_LE(outcome.passes, passes_needed);
      }
    }
  }
}

}  // namespace
}  // namespace loom::audio
