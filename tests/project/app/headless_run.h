// tests/project/app/headless_run.h: runs the real flarewick executable from a portable folder
// made for the case, without a display.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "game/module_data.h"
#include "runtime/image/image_file.h"
#include "runtime/memory/endian.h"
#include "tests/support/temp_folder.h"

extern char** environ;

namespace fwk {

// Walk steps from the title to the Visualiser's HUD, through the game-type screen's steered
// entry (session type 6).
inline constexpr char kWalkToVisualiserHud[] =
    "wait Main\\TitleScreen.lua\npress START\n"
    "wait Main\\MainMenu.lua\npress A\n"
    "wait Main\\SpChooseGameType.lua\npress DOWN\npress DOWN\npress DOWN\npress A\n"
    "wait Ingame\\Hud_Visualiser.lua\n";

// How long a run may take before it counts as hung: a data build, a script, a run that ends
// before its frame loop or after a few hundred frames (exit_after_frames presents them all,
// however slowly they come).
inline constexpr std::chrono::seconds kRunLimit{600};

// A run's process limit from the frames it is told to take (a walk's budget, exit_after_frames):
// the start-up before the first frame and the shutdown after the last, then a second a frame. A
// walk's budget is about twice what its frames come to; the runs go on the fixed frame step
// (GameRunArguments), so a slower machine draws the same frames of a walk, each taking longer: a
// sanitiser build draws one in about a quarter of a second on an idle 8-core machine and about
// three times that beside sixteen busy loops, well within the two seconds the allowance holds
// for each. Only a game that has stopped presenting frames, or never starts, gets there.
inline constexpr std::chrono::seconds kWalkStartAndEnd{240};
inline constexpr std::chrono::milliseconds kWalkFrameAllowance{1000};
inline std::chrono::seconds WalkLimit(uint32_t budgetFrames) {
  return kWalkStartAndEnd +
         std::chrono::duration_cast<std::chrono::seconds>(kWalkFrameAllowance * budgetFrames);
}

// The frames a run of the game is told to take: the budget step of its walk file (ui_walk) or
// its exit_after_frames; none for anything else.
inline std::optional<uint32_t> FramesOfRun(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    for (const std::string flag : {"--exit_after_frames=", "--ui_walk="}) {
      if (argument.rfind(flag, 0) != 0) continue;
      std::string value = argument.substr(flag.size());
      if (flag == "--ui_walk=") {
        std::ifstream walk(value);
        value.clear();
        for (std::string line; value.empty() && std::getline(walk, line);) {
          if (line.rfind("budget ", 0) == 0) value = line.substr(7);
        }
      }
      const unsigned long frames = std::strtoul(value.c_str(), nullptr, 10);
      if (frames != 0) return static_cast<uint32_t>(frames);
    }
  }
  return std::nullopt;
}

// Whether the arguments start a run of the game that presents frames for a check (a walk, a
// frame count).
inline bool IsFrameRun(const std::vector<std::string>& arguments) {
  return std::any_of(arguments.begin(), arguments.end(), [](const std::string& argument) {
    return argument.rfind("--ui_walk=", 0) == 0 || argument.rfind("--exit_after_frames=", 0) == 0;
  });
}

// The game time a presented frame of a check stands for: a tenth of a second. A sanitiser build
// draws about 7 frames a second on an idle machine, so a walk takes about the wall time it took
// when the clocks ran by the wall clock; the screens' clock counts at most 0.1 s a frame, so it
// keeps pace with the music; and a press made at a music time reaches the game within a step of
// it, closer than the eighth of a second a perfect hit allows.
inline constexpr uint32_t kCheckFrameRate = 10;

// The video mode a run that presents frames for a check is given unless it names its own: a
// quarter of the console's 1280x720 each way. The game sizes its targets from the mode and keeps
// its interface's layout, so a check of what the game does, logs, keeps or lays out (the
// `.texts` beside a dump are in interface units) judges the same; each frame has a sixteenth of
// the pixels to shade, which is most of what a frame costs in software. A check that reads a
// frame's pixels runs at the console's own mode (kFullVideoMode) and reads it with ReadDump.
inline constexpr char kCheckVideoMode[] = "--check_video_mode=320x180";
inline constexpr char kFullVideoMode[] = "--check_video_mode=1280x720";

// A run at kFullVideoMode draws only the frames its dumps write (and those a dump may come at):
// the others are stepped as before, and a dump of one not drawn fails the walk. Most of such a
// run's time is the frames no check looks at; the runs at kCheckVideoMode draw every frame.
inline constexpr char kDrawReadFrames[] = "--check_draw_read_frames=true";

// `arguments` with kFullVideoMode.
inline std::vector<std::string> WithFullVideoMode(std::vector<std::string> arguments) {
  arguments.push_back(kFullVideoMode);
  return arguments;
}

// The arguments a run is started with: a run of the game that presents frames for a check goes
// on the fixed frame step (fixed_frame_rate, kCheckFrameRate), its clocks and music moving a
// step a presented frame, so what it judges (a press on its beat, a screen's timer, the frame a
// dump shows) is the same however fast the machine draws; frames are presented as fast as they
// are drawn. The wall-clock limits (RunLimit, the walk's ceiling) stay as they are. A run that
// names its own step (--fixed_frame_rate=0 for the wall clock a player's game runs by) keeps it.
// Such a run is also given kCheckVideoMode unless it names a video mode.
inline std::vector<std::string> GameRunArguments(const std::vector<std::string>& arguments) {
  std::vector<std::string> run = arguments;
  const auto names = [&arguments](const char* flag) {
    return std::any_of(arguments.begin(), arguments.end(),
                       [flag](const std::string& a) { return a.rfind(flag, 0) == 0; });
  };
  if (IsFrameRun(arguments) && !names("--fixed_frame_rate=")) {
    run.push_back("--fixed_frame_rate=" + std::to_string(kCheckFrameRate));
  }
  if (IsFrameRun(arguments) && !names("--check_video_mode=")) {
    run.push_back(kCheckVideoMode);
  }
  if (IsFrameRun(arguments) && !names("--check_draw_read_frames") &&
      std::find(arguments.begin(), arguments.end(), kFullVideoMode) != arguments.end()) {
    run.push_back(kDrawReadFrames);
  }
  return run;
}

// How long a run may take: kRunLimit, or more where the frames it is told to take need it.
inline std::chrono::seconds RunLimit(const std::vector<std::string>& arguments) {
  const std::optional<uint32_t> frames = FramesOfRun(arguments);
  return frames ? std::max(kRunLimit, WalkLimit(*frames)) : kRunLimit;
}

// The rows of the menus a walk visited, as its log names them ("menu rows: a | b | c"), and the
// spinner rows of its pages ("spinner rows: Vibration: Off | Sound Volume: 7"): no two rows of
// one menu may read the same, nor two spinners of one page carry one title, or a player cannot
// tell the choices apart.
inline void ExpectMenuRowsDistinct(const std::string& log) {
  constexpr std::string_view kBetween = " | ";
  for (const std::string_view kind : {"menu rows: ", "spinner rows: "}) {
    const bool spinners = kind == "spinner rows: ";
    size_t at = 0;
    while ((at = log.find(kind, at)) != std::string::npos) {
      const size_t end = std::min(log.find('\n', at), log.size());
      const std::string rows = log.substr(at + kind.size(), end - at - kind.size());
      std::vector<std::string> labels;
      for (size_t start = 0; start <= rows.size();) {
        const size_t next = std::min(rows.find(kBetween, start), rows.size());
        const std::string row = rows.substr(start, next - start);
        labels.push_back(spinners ? row.substr(0, row.find(": ")) : row);
        start = next + kBetween.size();
      }
      std::sort(labels.begin(), labels.end());
      const auto repeated = std::adjacent_find(labels.begin(), labels.end());
      EXPECT_EQ(repeated, labels.end()) << "two rows of one " << (spinners ? "page" : "menu")
                                        << " read \"" << *repeated << "\": " << rows;
      at = end;
    }
  }
}

// Runs `program` with `arguments` (GameRunArguments), its output into `output`; the exit status,
// or -1 when it did not exit normally. A walk's log (ui_walk with log_file) is checked for menus
// whose rows repeat a label (ExpectMenuRowsDistinct). A run still going after its limit
// (RunLimit) is killed and fails the case, which then reports what it can (its log) rather than
// being ended whole by the test runner.
inline int RunProgram(const std::filesystem::path& program,
                      const std::vector<std::string>& arguments,
                      const std::filesystem::path& output) {
  const std::chrono::seconds limit = RunLimit(arguments);
  std::vector<std::string> texts = {program.string()};
  const std::vector<std::string> run = GameRunArguments(arguments);
  texts.insert(texts.end(), run.begin(), run.end());
  std::vector<char*> argv;
  for (std::string& text : texts) {
    argv.push_back(text.data());
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    return -1;
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  for (;;) {
    const pid_t ended = waitpid(pid, &status, WNOHANG);
    if (ended == pid) break;
    if (ended < 0) return -1;
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << program << " was still running after " << limit.count()
                    << " s and was killed";
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  bool walks = false;
  std::optional<std::filesystem::path> log;
  for (const std::string& argument : arguments) {
    walks = walks || argument.rfind("--ui_walk=", 0) == 0;
    if (argument.rfind("--log_file=", 0) == 0) log = argument.substr(11);
  }
  if (walks && log) ExpectMenuRowsDistinct(test::ReadWholeFile(*log));
  if (!WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A float entry of a copied game module and the value it is given instead of its built one.
struct ModuleValue {
  const char* name;
  float built;
  float patched;
};

// Rewrites float entries of a copy's module (stored uncompressed), found through the synthetic
// marker at the end of the stand-in range; each must hold its built value first.
inline void PatchModule(const std::filesystem::path& module,
                        const std::vector<ModuleValue>& values) {
  namespace md = game::md;
  std::string bytes = test::ReadWholeFile(module);
  const size_t marker = bytes.find(md::kSyntheticMarker);
  ASSERT_NE(marker, std::string::npos) << module;
  const size_t base = marker - (md::kSyntheticMarkerAddress - md::kImageBase);
  for (const ModuleValue& value : values) {
    const md::EntryInfo* entry = md::FindEntry(value.name);
    ASSERT_NE(entry, nullptr) << value.name;
    char* at = bytes.data() + base + (entry->address - md::kImageBase);
    ASSERT_EQ(std::bit_cast<float>(loom::memory::ReadBE32(at)), value.built) << value.name;
    loom::memory::WriteBE32(at, std::bit_cast<uint32_t>(value.patched));
  }
  std::ofstream(module, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The lit windows of the island's buildings take a new colour about once a second, drawn from
// the game's random numbers, and how many have been drawn by a given frame depends on how fast
// the machine ran the screens before it: a copy of the built data whose window colours stay at
// rest (their target scale 0) gives the same frame on every machine, as the goldens need.
inline void HoldTheWindowColoursStill(const std::filesystem::path& assets) {
  game::md::LoadSynthetic();
  PatchModule(assets / "default.xex",
              {{"historyTargetScale", game::md::Data().historyTargetScale, 0.0f}});
}

// A portable folder as the player gets it: the executable beside the game data. The executable
// is linked rather than copied where the file system allows. The built data's window colours are
// held still (HoldTheWindowColoursStill).
inline std::filesystem::path MakePortableFolder(
    const std::filesystem::path& root, bool with_game_data,
    const std::filesystem::path& assets = std::filesystem::path(FWK_GAMEDATA_DIR) / "assets") {
  const std::filesystem::path folder = root / "resources";
  std::filesystem::create_directories(folder);
  const std::filesystem::path built = std::filesystem::path(FWK_BINARY_DIR) / "flarewick";
  std::error_code error;
  std::filesystem::create_hard_link(built, folder / "flarewick", error);
  if (error) {
    std::filesystem::copy_file(built, folder / "flarewick");
  }
  if (with_game_data) {
    std::filesystem::copy(assets, folder / "assets", std::filesystem::copy_options::recursive);
    if (assets == std::filesystem::path(FWK_GAMEDATA_DIR) / "assets") {
      HoldTheWindowColoursStill(folder / "assets");
    }
  }
  return folder / "flarewick";
}

// What a headless walk left: the exit status and the text of its log.
struct WalkRun {
  int status = -1;
  std::string log;
};

// Runs `program` headless (offscreen video, dummy audio) through the walk `steps`, written to
// `folder` with the log and the output beside it; `extra` are further arguments (flags).
inline WalkRun RunHeadlessWalk(const std::filesystem::path& program,
                               const std::filesystem::path& folder, const std::string& steps,
                               const std::vector<std::string>& extra = {}) {
  const std::filesystem::path walk = folder / "walk.txt";
  std::ofstream(walk) << steps;
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const std::filesystem::path log = folder / "flarewick.log";
  WalkRun run;
  std::vector<std::string> arguments = {"--log_file=" + log.string(), "--ui_walk=" + walk.string()};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  run.status = RunProgram(program, arguments, folder / "output.txt");
  run.log = test::ReadWholeFile(log);
  return run;
}

// The text after "<key> = " on the first line of the configuration file `config` that starts
// so (whatever its table), or nothing.
inline std::optional<std::string> ConfigValue(const std::filesystem::path& config,
                                              const std::string& key) {
  std::ifstream in(config);
  std::string line;
  const std::string start = key + " = ";
  while (std::getline(in, line)) {
    if (line.rfind(start, 0) == 0) return line.substr(start.size());
  }
  return std::nullopt;
}

// A rectangle of a dumped frame in window pixels.
struct PixelRect {
  uint32_t x0, y0, x1, y1;
};

// How many pixels of `rect` pass `test` (r, g, b).
template <typename Test>
inline uint32_t CountPixels(const loom::image::RgbaImage& image, PixelRect rect, Test test) {
  uint32_t n = 0;
  for (uint32_t y = rect.y0; y < rect.y1 && y < image.height; ++y) {
    for (uint32_t x = rect.x0; x < rect.x1 && x < image.width; ++x) {
      const uint8_t* p = &image.rgba[(size_t{y} * image.width + x) * 4];
      n += test(p[0], p[1], p[2]) ? 1 : 0;
    }
  }
  return n;
}

// The RGBA pixels of `rect`, row after row; `rect` lies inside the image.
inline std::vector<uint8_t> CropPixels(const loom::image::RgbaImage& image, PixelRect rect) {
  std::vector<uint8_t> rgba;
  for (uint32_t y = rect.y0; y < rect.y1; ++y) {
    const uint8_t* row = &image.rgba[(size_t{y} * image.width + rect.x0) * 4];
    rgba.insert(rgba.end(), row, row + size_t{rect.x1 - rect.x0} * 4);
  }
  return rgba;
}

// The columns of window row `y` that a panel across the window's middle covers: the run of
// pixels either side of the middle that keep the colour of the middle's pixel (a panel is opaque
// and of one colour, whatever that colour is), as [first, last].
inline std::pair<uint32_t, uint32_t> PanelColumns(const loom::image::RgbaImage& image, uint32_t y) {
  const auto at = [&image, y](uint32_t x) {
    return &image.rgba[(size_t{y} * image.width + x) * 4];
  };
  const uint8_t* middle = at(image.width / 2);
  const auto same = [&](uint32_t x) {
    const uint8_t* p = at(x);
    return std::abs(p[0] - middle[0]) <= 4 && std::abs(p[1] - middle[1]) <= 4 &&
           std::abs(p[2] - middle[2]) <= 4;
  };
  uint32_t first = image.width / 2, last = image.width / 2;
  while (first > 0 && same(first - 1)) --first;
  while (last + 1 < image.width && same(last + 1)) ++last;
  return {first, last};
}

// A line of text a dumped frame drew, as the walk writes it beside the frame (<frame>.texts): its
// glyphs' box in window pixels of a frame `width` x `height` (the 640 x 480 interface stretched
// over the whole frame), whether a popup drew it, and its text.
struct ShownText {
  PixelRect box;
  bool popup = false;
  std::string text;
};

inline std::vector<ShownText> ReadShownTexts(const std::filesystem::path& frame, uint32_t width,
                                             uint32_t height) {
  std::vector<ShownText> texts;
  std::ifstream in(frame.string() + ".texts");
  EXPECT_TRUE(in.good()) << frame << ": no texts beside it";
  const double across = width / 640.0, down = height / 480.0;
  const auto window = [](double v, uint32_t limit) {
    return static_cast<uint32_t>(std::clamp(v, 0.0, static_cast<double>(limit)));
  };
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::string layer;
    if (!(words >> x0 >> y0 >> x1 >> y1 >> layer)) continue;
    ShownText text;
    text.box = {window(std::floor(x0 * across), width), window(std::floor(y0 * down), height),
                window(std::ceil(x1 * across), width), window(std::ceil(y1 * down), height)};
    text.popup = layer == "popup";
    std::getline(words >> std::ws, text.text);
    texts.push_back(text);
  }
  return texts;
}

// The texts alone, in the order drawn.
inline std::vector<std::string> ShownWords(const std::vector<ShownText>& texts) {
  std::vector<std::string> words;
  for (const ShownText& text : texts) words.push_back(text.text);
  return words;
}

// A dumped frame whose pixels a check reads must come from a run at the console's own mode
// (kFullVideoMode), or the rectangles and measures of the check would fall on a smaller frame.
inline void ExpectConsoleSized(const loom::image::RgbaImage& image,
                               const std::filesystem::path& path) {
  EXPECT_TRUE(image.width == 1280 && image.height == 720)
      << path << " is " << image.width << "x" << image.height
      << ": a check that reads pixels runs the game with " << kFullVideoMode;
}

// A frame the walk or the dump flag wrote, for a check of its pixels (ExpectConsoleSized).
inline loom::image::RgbaImage ReadDump(const std::filesystem::path& path) {
  std::string error;
  std::optional<loom::image::RgbaImage> image = loom::image::ReadImageFile(path, &error);
  EXPECT_TRUE(image.has_value()) << path << ": " << error;
  if (image) ExpectConsoleSized(*image, path);
  return image.value_or(loom::image::RgbaImage{});
}

}  // namespace fwk
