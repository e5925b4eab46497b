// play_chart: plays a song's chart headless through the game's own frame tick and song play, and
// prints what every shell came to.
//
//   play_chart --data <folder> --song <console base path> [--players 1|2] [--variant N]
//              [--pads <file>] [--fps 60] [--events] [--keywords]
//   play_chart --data <folder> --list
//
// <folder> is the data folder make_gamedata writes (its assets and content). The tool loads its
// module, runs the static initialisers and the start-up's subsystems, finds the song in the
// catalogue by its base path (the path its chart and tracks are named from), starts it at level 0
// as the front end does (a plain pass, player p on port p) with its count-in, and runs frames
// until the results or the failure. The audio engine renders offline, 1 / fps seconds a frame,
// so the music clock is the engine's. Output: "play frame <k>" when the count-in ends, one
// "shell" line per resolved shell, "end results|failed frame <k>", the result and the meters as
// play left them. Pad file lines: "<frame> <port> <buttons hex> [lt rt lx ly rx ry]" (frames from
// the song's start, count-in included), held until that port's next line; "#" starts a comment.
// Standard output holds these lines only; log lines and errors go to standard error.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "game/audio/music_stream.h"
#include "game/audio/sound_instance.h"
#include "game/fireworks/point_sprite_batch.h"
#include "game/flow/flow_neighbours.h"
#include "game/flow/frame_sync.h"
#include "game/flow/frame_tick.h"
#include "game/flow/game_instance.h"
#include "game/flow/game_mode.h"
#include "game/flow/session_settings.h"
#include "game/flow/song_play.h"
#include "game/flow/tuning_block.h"
#include "game/foundation/disc_error.h"
#include "game/foundation/display_targets.h"
#include "game/foundation/host_game_files.h"
#include "game/gameplay/chart_events.h"
#include "game/gameplay/gameplay_services.h"
#include "game/gameplay/play_timeline.h"
#include "game/module_data.h"
#include "game/online/song_catalogue.h"
#include "game/online/song_definitions.h"
#include "game/static_init.h"
#include "runtime/audio/audio_engine.h"
#include "runtime/audio/audio_system.h"
#include "runtime/content/content_service.h"
#include "runtime/filesystem/device_table.h"
#include "runtime/gpu/device.h"
#include "runtime/input/input_system.h"
#include "runtime/input/scripted_input_driver.h"
#include "runtime/input/xinput_api.h"
#include "runtime/kernel/kernel_state.h"
#include "runtime/kernel/system_api.h"
#include "runtime/kernel/xevent.h"
#include "runtime/logging/logging.h"
#include "runtime/memory/memory.h"
#include "runtime/xex/xex_module.h"

namespace {

namespace fs = std::filesystem;

struct Options {
  fs::path data;
  std::string song;
  int players = 1;
  int variant = 0;
  std::optional<fs::path> pads;
  double fps = 60.0;
  bool events = false;
  bool keywords = false;
  bool list = false;
};

int Usage() {
  std::fprintf(stderr,
               "usage: play_chart --data <folder> --song <base> [--players 1|2] [--variant N] "
               "[--pads <file>] [--fps 60] [--events] [--keywords]\n"
               "       play_chart --data <folder> --list\n");
  return 2;
}

// One pad line: from `frame` on, the port reads `state`.
struct PadLine {
  uint64_t frame;
  uint32_t port;
  loom::input::GamepadState state;
};

bool ReadPads(const fs::path& path, std::vector<PadLine>& out) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "play_chart: cannot read the pad file %s\n", path.string().c_str());
    return false;
  }
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty()) continue;
    PadLine pad{};
    bool good = w.size() == 3 || w.size() == 9;
    try {
      size_t used = 0;
      if (good) pad.frame = std::stoull(w[0], &used), good = used == w[0].size();
      if (good)
        pad.port = static_cast<uint32_t>(std::stoul(w[1], &used)),
        good = used == w[1].size() && pad.port < 4;
      if (good) {
        const unsigned long buttons = std::stoul(w[2], &used, 16);
        good = used == w[2].size() && buttons <= 0xFFFF;
        pad.state.buttons = static_cast<uint16_t>(buttons);
      }
      if (good && w.size() == 9) {
        long v[6];
        for (int k = 0; k < 6 && good; ++k) {
          v[k] = std::stol(w[3 + static_cast<size_t>(k)], &used);
          good = used == w[3 + static_cast<size_t>(k)].size();
          const long low = k < 2 ? 0 : -32768, high = k < 2 ? 255 : 32767;
          good = good && v[k] >= low && v[k] <= high;
        }
        if (good) {
          pad.state.left_trigger = static_cast<uint8_t>(v[0]);
          pad.state.right_trigger = static_cast<uint8_t>(v[1]);
          pad.state.thumb_lx = static_cast<int16_t>(v[2]);
          pad.state.thumb_ly = static_cast<int16_t>(v[3]);
          pad.state.thumb_rx = static_cast<int16_t>(v[4]);
          pad.state.thumb_ry = static_cast<int16_t>(v[5]);
        }
      }
    } catch (const std::exception&) {
      good = false;
    }
    if (!good) {
      std::fprintf(stderr, "play_chart: %s line %d is not a pad line: %s\n", path.string().c_str(),
                   number, line.c_str());
      return false;
    }
    out.push_back(pad);
  }
  // Each port's lines hold in file order; lines of different ports interleave by frame.
  std::stable_sort(out.begin(), out.end(),
                   [](const PadLine& a, const PadLine& b) { return a.frame < b.frame; });
  return true;
}

// What stands around the game here: no screen scripts (their messages are dropped), no fireworks
// threads (the tool signals the coordinator's frame hand-shake itself) and no window. Everything
// else is the game's own.
class ToolNeighbours final : public game::FlowNeighbours {
 public:
  loom::kernel::object_ref<loom::kernel::XThread> StartFireworksThread(
      game::FireworksThread) override {
    return {};
  }
  void InitUI(loom::gpu::D3DDevice*) override {}
  void UIFrame() override {}
  void FlushUIDrawList() override {}
  void PostScreenMessage(std::string_view, float, float) override {}
  void CallScriptGlobal(uint32_t) override {}
};

class ToolServices final : public game::GameplayServices {
 public:
  void PostMessage(std::string_view, float, float) override {}
  // Every resolution but a frozen player's hit without a bonus picture spawns a firework with
  // the shell's accuracy; the frame's first is the one kept.
  void SpawnEffect(game::ShellRecord& shell, int32_t kind, int32_t laneCode, int32_t secondLaneCode,
                   game::ParameterTable* entry, int32_t player, float size,
                   float accuracy) override {
    if (shell.chartEvent != nullptr) accuracies.emplace(shell.chartEvent, accuracy);
    GameplayServices::SpawnEffect(shell, kind, laneCode, secondLaneCode, entry, player, size,
                                  accuracy);
  }

  std::map<const game::SceneLauncher*, float> accuracies;  // this frame's, by chart event
};

// A chart event's shell in flight at the start of a frame.
struct InFlight {
  const game::ChartEvent* event;
  int32_t serial;
  uint8_t hitState;
};

std::vector<InFlight> ShellsInFlight(const game::PointSpriteBatch& batch) {
  std::vector<InFlight> shells;
  for (uint32_t i = 0; i < batch.count; ++i) {
    const game::PointSprite& sprite = batch.sprites[i];
    const auto* event = dynamic_cast<const game::ChartEvent*>(sprite.chartEvent);
    if (event != nullptr) shells.push_back({event, event->launchSerial, sprite.hitState});
  }
  return shells;
}

void PrintKeywords() {
  const auto& md = game::md::Data();
  std::printf(
      "tempo\t%s\nsecond\t%s\noffset\t%s\nwindow\t%s\nprefix\t%s\nbonus\t%s\nmod4\t%s\nmod8\t%s\n",
      md.kChartTempoKeyword.c_str(), md.kChartSecondKeyword.c_str(), md.kChartOffsetKeyword.c_str(),
      md.kChartWindowKeyword.c_str(), md.kChartPrefixKeyword.c_str(), md.kChartBonusKeyword.c_str(),
      md.kChartModifier4Keyword.c_str(), md.kChartModifier8Keyword.c_str());
  for (size_t k = 0; k < md.kChartKindKeywords.size(); ++k) {
    std::printf("kind%c\t%s\n", static_cast<char>('A' + k), md.kChartKindKeywords[k].c_str());
  }
  constexpr int kLaneCodes[7] = {0, 2, 4, 6, 8, 9, 10};
  for (size_t k = 0; k < md.kChartLaneKeywords.size(); ++k) {
    std::printf("lane%d\t%s\n", kLaneCodes[k], md.kChartLaneKeywords[k].c_str());
  }
}

// The console base path of a catalogue song, as the song start builds its chart's paths: the
// group's folder and the track's file part. Chooses the song on its way.
std::string SongBase(const game::Song& song) {
  game::SelectSongByName(song.baseName);
  const game::MusicStream& stream = *game::Game().musicStream;
  std::string base;
  game::MakeContentPath(base, stream.folder, stream.fileName);
  return base;
}

const game::Song* FindSong(const std::string& base) {
  for (int32_t n = 0; const game::Song* song = game::Catalogue().GetListItem(n); ++n) {
    if (SongBase(*song) == base) return song;
  }
  return nullptr;
}

// The session the front end's song start makes, as a plain pass (no loop passes): player p on
// port p, level 0. The one-player variants 2 and 3 cannot fail, as their session starters set.
void StartSong(const Options& options, const game::Song& song) {
  game::SessionSettings& session = game::Session();
  session.playerCount = options.players;
  session.onePlayerVariant = options.players == 1 ? options.variant : -1;
  session.twoPlayerVariant = options.players == 2 ? options.variant : -1;
  session.flagA = 0;
  session.flagB = 0;
  session.SetOption(0, 0);
  session.SetOption(1, 1);
  session.SetLevelIndex(0);
  game::Tuning().noFailFlag =
      options.players == 1 && (options.variant == 2 || options.variant == 3) ? 1 : 0;
  game::SelectSongByName(song.baseName);
  game::SetGameMode(game::Game(), game::kGameModeSongPlay);
}

// The audio engine renders offline: before frame k it has rendered k / fps seconds.
class OfflineAudio {
 public:
  explicit OfflineAudio(double fps) : fps_(fps) {}
  void RenderUntilFrame(uint64_t frame) {
    constexpr uint64_t kPassFrames = loom::audio::kFramesPerPass;
    const auto wanted = static_cast<uint64_t>(
        std::ceil(static_cast<double>(frame) * double{loom::audio::kOutputSampleRate} / fps_));
    if (wanted <= rendered_) return;
    const uint64_t passes = (wanted - rendered_ + kPassFrames - 1) / kPassFrames;
    if (loom::audio::Engine* engine = loom::audio::CurrentEngine()) {
      engine->RenderPasses(static_cast<uint32_t>(passes));
    }
    rendered_ += passes * kPassFrames;
  }

 private:
  double fps_;
  uint64_t rendered_ = 0;
};

int Play(const Options& options) {
  const auto& md = game::md::Data();
  if (options.keywords) PrintKeywords();
  std::vector<PadLine> pads;
  if (options.pads && !ReadPads(*options.pads, pads)) return 2;
  const game::Song* song = FindSong(options.song);
  if (song == nullptr) {
    std::fprintf(stderr, "play_chart: no song of the data has the base path %s\n",
                 options.song.c_str());
    return 1;
  }

  loom::input::InputSystem input;
  auto driver = std::make_unique<loom::input::ScriptedInputDriver>();
  loom::input::ScriptedInputDriver* scripted = driver.get();
  input.AddDriver(std::move(driver));
  loom::input::SetCurrentInputSystem(&input);
  for (uint32_t port = 0; port < static_cast<uint32_t>(options.players); ++port) {
    scripted->Connect(port);
  }

  game::GameInstance& g = game::Game();
  StartSong(options, *song);
  game::PlayTimeline& timeline = *g.playTimeline;
  if (timeline.events.empty()) {
    std::fprintf(stderr, "play_chart: %s%s has no chart events\n", options.song.c_str(),
                 md.kSongChartTexts[0].c_str());
    loom::input::SetCurrentInputSystem(nullptr);
    return 1;
  }
  if (options.events) {
    int n = 0;
    for (const auto& e : timeline.events) {
      std::printf("event %d player %d section %d lane %d hit %g\n", n++, e->playerIndex, e->section,
                  e->laneCode, static_cast<double>(e->hitTime));
    }
  }
  // The count-in sound, which the get-ready screen starts (Game.PlayReservedSound); play begins
  // when it has played to its end.
  game::PlayReservedVoiceSound(g);

  ToolServices& services = static_cast<ToolServices&>(game::Services());
  game::SessionSettings& session = game::Session();
  OfflineAudio audio(options.fps);
  int hits = 0;
  int misses = 0;
  bool playing = false;
  std::array<float, 2> meters = {session.players[0].meter, session.players[1].meter};
  size_t nextPad = 0;
  // The count-in, the song and a margin: a song that never ends is a fault of the data.
  const auto frameLimit = static_cast<uint64_t>(options.fps * 600.0);
  uint64_t k = 0;
  for (;; ++k) {
    if (k == frameLimit) {
      std::fprintf(stderr, "play_chart: the song did not end within %llu frames\n",
                   static_cast<unsigned long long>(frameLimit));
      loom::input::SetCurrentInputSystem(nullptr);
      return 1;
    }
    audio.RenderUntilFrame(k);
    while (nextPad < pads.size() && pads[nextPad].frame <= k) {
      scripted->SetGamepad(pads[nextPad].port, pads[nextPad].state);
      ++nextPad;
    }
    const std::vector<InFlight> before = ShellsInFlight(*g.pointSprites);
    services.accuracies.clear();
    loom::kernel::SetEvent(game::FrameSyncEvents()[game::kFrameDoneEvent].get());
    game::GameFrameTick(g);

    // A shell that was in flight and is gone has resolved: as a hit when a press had been
    // accepted before the frame began.
    const std::vector<InFlight> after = ShellsInFlight(*g.pointSprites);
    for (const InFlight& shell : before) {
      const bool still = std::any_of(after.begin(), after.end(), [&](const InFlight& a) {
        return a.event == shell.event && a.serial == shell.serial;
      });
      if (still) continue;
      const int32_t p = shell.event->playerIndex;
      const auto found = services.accuracies.find(shell.event);
      const float accuracy =
          found != services.accuracies.end() ? found->second : game::LastAccuracy(p);
      const bool hit = shell.hitState == game::kShellHit;
      (hit ? hits : misses) += 1;
      std::printf("shell %d player %d lane %d %s accuracy %g\n", shell.serial, p,
                  shell.event->laneCode, hit ? "hit" : "miss", static_cast<double>(accuracy));
    }
    if (!playing && session.playState == game::kPlayStatePlaying) {
      playing = true;
      std::printf("play frame %llu\n", static_cast<unsigned long long>(k));
    }
    if (session.playState == game::kPlayStateResults ||
        session.playState == game::kPlayStateFailed) {
      break;
    }
    meters = {session.players[0].meter, session.players[1].meter};
  }
  const bool failed = session.playState == game::kPlayStateFailed;
  std::printf("end %s frame %llu\n", failed ? "failed" : "results",
              static_cast<unsigned long long>(k));
  std::printf("result hits %d misses %d score %lld %lld\n", hits, misses,
              static_cast<long long>(session.score[0]), static_cast<long long>(session.score[1]));
  // The results and the failure reset the meters: the line shows them as play left them.
  std::printf("meter %g %g\n", static_cast<double>(meters[0]), static_cast<double>(meters[1]));
  game::SetGameMode(g, game::kGameModeFrontEnd);
  loom::input::SetCurrentInputSystem(nullptr);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Standard output holds the tool's own lines, which callers read line by line.
  loom::logging::SetConsoleStream(loom::logging::ConsoleStream::kStderr);
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string(argv[++i]);
    };
    std::optional<std::string> v;
    if (arg == "--data" && (v = value())) {
      options.data = *v;
    } else if (arg == "--song" && (v = value())) {
      options.song = *v;
    } else if (arg == "--players" && (v = value()) && (*v == "1" || *v == "2")) {
      options.players = std::stoi(*v);
    } else if (arg == "--variant" && (v = value()) && !v->empty() &&
               v->find_first_not_of("-0123456789") == std::string::npos) {
      options.variant = std::stoi(*v);
    } else if (arg == "--pads" && (v = value())) {
      options.pads = fs::path(*v);
    } else if (arg == "--fps" && (v = value()) && std::atof(v->c_str()) > 0.0) {
      options.fps = std::atof(v->c_str());
    } else if (arg == "--events") {
      options.events = true;
    } else if (arg == "--keywords") {
      options.keywords = true;
    } else if (arg == "--list") {
      options.list = true;
    } else {
      return Usage();
    }
  }
  if (options.data.empty() || (options.song.empty() != options.list)) return Usage();

  if (!options.list) {
    std::printf(
        "services: real module, start-up, frame tick, song play, gameplay, catalogue, fireworks "
        "and audio (rendered offline); no screen scripts, fireworks threads or window\n");
  }
  // A list logs errors only, a play its warnings too.
  loom::logging::SetLogLevel(options.list ? "error" : "warn");

  // The data folder as the runtime presents it: the disc, and the song pack's items installed
  // under the content folder (the data keeps the user data root's layout there).
  loom::filesystem::DeviceTable devices(
      loom::filesystem::PathConfig{.game_data_root = options.data / "assets",
                                   .user_data_root = {},
                                   .update_data_root = {},
                                   .cache_root = {},
                                   .metadata_root = {},
                                   .config_file = {}});
  loom::memory::Memory memory;
  loom::kernel::KernelState kernel(&memory);
  kernel.MakeCurrent();

  // The module as the title's start-up loads it, then the static initialisers.
  loom::xex::XexModule module;
  const fs::path modulePath = options.data / "assets" / "default.xex";
  if (loom::Failed(loom::xex::LoadXexFile(modulePath, memory, {}, module))) {
    std::fprintf(stderr, "play_chart: cannot load the module %s\n", modulePath.string().c_str());
    return 1;
  }
  kernel.set_module(&module);
  kernel.set_title_id(module.execution.titleId);
  loom::content::ContentService content(options.data / "content", module.execution.titleId,
                                        devices);
  kernel.set_services({.content = &content});
  game::HostGameFiles files(devices);
  game::SetGameFiles(&files);
  std::string problem;
  if (loom::Failed(game::md::LoadFromImage(memory, &problem))) {
    std::fprintf(stderr, "play_chart: the module's data does not load: %s\n", problem.c_str());
    return 1;
  }
  game::RunStaticInitialisers();

  // The game's start-up on this thread, on a device that records and draws nothing.
  game::MainThreadId() = loom::kernel::GetCurrentThreadId();
  loom::gpu::DeviceConfig config;
  config.resolvePath = [&devices](std::string_view name) -> std::optional<fs::path> {
    fs::path host;
    if (loom::Failed(devices.Resolve(name, host))) return std::nullopt;
    return host;
  };
  loom::gpu::D3DDevice device(std::move(config));
  game::Display().device = &device;
  ToolNeighbours neighbours;
  ToolServices services;
  game::SetNeighbours(&neighbours);
  game::SetGameplayServices(&services);
  game::CreateSubsystems(game::Game());

  int status = 0;
  if (options.list) {
    for (int32_t n = 0; const game::Song* song = game::Catalogue().GetListItem(n); ++n) {
      std::printf("%s\n", SongBase(*song).c_str());
    }
  } else {
    status = Play(options);
  }
  // The game never frees its catalogue; the tool does, so that only real leaks are reported.
  game::SongCatalogue& catalogue = game::Catalogue();
  while (game::SongGroup* group = catalogue.GetGroup(0)) catalogue.RemoveGroup(group->id);
  game::SetGameplayServices(nullptr);
  game::SetNeighbours(nullptr);
  game::SetGameFiles(nullptr);
  std::fflush(stdout);
  return status;
}
