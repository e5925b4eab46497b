// Sound and song files come from the disc and from installed song packs: any bytes, opened as a
// plain wave file and as an XMA one, must give a status or a reader whose every answer stays
// inside the file: the data chunk within the file, sample reads of exactly what the data holds
// (cut at its end, never wrapped), the format and the sample loop read without overrun, an
// "XMA2" copy either absent or long enough for its fields, and the XMA voice description made
// only from stream records the format chunk holds.
//
// Seeds: the fuzz build makes them (target fuzz_seeds):
//   build/fuzz/fuzz_wave_file build/fuzz/fuzz_seeds/wave
#include "game/audio/wave_file.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/module_data.h"
#include "runtime/memory/endian.h"
#include "tests/game/foundation/memory_game_files.h"

namespace {

constexpr char kPath[] = "game:\\fuzz.wav";
constexpr uint32_t kXmaHeaderSize = 12;
constexpr uint32_t kXmaStreamRecordSize = 20;

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

void ReadEverything(game::WaveFile& file, uint64_t file_size) {
  const game::WaveChunk& data = file.dataChunk();
  Check(data.dataOffset <= file_size && data.dataSize <= file_size - data.dataOffset);
  game::WaveFormat format;
  file.GetFormat(&format);
  std::vector<uint8_t> buffer(4099);
  uint64_t total = 0;
  for (uint32_t position = 0;; position += static_cast<uint32_t>(buffer.size())) {
    uint32_t read = 0xFFFFFFFFu;
    file.ReadPcmSamples(position, buffer.data(), static_cast<uint32_t>(buffer.size()), &read);
    Check(read <= buffer.size());
    total += read;
    if (read < buffer.size()) break;
  }
  Check(total == data.dataSize);
  uint32_t read = 0xFFFFFFFFu;
  file.ReadSamples(0xFFFFFFF0u, buffer.data(), 64, &read);
  Check(read == 0 || data.dataSize > 0xFFFFFFF0u);
  uint32_t start = 0;
  uint32_t end = 0;
  file.ReadSampleLoop(&start, &end);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool loaded = (game::md::LoadSynthetic(), true);
  (void)loaded;
  game::testing::MemoryGameFiles files;
  files.Add(kPath, std::string(reinterpret_cast<const char*>(data), size));

  game::WaveFile plain;
  if (plain.Open(kPath) == 0) ReadEverything(plain, size);

  game::WaveFile xma;
  if (xma.OpenXma(kPath, false) != 0) return 0;
  ReadEverything(xma, size);
  Check(xma.xma2().empty() || xma.xma2().size() >= game::kXma2ChunkCopySize);
  // A format the voice cannot take ends in the disc-error screen, which is the death tests'
  // to check; here only a description the format chunk can answer is made.
  const std::vector<uint8_t>& fmt = xma.xmaFormat();
  if (fmt.size() < kXmaHeaderSize) return 0;
  const uint32_t streams = loom::memory::ReadBE16(fmt.data() + 8);
  if (loom::memory::ReadBE16(fmt.data()) != game::kWaveFormatXma || streams < 1 ||
      streams > game::kXmaMaxStreams ||
      fmt.size() < kXmaHeaderSize + kXmaStreamRecordSize * streams) {
    return 0;
  }
  loom::audio::XAudioSourceVoiceInit init;
  xma.GetXmaVoiceInit(&init);
  Check(init.channelCount == streams);
  return 0;
}
