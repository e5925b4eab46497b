// Cost of the game's audio graph and of starting a song.
//
// BM_AudioGraphPass renders the whole graph a song plays through, one 256-frame pass per
// iteration: the 4-minute song looping with the pitch shift on, 40 looping sound voices spread
// over the master, the echo's submix voice and the spectrum tap's, the echo and the tap. Its
// counters give the median and the 99th-percentile pass as a multiple of the pass's real
// duration (256 frames at 48 kHz); the goal is at least 100x real time on one core and a p99
// pass under 1/20 of the real duration (p99_x_realtime above 20).
//
// BM_SongLoadAndPlay and BM_SongRestart time the main thread's part of a song start and of a
// restart on the same song; BM_SongFileRead, the baseline, reads the song's file whole. Their
// counter x_file_read is the mean time as a multiple of the baseline measured before the loop.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "game/audio/game_audio.h"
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

double Percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  const auto index = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1));
  return values[index];
}

void BM_AudioGraphPass(benchmark::State& state) {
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
  seconds.reserve(1 << 16);
  for (auto _ : state) {
    const auto begin = Clock::now();
    engine.Render(pass);
    seconds.push_back(std::chrono::duration<double>(Clock::now() - begin).count());
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["median_x_realtime"] = kPassSeconds / Percentile(seconds, 0.5);
  state.counters["p99_x_realtime"] = kPassSeconds / Percentile(seconds, 0.99);
  state.counters["voices"] = static_cast<double>(engine.voice_count());

  game::StopAllSounds(0);
  game::UpdateSounds();
  song.Stop();
  (void)scene;
}
BENCHMARK(BM_AudioGraphPass)->Iterations(20000);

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
