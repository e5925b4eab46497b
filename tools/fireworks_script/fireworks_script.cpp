// fireworks_script: plays a scripted chart (game/fireworks/chart_script.h) headless through the
// particle system and its threads, and prints what every frame published:
//   fireworks_script --chart F --frames N [--fps 60] [--workers 1..4] [--data DIR] [--dump P.png]
//   fireworks_script --visualiser F.wav --frames N [--workers 1..4] [--data DIR]
// (the second: tools/fireworks_script/visualiser_mode.h)
// The data folder (default: the build's synthetic game data) gives the presets and colours.
// Output: a header, then `frame,shells,live,vertices,crc32` per frame, then
// `spawns=S peak_live=P`. A malformed chart line exits 2 naming it; bad arguments exit 1.
// With --dump the last frame's particles are also drawn by the game's drawer on the GL back end
// into P.png (tools/fireworks_script/frame_dump.h), and `dumped frame=F live=L` follows.
#include <zlib.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "game/fireworks/chart_script.h"
#include "game/fireworks/particle_system.h"
#include "game/flow/game_instance.h"
#include "game/foundation/firework_preset.h"
#include "game/foundation/game_files.h"
#include "game/foundation/host_game_files.h"
#include "game/foundation/static_data_file.h"
#include "game/module_data.h"
#include "runtime/filesystem/device_table.h"
#include "tools/fireworks_script/frame_dump.h"
#include "tools/fireworks_script/visualiser_mode.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kPaletteCount = 16;
constexpr uint32_t kPaletteColours = 5;

template <typename T>
bool ParseNumber(std::string_view text, T& out) {
  std::istringstream in{std::string(text)};
  in >> out;
  return !in.fail() && in.eof();
}

std::optional<loom::filesystem::DeviceTable>& Devices() {
  static std::optional<loom::filesystem::DeviceTable> devices;
  return devices;
}

// The data folder's files for the game, then the presets and colours read from it.
bool SetUpData(const fs::path& data) {
  static std::optional<game::HostGameFiles> files;
  game::md::LoadSynthetic();
  loom::filesystem::PathConfig roots;
  roots.game_data_root = data;
  Devices().emplace(roots);
  files.emplace(*Devices());
  game::SetGameFiles(&*files);
  for (int preset = 0; preset < game::kFireworkPresetCount; ++preset) {
    game::LoadFireworkPreset(game::FireworkPresets()[static_cast<size_t>(preset)],
                             game::FireworkPresetFileName(preset));
  }
  game::LoadStaticDataFile(game::StaticData(), game::md::Data().kColourTableFile, kPaletteCount,
                           kPaletteColours);
  return true;
}

int Usage() {
  std::fprintf(stderr,
               "usage: fireworks_script --chart F --frames N [--fps 60] [--workers 1..4] "
               "[--data DIR] [--dump P.png]\n"
               "       fireworks_script --visualiser F.wav --frames N [--workers 1..4] "
               "[--data DIR]\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<fs::path> chartPath;
  std::optional<fs::path> musicPath;
  std::optional<fs::path> dumpPath;
  int frames = -1;
  float fps = 60.0f;
  int workers = 4;
  fs::path data = fs::path(FWK_GAMEDATA_DIR) / "assets";
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (i + 1 >= argc) return Usage();
    const std::string_view value = argv[++i];
    bool ok = true;
    if (arg == "--chart") {
      chartPath = fs::path(value);
    } else if (arg == "--visualiser") {
      musicPath = fs::path(value);
    } else if (arg == "--frames") {
      ok = ParseNumber(value, frames) && frames >= 0;
    } else if (arg == "--fps") {
      ok = ParseNumber(value, fps) && fps > 0.0f;
    } else if (arg == "--workers") {
      ok = ParseNumber(value, workers) && workers >= 1 && workers <= 4;
    } else if (arg == "--dump") {
      dumpPath = fs::path(value);
    } else if (arg == "--data") {
      data = fs::path(value);
    } else {
      ok = false;
    }
    if (!ok) return Usage();
  }
  if (chartPath.has_value() == musicPath.has_value() || frames < 0) return Usage();
  // The picture is of the last frame played.
  if (dumpPath && (musicPath || frames == 0)) return Usage();
  if (musicPath) {
    if (!SetUpData(data)) return 1;
    const int status = RunVisualiserMode(*musicPath, frames, workers);
    game::SetGameFiles(nullptr);
    return status;
  }

  std::ifstream file(*chartPath, std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "fireworks_script: cannot read %s\n", chartPath->string().c_str());
    return 1;
  }
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  game::ChartScriptError error;
  const auto script = game::ParseChartScript(text, &error);
  if (!script) {
    std::fprintf(stderr, "fireworks_script: %s line %d: %s\n", chartPath->string().c_str(),
                 error.line, error.message.c_str());
    return 2;
  }

  if (!SetUpData(data)) return 1;

  std::printf("fireworks_script chart=%s shells=%zu frames=%d fps=%g workers=%d data=%s\n",
              chartPath->string().c_str(), script->shells.size(), frames, static_cast<double>(fps),
              workers, data.string().c_str());
  std::printf("frame,shells,live,vertices,crc32\n");
  // The frame the picture shows is published where the game's drawer reads it.
  std::unique_ptr<game::ParticleSystem>& drawn = game::Game().particleSystem;
  if (dumpPath) {
    drawn = std::make_unique<game::ParticleSystem>();
    drawn->Init();
  }
  uint32_t dumpedLive = 0;
  const game::ChartScriptSummary summary =
      game::PlayChartScript(*script, frames, fps, workers, [&](const game::ChartScriptFrame& f) {
        const auto* bytes = reinterpret_cast<const Bytef*>(f.data);
        const uLong crc = crc32(crc32(0L, Z_NULL, 0), bytes,
                                static_cast<uInt>(f.vertices * sizeof(game::ParticleVertex)));
        std::printf("%d,%u,%u,%u,%08lx\n", f.frame, f.shells, f.live, f.vertices, crc);
        if (drawn != nullptr && f.frame == frames - 1) {
          game::PublishChartScriptFrame(f, *drawn);
          dumpedLive = f.live;
        }
      });
  std::printf("spawns=%u peak_live=%u\n", summary.spawns, summary.peakLive);
  int status = 0;
  if (dumpPath) {
    std::fflush(stdout);
    status = DumpPublishedParticles(static_cast<float>(frames - 1) / fps, *Devices(), *dumpPath);
    if (status == 0) std::printf("dumped frame=%d live=%u\n", frames - 1, dumpedLive);
    drawn.reset();
  }
  game::SetGameFiles(nullptr);
  return status;
}
