// play_chart: plays a song's chart headless through the song-play frame order and prints what
// every shell came to.
//
//   play_chart --data <folder> --song <console base path> [--players 1|2] [--variant N]
//              [--pads <file>] [--fps 60] [--events] [--keywords]
//   play_chart --data <folder> --list
//
// <folder> is the data folder make_gamedata writes (its assets and content). The chart and the
// tracks are the song's base path plus the level-0 chart text and the track texts. Frame k has the
// music time k / fps; the song lasts until its last hit plus 2 s. Pad file lines:
// "<frame> <port> <buttons hex> [lt rt lx ly rx ry]", held until that port's next line; "#"
// starts a comment. Player p plays on port p.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "game/flow/game_instance.h"
#include "game/flow/session_settings.h"
#include "game/foundation/host_game_files.h"
#include "game/foundation/scene_list.h"
#include "game/gameplay/chart.h"
#include "game/gameplay/chart_events.h"
#include "game/gameplay/chart_tuning.h"
#include "game/gameplay/gameplay_services.h"
#include "game/gameplay/rhythm.h"
#include "game/gameplay/tab_table.h"
#include "game/module_data.h"
#include "runtime/filesystem/device_table.h"
#include "runtime/input/input_system.h"
#include "runtime/input/scripted_input_driver.h"
#include "runtime/input/xinput_api.h"
#include "tools/common/synthetic_songs.h"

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
      if (good) pad.port = static_cast<uint32_t>(std::stoul(w[1], &used)), good = used == w[1].size() && pad.port < 4;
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

// The shell pool's stand-in: a shell per launch with a scene node in the timeline's list; a shell
// whose life minus the frame time is no longer above 0.0 resolves through its event and goes.
class ChartPlayServices final : public game::GameplayServices {
 public:
  struct Shell {
    int32_t number;
    game::ShellRecord record;
    game::SceneNode* node;
  };

  void SetLength(float length) { length_ = length; }

  void PostMessage(std::string_view, float, float) override {}
  void PlaySound(int32_t, bool, uint8_t, int32_t, float) override {}
  game::SoundInstance* PlaySoundEx(int32_t, bool, uint8_t, int32_t, float) override { return nullptr; }
  void PlayLoop(game::SoundInstance&) override {}
  void ReleaseVoice(game::SoundInstance&) override {}
  void SetInstanceVolume(game::SoundInstance&, float) override {}
  void PlayNextOfFourSounds(game::LoopVoiceSet&, float) override {}
  game::ParameterTable* PickRandomCatalogueEntry(int32_t, uint8_t) override { return nullptr; }
  int32_t HasMusicReachedTime() override { return 0; }
  float MusicTimeFromLoopStart(float time) override { return time; }
  float MusicLoopStartSeconds() override { return 0.0f; }
  float MusicLoopLengthSeconds() override { return length_; }
  float MusicLoopEndSeconds() override { return length_; }
  float MusicLengthSeconds() override { return length_; }
  bool MusicIsInsideLoop() override { return false; }
  // The tracks as straight lines from their first key to their last.
  game::Vector3 EvaluateKeyframeTrack(const game::KeyframeTrack& track, uint8_t, float time) override {
    if (track.keys.empty()) return {};
    const game::Vector3& a = track.keys.front();
    const game::Vector3& b = track.keys.back();
    const float f = track.duration > 0.0f ? time / track.duration : 0.0f;
    return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f};
  }
  game::Vector3 EvaluateMusicTimedTrack(int track, uint8_t mode, float time) override {
    return EvaluateKeyframeTrack(game::Game().tracks[static_cast<size_t>(track)], mode, time);
  }
  void LaunchShell(const game::Vector3& launch, const game::Vector3& burst, int32_t laneCode,
                   uint32_t laneMask, game::ChartEvent& event, uint8_t, float flightTime,
                   float life) override {
    game::PlayTimeline* timeline = game::CurrentPlayTimeline();
    if (timeline == nullptr || timeline->sceneList == nullptr) return;
    Shell& shell = shells_.emplace_back();
    shell.number = game::ShellCounter();
    event.launchSerial = game::ShellCounter()++;
    shell.record.motionKind = 0;
    shell.record.laneMask = static_cast<uint8_t>(laneMask);
    shell.record.lane = static_cast<uint8_t>(laneCode);
    shell.record.hitState = 2;
    shell.record.remaining = life;
    shell.record.position = launch;
    shell.record.chartEvent = &event;
    shell.node = game::CreateSceneNode(*timeline->sceneList, launch, burst, &event, flightTime);
    shell.node->SetTarget(&shell.record, frame_);
  }
  void SpawnEffect(game::ShellRecord&, int32_t, int32_t, int32_t, game::ParameterTable*, int32_t,
                   float, float) override {}
  void TickEffectCountdowns() override {}

  // The point-sprite update of one frame.
  void UpdateShells(float dt) {
    for (auto it = shells_.begin(); it != shells_.end();) {
      Shell& shell = *it;
      if (shell.record.remaining - dt > 0.0f) {
        shell.record.remaining = shell.record.remaining - dt;
        shell.record.age = shell.record.age + dt;
        ++it;
        continue;
      }
      auto* event = static_cast<game::ChartEvent*>(shell.node->launcher);
      if (event != nullptr) {
        event->ResolveShell(shell.record);
        const bool hit = shell.record.hitState == 0;
        (hit ? hits : misses) += 1;
        std::printf("shell %d player %d lane %d %s accuracy %g\n", shell.number, event->playerIndex,
                    event->laneCode, hit ? "hit" : "miss",
                    static_cast<double>(game::LastAccuracy(event->playerIndex)));
      }
      if (game::PlayTimeline* timeline = game::CurrentPlayTimeline(); timeline->sceneList != nullptr) {
        timeline->sceneList->RemoveAndDelete(shell.node);
      }
      it = shells_.erase(it);
    }
  }

  game::SceneFrame& frame() { return frame_; }
  int hits = 0;
  int misses = 0;

 private:
  float length_ = 0.0f;
  std::list<Shell> shells_;
  game::SceneFrame frame_;
};

void PrintKeywords() {
  const auto& md = game::md::Data();
  std::printf("tempo\t%s\nsecond\t%s\noffset\t%s\nwindow\t%s\nprefix\t%s\nbonus\t%s\nmod4\t%s\nmod8\t%s\n",
              md.kChartTempoKeyword.c_str(), md.kChartSecondKeyword.c_str(),
              md.kChartOffsetKeyword.c_str(), md.kChartWindowKeyword.c_str(),
              md.kChartPrefixKeyword.c_str(), md.kChartBonusKeyword.c_str(),
              md.kChartModifier4Keyword.c_str(), md.kChartModifier8Keyword.c_str());
  for (size_t k = 0; k < md.kChartKindKeywords.size(); ++k) {
    std::printf("kind%c\t%s\n", static_cast<char>('A' + k), md.kChartKindKeywords[k].c_str());
  }
  constexpr int kLaneCodes[7] = {0, 2, 4, 6, 8, 9, 10};
  for (size_t k = 0; k < md.kChartLaneKeywords.size(); ++k) {
    std::printf("lane%d\t%s\n", kLaneCodes[k], md.kChartLaneKeywords[k].c_str());
  }
}

// The last hit of the chart, read as the loader reads it; -1.0 for none.
float LastHit(const std::string& chart) {
  game::TabTable table;
  if (!game::LoadTabTable(table, chart)) return -1.0f;
  game::ChartTuning tuning = game::CurrentChartTuning();
  game::ReadChartHeader(table, tuning);
  float last = -1.0f;
  for (int32_t r = game::kFirstChartRow; r < table.rows; ++r) {
    game::ChartRow row;
    if (game::ReadChartRow(table, r, tuning, true, row) && row.hitTime > last) last = row.hitTime;
  }
  return last;
}

int Play(const Options& options) {
  const auto& md = game::md::Data();
  std::printf("services: gameplay real; music clock, shell pool, tracks, sounds and fireworks doubles\n");
  if (options.keywords) PrintKeywords();
  std::vector<PadLine> pads;
  if (options.pads && !ReadPads(*options.pads, pads)) return 2;

  ChartPlayServices services;
  game::SetGameplayServices(&services);
  const std::string chart = options.song + md.kSongChartTexts[0];
  const float last = LastHit(chart);
  if (last < 0.0f) {
    std::fprintf(stderr, "play_chart: %s has no chart rows\n", chart.c_str());
    game::SetGameplayServices(nullptr);
    return 1;
  }
  const float length = last + 2.0f;
  services.SetLength(length);

  game::GameInstance& g = game::Game();
  g.songPaths.paths = {chart, options.song + md.kSongEyeTrackText,
                       options.song + md.kSongTargetTrackText, options.song + md.kSongLaunchSiteText};
  game::SessionSettings& session = game::Session();
  game::SetSessionStartValues(session);
  session.playerCount = options.players;
  session.onePlayerVariant = options.players == 1 ? options.variant : -1;
  session.twoPlayerVariant = options.players == 2 ? options.variant : -1;
  session.levelIndex = 0;
  session.flagB = 0;
  game::ResetPlayerScoring(session);

  game::PlayTimeline timeline;
  game::ResetPlayTimeline(timeline);
  game::LoadChart(timeline, chart);
  timeline.Restart(0.0f);
  timeline.active = 1;
  session.playState = 1;
  if (options.events) {
    int n = 0;
    for (const auto& e : timeline.events) {
      std::printf("event %d player %d section %d lane %d hit %g\n", n++, e->playerIndex,
                  e->section, e->laneCode, static_cast<double>(e->hitTime));
    }
  }

  loom::input::InputSystem input;
  auto driver = std::make_unique<loom::input::ScriptedInputDriver>();
  loom::input::ScriptedInputDriver* scripted = driver.get();
  input.AddDriver(std::move(driver));
  loom::input::SetCurrentInputSystem(&input);
  for (uint32_t port = 0; port < static_cast<uint32_t>(options.players); ++port) scripted->Connect(port);
  game::InitPads(g.pads);

  static constexpr uint32_t kLaneInputs[4][3] = {{1, 4, 1}, {2, 5, 3}, {4, 6, 2}, {8, 7, 0}};
  const double dt = 1.0 / options.fps;
  size_t nextPad = 0;
  for (uint64_t k = 0;; ++k) {
    const auto t = static_cast<float>(static_cast<double>(k) * dt);
    if (t > length) break;
    while (nextPad < pads.size() && pads[nextPad].frame <= k) {
      scripted->SetGamepad(pads[nextPad].port, pads[nextPad].state);
      ++nextPad;
    }
    game::UpdatePads(g.pads);
    g.loopTime = g.songTime = t;
    for (int p = 0; p < options.players; ++p) {
      const game::PadState& pad = g.pads[static_cast<size_t>(p)];
      for (const auto& lane : kLaneInputs) {
        if (pad.WasPressed(lane[1]) || pad.WasPressed(lane[2])) {
          timeline.laneMasks[static_cast<size_t>(p)] |= lane[0];
          timeline.pressMasks[static_cast<size_t>(p)] |= lane[0];
        }
      }
    }
    services.UpdateShells(static_cast<float>(dt));
    game::SceneFrame& frame = services.frame();
    frame.musicTime = t;
    frame.laneMasks[0] = timeline.laneMasks[0];
    frame.laneMasks[1] = timeline.laneMasks[1];
    frame.clockValue = game::PlayClock().latest;
    frame.playerCount = session.playerCount;
    frame.onePlayerVariant = session.onePlayerVariant;
    frame.flightLinear = true;
    frame.projectForHitBand = [](const game::Vector3& p) { return p; };
    timeline.sceneList->UpdateAll(frame);
    timeline.Step(t);
    for (game::PlayerState& player : session.players) player.UpdateMeterCues(static_cast<float>(dt));
  }
  std::printf("result hits %d misses %d score %lld %lld\n", services.hits, services.misses,
              static_cast<long long>(session.score[0]), static_cast<long long>(session.score[1]));
  std::printf("meter %g %g\n", static_cast<double>(session.players[0].meter),
              static_cast<double>(session.players[1].meter));
  loom::input::SetCurrentInputSystem(nullptr);
  game::SetGameplayServices(nullptr);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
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

  game::md::LoadSynthetic();
  // The data folder's devices: the disc and the song pack's groups.
  loom::filesystem::DeviceTable devices;
  devices.Mount("game", options.data / "assets");
  for (const tools::SyntheticSongGroup& group : tools::kSyntheticSongGroups) {
    if (group.id == 0) continue;
    devices.Mount("pack" + std::to_string(group.id), options.data / std::string(group.hostFolder));
  }
  game::HostGameFiles files(devices);
  game::SetGameFiles(&files);

  if (options.list) {
    const auto& md = game::md::Data();
    for (const tools::SyntheticSong& song : tools::kSyntheticSongs) {
      const fs::path chart = options.data / std::string(tools::SyntheticGroupOf(song).hostFolder) /
                             (std::string(tools::SyntheticSongFilePart(song)) + md.kSongChartTexts[0]);
      if (fs::exists(chart)) std::printf("%s\n", tools::SyntheticSongStem(song).c_str());
    }
    game::SetGameFiles(nullptr);
    return 0;
  }
  const int status = Play(options);
  game::SetGameFiles(nullptr);
  return status;
}
