// The Visualiser's music player: decoding against the music's own length, and the game's frame
// copy against a plain copy of the same bytes.
//
// BM_DecodeToRing/<form> decodes a 4-minute 44.1 kHz stereo file (WAV, FLAC, Ogg Vorbis, written
// by libsndfile when the benchmark starts), resamples it to 48 kHz and copies it into a ring of
// the player's size, as the player thread does, on one core. Its counter ratio is the time taken
// over the audio's own length; goal: at most 0.01 (100 times real time or faster).
//
// BM_FillSixteenBlocks copies 16 played blocks out of the ring under the music mutex, as
// FillVisualiserSamples does each frame. Its counter ratio is that time over a memcpy of the same
// 32 KiB measured in the same run; goal: at most 2.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "bench/baseline_timing.h"
#include "project/src/music_decoder.h"
#include "project/src/visualiser_music.h"
#include "tests/support/music_files.h"

namespace {

using fwk::test::MusicForm;

constexpr uint32_t kRate = 44100;
constexpr uint32_t kSeconds = 240;

const std::filesystem::path& MusicFolder() {
  static const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("fwk_bench_music_" + std::to_string(getpid()));
  return folder;
}

std::filesystem::path MusicFile(MusicForm form) {
  const std::filesystem::path& folder = MusicFolder();
  std::filesystem::create_directories(folder);
  const std::filesystem::path path =
      folder / (std::string("four_minutes") + fwk::test::MusicExtension(form));
  if (!std::filesystem::exists(path)) {
    // Two tones and a little noise, so the lossy and lossless coders both have work to do.
    uint32_t noise = 12345;
    fwk::test::WriteMusicFile(
        path, form, kRate, 2, kRate * kSeconds, [&noise](uint32_t f, uint32_t c) {
          noise = noise * 1664525u + 1013904223u;
          const double t = static_cast<double>(f) / kRate;
          const double tone =
              std::sin(2 * M_PI * (c == 0 ? 440 : 554) * t) + 0.5 * std::sin(2 * M_PI * 97 * t);
          return static_cast<int16_t>(9000 * tone + static_cast<int>(noise >> 24) - 128);
        });
  }
  return path;
}

// The player thread's work for one whole file; the frames that reached the ring.
uint64_t DecodeToRing(const std::filesystem::path& path, std::vector<float>& ring) {
  std::string why;
  std::unique_ptr<fwk::music::TrackDecoder> decoder =
      fwk::music::TrackDecoder::OpenFile(path, &why);
  if (!decoder) return 0;
  fwk::music::ResamplerState state;
  std::vector<float> samples;
  std::vector<float> pending;
  uint64_t written = 0;
  while (decoder->Next(samples)) {
    ResampleLinear(samples.data(), static_cast<uint32_t>(samples.size() / decoder->channels()),
                   decoder->channels(), decoder->sample_rate(), state, pending);
    const size_t frames = pending.size() / 2;
    for (size_t copied = 0; copied < frames;) {
      const size_t at = (written + copied) % fwk::music::kRingFrames;
      const size_t run = std::min(frames - copied, fwk::music::kRingFrames - at);
      std::memcpy(ring.data() + at * 2, pending.data() + copied * 2, run * 2 * sizeof(float));
      copied += run;
    }
    written += frames;
    pending.clear();
  }
  return written;
}

void BM_DecodeToRing(benchmark::State& state, MusicForm form) {
  const std::filesystem::path path = MusicFile(form);
  std::vector<float> ring(size_t{fwk::music::kRingFrames} * 2);
  double fastest = 0.0;
  uint64_t frames = 0;
  for (auto _ : state) {
    const auto begin = fwk::bench::Clock::now();
    frames = DecodeToRing(path, ring);
    const double seconds = std::chrono::duration<double>(fwk::bench::Clock::now() - begin).count();
    if (fastest == 0.0 || seconds < fastest) fastest = seconds;
    benchmark::DoNotOptimize(ring.data());
  }
  if (frames == 0) {
    state.SkipWithError("the file did not decode");
    return;
  }
  state.counters["ratio"] = fastest / static_cast<double>(kSeconds);
  state.counters["goal"] = 0.01;
}
BENCHMARK_CAPTURE(BM_DecodeToRing, wav, MusicForm::kWav)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeToRing, flac, MusicForm::kFlac)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeToRing, ogg, MusicForm::kOgg)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

void BM_FillSixteenBlocks(benchmark::State& state) {
  constexpr uint32_t kBlocks = 16;
  std::vector<float> ring(size_t{fwk::music::kRingFrames} * 2, 0.25f);
  std::vector<float> blocks(size_t{kBlocks} * fwk::music::kBlockFloats);
  std::vector<float> copy(blocks.size());
  std::mutex music_mutex;
  fwk::music::RingCounters counters;
  counters.written = counters.played = 10 * uint64_t{fwk::music::kRingFrames} + 777;
  const auto fill = [&] {
    std::lock_guard lock(music_mutex);
    // A frame's worth of new music since the last call, as the game sees it.
    counters.read = counters.played - kBlocks * fwk::music::kBlockFrames;
    benchmark::DoNotOptimize(
        fwk::music::CopyPlayedBlocks(ring.data(), counters, blocks.data(), kBlocks));
    benchmark::DoNotOptimize(blocks.data());
  };
  const double baseline = fwk::bench::SecondsPerRun(
      [&] {
        std::memcpy(copy.data(), ring.data(), copy.size() * sizeof(float));
        benchmark::DoNotOptimize(copy.data());
      },
      2000);
  const double seconds = fwk::bench::SecondsPerRun(fill, 2000);
  for (auto _ : state) fill();
  state.counters["ratio"] = seconds / baseline;
  state.counters["goal"] = 2;
}
BENCHMARK(BM_FillSixteenBlocks)->Unit(benchmark::kNanosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code error;
  std::filesystem::remove_all(MusicFolder(), error);
  return 0;
}
