// Cost of the game's audio graph and of starting a song.
//
// BM_AudioGraphPass renders the whole graph a song plays through, one 256-frame pass per
// iteration: the 4-minute song looping with the pitch shift on, 40 looping sound voices spread
// over the master, the echo's submix voice and the spectrum tap's, the echo and the tap. Its
// counters give the median and the 99th-percentile pass as a multiple of the pass's real
// duration (256 frames at 48 kHz). BM_AudioGraphPass renders the passes back to back, as an
// offline render does: its median is the graph's cost on one core (goal: at least 100x).
// BM_AudioGraphPassPaced asks for them at the output's real rate, as a device does: the pitch
// shift's processor then does its sequences on its worker between passes, and its p99 is the
// pass the device waits for (goal: under 1/20 of the real duration, p99_x_realtime above 20).
// The cpu_ counters are the same figures in the render thread's processor time, which on a
// shared machine leaves out the time the thread was made to wait for a processor.
// missed_deadlines counts the passes longer than a pass lasts (goal 0, also under load), and
// late_receives the passes a device asked for in which the pitch shift's worker was not ready
// (the pass took what there was instead of waiting with the engine's lock held), and
// switched_out the passes in which the render thread lost its processor to another thread while
// it could run (the clock's figures then hold time the pass did not run; the cpu_ ones do not).
//
// BM_SongLoadAndPlay and BM_SongRestart time the main thread's part of a song start and of a
// restart on the same song; BM_SongFileRead, the baseline, reads the song's file whole. Their
// counter x_file_read is the mean time as a multiple of the baseline measured before the loop.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "game/audio/game_audio.h"
#include "game/audio/pitch_shift_processor.h"
#include "game/flow/game_instance.h"
#include "game/module_data.h"
#include "runtime/audio/audio_engine.h"
#include "tests/game/foundation/memory_game_files.h"
#include "tools/common/wave_writer.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kSongFolder[] = "game:\\Songs\\";
constexpr char kSongName[] = "bench.wav";
constexpr char kSoundName[] = "bench_loop.wav";  // in the module's sound folder
constexpr uint32_t kRate = 48000;
constexpr uint32_t kSongSeconds = 240;
constexpr int kSoundVoices = 40;
constexpr double kPassSeconds =
    static_cast<double>(loom::audio::kFramesPerPass) / static_cast<double>(kRate);

// A stereo chord, loud enough that the pitch shift, the echo and the tap all have work.
std::vector<int16_t> StereoTone(uint32_t frames, double hz) {
  std::vector<int16_t> samples(size_t{frames} * 2);
  for (uint32_t f = 0; f < frames; ++f) {
    const double t = static_cast<double>(f) / kRate;
    const double v =
        0.3 * std::sin(2.0 * M_PI * hz * t) + 0.2 * std::sin(2.0 * M_PI * 1.5 * hz * t);
    samples[2 * size_t{f}] = static_cast<int16_t>(v * 32767.0);
    samples[2 * size_t{f} + 1] = static_cast<int16_t>(-v * 32767.0);
  }
  return samples;
}

// The synthetic module, an in-memory disc with the song and one looping sound, and a started
// engine with the game's submix voices. Made once for the process.
struct AudioScene {
  AudioScene() {
    game::md::LoadSynthetic();
    const uint32_t frames = kRate * kSongSeconds;
    const auto song = tools::WritePcmWave(2, kRate, StereoTone(frames, 220.0),
                                          std::pair{kRate * 10, frames - kRate * 10});
    songPath = std::string(kSongFolder) + kSongName;
    files.Add(songPath, std::string(song.begin(), song.end()));
    const auto sound = tools::WritePcmWave(2, 44100, StereoTone(22050, 660.0));
    files.Add(std::string(game::md::Data().kSoundFolder) + kSoundName,
              std::string(sound.begin(), sound.end()));
    loom::audio::XAudioInitialize(nullptr);
    game::SetSoundStartValues();
    game::Game().soundFadeLevel = 1.0f;
    for (auto& bins : game::Game().spectrumBins) bins = std::make_unique<game::SpectrumBins>();
    // As at start-up: the submix voices take their effects from the game's music stream.
    game::Game().musicStream = std::make_unique<game::MusicStream>();
    game::CreateSubmixVoices();
  }

  game::testing::MemoryGameFiles files;
  std::string songPath;
};

AudioScene& Scene() {
  static AudioScene scene;
  return scene;
}

// A song as song play starts it: loaded, at its start, looping endlessly, sped up.
void StartSong(game::MusicStream& stream) {
  stream.folder = kSongFolder;
  stream.SetTrack(kSongName);
  stream.loopCount = -1;
  stream.LoadAndPlay();
  stream.Restart(0.0f);
  constexpr float kExponent = 0.1f;
  stream.SetEffectEnabled(1);
  stream.SetPitch(kExponent);
  stream.SetEffectParam(game::kPitchShiftType, 0, -kExponent);
  stream.SetEffectParam(game::kPitchShiftType, 1, 1.0f);
}

// The calling thread's processor time: on a machine shared with other work it leaves out the
// time the thread was not running.
double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// Times the calling thread was made to give up its processor while it could still run.
long ThreadSwitchesOut() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_nivcsw;
}

double Percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  const auto index = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1));
  return values[index];
}

// Renders the graph once per iteration, `paced` at the output's real rate.
void RunGraph(benchmark::State& state, bool paced) {
  AudioScene& scene = Scene();
  game::GameInstance& g = game::Game();
  g.sounds[0] = game::LoadSound(kSoundName);
  game::MusicStream& song = *g.musicStream;
  StartSong(song);
  for (int i = 0; i < kSoundVoices; ++i) {
    game::PlaySoundEx(g, 0, false, 1, i % 3, 0.5f);
  }
  game::UpdateSounds();
  loom::audio::Engine& engine = *loom::audio::CurrentEngine();
  std::vector<float> out(loom::audio::kSamplesPerPass);
  const loom::audio::PassBuffer pass(out.data(), loom::audio::kSamplesPerPass);
  for (int i = 0; i < 200; ++i) engine.Render(pass);  // the pitch shift and the echo warm up

  std::vector<double> seconds;
  std::vector<double> cpu_seconds;
  seconds.reserve(1 << 16);
  cpu_seconds.reserve(1 << 16);
  const auto period =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kPassSeconds));
  auto due = Clock::now();
  const uint64_t late_before = game::PitchShiftLateReceives();
  int switched_out = 0;
  for (auto _ : state) {
    if (paced) {
      due += period;
      std::this_thread::sleep_until(due);
    }
    const long switches_before = ThreadSwitchesOut();
    const double cpu_begin = ThreadCpuSeconds();
    const auto begin = Clock::now();
    if (paced) {
      const loom::audio::ScopedDevicePass device;  // as the device's thread asks for it
      engine.Render(pass);
    } else {
      engine.Render(pass);
    }
    seconds.push_back(std::chrono::duration<double>(Clock::now() - begin).count());
    cpu_seconds.push_back(ThreadCpuSeconds() - cpu_begin);
    if (ThreadSwitchesOut() != switches_before) ++switched_out;
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["median_x_realtime"] = kPassSeconds / Percentile(seconds, 0.5);
  state.counters["p99_x_realtime"] = kPassSeconds / Percentile(seconds, 0.99);
  state.counters["cpu_median_x_realtime"] = kPassSeconds / Percentile(cpu_seconds, 0.5);
  state.counters["cpu_p99_x_realtime"] = kPassSeconds / Percentile(cpu_seconds, 0.99);
  state.counters["voices"] = static_cast<double>(engine.voice_count());
  state.counters["missed_deadlines"] = static_cast<double>(
      std::count_if(seconds.begin(), seconds.end(), [](double s) { return s > kPassSeconds; }));
  state.counters["switched_out"] = switched_out;
  state.counters["late_receives"] =
      static_cast<double>(game::PitchShiftLateReceives() - late_before);

  game::StopAllSounds(0);
  game::UpdateSounds();
  song.Stop();
  (void)scene;
}

void BM_AudioGraphPass(benchmark::State& state) { RunGraph(state, false); }
BENCHMARK(BM_AudioGraphPass)->Iterations(20000);

void BM_AudioGraphPassPaced(benchmark::State& state) { RunGraph(state, true); }
BENCHMARK(BM_AudioGraphPassPaced)->Iterations(2000)->Unit(benchmark::kMillisecond);

// The baseline: the song's file read whole through the game's file system.
double ReadSongFile(const AudioScene& scene) {
  const auto begin = Clock::now();
  auto file = game::GameFiles().Open(scene.songPath, game::FileOpenMode::kRead);
  std::vector<uint8_t> bytes(file->Size());
  uint32_t read = 0;
  file->Read(bytes.data(), static_cast<uint32_t>(bytes.size()), &read);
  benchmark::DoNotOptimize(bytes.data());
  return std::chrono::duration<double>(Clock::now() - begin).count();
}

double BaselineSeconds(const AudioScene& scene) {
  std::vector<double> reads;
  for (int i = 0; i < 5; ++i) reads.push_back(ReadSongFile(scene));
  return Percentile(reads, 0.5);
}

void BM_SongFileRead(benchmark::State& state) {
  const AudioScene& scene = Scene();
  for (auto _ : state) ReadSongFile(scene);
}
BENCHMARK(BM_SongFileRead)->Unit(benchmark::kMillisecond);

void BM_SongLoadAndPlay(benchmark::State& state) {
  const AudioScene& scene = Scene();
  const double baseline = BaselineSeconds(scene);
  game::MusicStream& stream = *game::Game().musicStream;
  double total = 0.0;
  for (auto _ : state) {
    stream.Stop();
    const auto begin = Clock::now();
    StartSong(stream);
    total += std::chrono::duration<double>(Clock::now() - begin).count();
  }
  state.counters["x_file_read"] = total / static_cast<double>(state.iterations()) / baseline;
  stream.Stop();
}
BENCHMARK(BM_SongLoadAndPlay)->Unit(benchmark::kMillisecond);

void BM_SongRestart(benchmark::State& state) {
  const AudioScene& scene = Scene();
  const double baseline = BaselineSeconds(scene);
  game::MusicStream& stream = *game::Game().musicStream;
  StartSong(stream);
  double total = 0.0;
  float at = 0.0f;
  for (auto _ : state) {
    at = at > 200.0f ? 0.0f : at + 17.0f;
    const auto begin = Clock::now();
    stream.Restart(at);
    total += std::chrono::duration<double>(Clock::now() - begin).count();
  }
  state.counters["x_file_read"] = total / static_cast<double>(state.iterations()) / baseline;
  stream.Stop();
}
BENCHMARK(BM_SongRestart)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
