// fireworks_script --visualiser F.wav --frames N [--workers 1..4] [--data DIR]: the Visualiser
// played headless on a 48 kHz stereo 16-bit PCM file (game/fireworks/visualiser_script.h).
// Output: `frame,level,launches,live` per frame, then `launches=L specials=S`; log lines go to
// stderr. A file that cannot be read, or of any other form, exits 2; bad arguments exit 1.
#include "tools/fireworks_script/visualiser_mode.h"

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "game/audio/wave_file.h"
#include "game/fireworks/visualiser_script.h"
#include "game/flow/game_instance.h"
#include "game/foundation/game_files.h"
#include "game/foundation/host_game_files.h"
#include "game/foundation/key_point_list.h"
#include "game/module_data.h"
#include "runtime/filesystem/device_table.h"

namespace fs = std::filesystem;

namespace {

constexpr uint16_t kWavePcm = 1;

// The whole file as interleaved floats; false (with the reason) for anything but 48 kHz stereo
// 16-bit PCM or a file that cannot be read. The file is opened through a device rooted at its
// folder, as the game opens its own sounds.
bool ReadMusic(const fs::path& path, std::vector<float>& samples, std::string& reason) {
  loom::filesystem::PathConfig roots;
  roots.game_data_root = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  loom::filesystem::DeviceTable devices(roots);
  game::HostGameFiles files(devices);
  game::GameFileSystem* previous = &game::GameFiles();
  game::SetGameFiles(&files);
  game::WaveFile wave;
  game::WaveFormat format;
  bool ok = false;
  if (wave.Open("game:\\" + path.filename().string()) != 0 || wave.GetFormat(&format) != 0) {
    reason = "cannot read it as a wave file";
  } else if (format.formatTag != kWavePcm || format.channels != 2 ||
             format.samplesPerSecond != game::kVisualiserScriptRate || format.bitsPerSample != 16) {
    reason = "not 48 kHz stereo 16-bit PCM";
  } else {
    std::vector<uint8_t> bytes(wave.dataChunk().dataSize);
    uint32_t read = 0;
    if (wave.ReadPcmSamples(0, bytes.data(), static_cast<uint32_t>(bytes.size()), &read) != 0) {
      reason = "cannot read its samples";
    } else {
      samples.resize(read / 2);
      for (size_t i = 0; i < samples.size(); ++i) {
        // Console order: big-endian.
        const auto v = static_cast<int16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
        samples[i] = static_cast<float>(v) / 32768.0f;
      }
      ok = true;
    }
  }
  wave.Close();
  game::SetGameFiles(previous);
  return ok;
}

}  // namespace

int RunVisualiserMode(const fs::path& music, int frames, int workers) {
  std::vector<float> samples;
  std::string reason;
  if (!ReadMusic(music, samples, reason)) {
    std::fprintf(stderr, "fireworks_script: %s: %s\n", music.string().c_str(), reason.c_str());
    return 2;
  }
  game::GameInstance& game = game::Game();
  game::GameStartup(&game);
  const auto& md = game::md::Data();
  game::LoadVector3ListPair(game.tracks[3], md.kVisualiserTrackFile, md.kVisualiserTrackDuration,
                            false);

  std::printf("frame,level,launches,live\n");
  const game::VisualiserScriptSummary summary = game::PlayVisualiserScript(
      samples, frames, workers, [](const game::VisualiserScriptFrame& f) {
        std::printf("%d,%.6f,%u,%u\n", f.frame, static_cast<double>(f.level), f.launches, f.live);
      });
  std::printf("launches=%u specials=%u\n", summary.launches, summary.specials);
  return 0;
}
