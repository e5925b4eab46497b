// Writes the seeds of the wave-file fuzz target into a folder: small files of every form the
// game's sound and song files take (16-bit PCM, mono and stereo, with and without a sample loop,
// the extensible format; XMA with one and with several streams, with and without its "XMA2"
// chunk).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tools/common/wave_writer.h"

namespace fs = std::filesystem;

namespace {

std::vector<int16_t> Ramp(size_t samples) {
  std::vector<int16_t> out(samples);
  for (size_t i = 0; i < samples; ++i) out[i] = static_cast<int16_t>(i * 331);
  return out;
}

bool Write(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_wave_seeds <dir>\n");
    return 2;
  }
  const fs::path dir = argv[1];
  std::error_code error;
  fs::create_directories(dir, error);

  tools::RiffBuilder extended;
  extended.Chunk("fmt ", [](tools::RiffBuilder& b) { tools::PcmFormatBody(b, 2, 44100, true); });
  const std::vector<uint8_t> samples = tools::PcmBytes(Ramp(64));
  extended.Chunk("data", [&](tools::RiffBuilder& b) { b.Bytes(samples); });

  tools::XmaWave one;
  one.loopCount = 255;
  one.loopBegin = 128;
  one.loopEnd = 1024;
  one.samples = 2048;
  one.data.assign(256, 0x3C);
  tools::XmaWave several = one;
  several.streams = {{44100, 2}, {44100, 1}, {44100, 2}};
  several.withXma2 = false;

  const std::vector<std::pair<const char*, std::vector<uint8_t>>> seeds = {
      {"pcm_mono.wav", tools::WritePcmWave(1, 48000, Ramp(100))},
      {"pcm_stereo_loop.wav", tools::WritePcmWave(2, 48000, Ramp(200), std::pair{10u, 90u})},
      {"pcm_extensible.wav", extended.Finish()},
      {"xma_one_stream.wav", tools::WriteXmaWave(one)},
      {"xma_three_streams.wav", tools::WriteXmaWave(several)},
  };
  bool written = true;
  for (const auto& [name, bytes] : seeds) written = Write(dir / name, bytes) && written;
  return written ? 0 : 1;
}
