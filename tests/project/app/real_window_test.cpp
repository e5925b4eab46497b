// The real executable in a real X window, on a virtual X server (Xvfb) of one 1920x1080 screen:
// what the graphics page sets is the window a player gets, there and at the next start. Headless
// runs cannot show it: their dumps are always the console's picture, whatever the window.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/project/app/headless_run.h"
#include "tests/support/temp_folder.h"

namespace fwk {
namespace {

using ::testing::HasSubstr;

// The program `name` as the PATH finds it, or empty.
std::filesystem::path FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const std::filesystem::path program = std::filesystem::path(folder) / name;
    if (!folder.empty() && access(program.c_str(), X_OK) == 0) return program;
  }
  return {};
}

// A virtual X server with one screen, on the first free display; stopped when this goes.
class VirtualScreen {
 public:
  explicit VirtualScreen(const std::string& size) {
    int ends[2];
    if (pipe(ends) != 0) return;
    std::vector<std::string> texts = {"Xvfb",      "-displayfd", std::to_string(ends[1]),
                                      "-screen",   "0",          size + "x24",
                                      "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    // The server writes its display number once it takes connections; a server that cannot
    // start closes the pipe without a word.
    std::string number;
    char c = 0;
    while (pid_ != 0 && read(ends[0], &c, 1) == 1 && c != '\n') number += c;
    close(ends[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~VirtualScreen() {
    if (pid_ == 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  VirtualScreen(const VirtualScreen&) = delete;
  VirtualScreen& operator=(const VirtualScreen&) = delete;

  // ":N", or empty when the server did not start.
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = 0;
  std::string display_;
};

// A top-level window's place on the screen as the X server has it ("1280x720 at 320,180").
std::optional<std::string> WindowPlace(const std::string& display, const std::string& name,
                                       const std::filesystem::path& scratch) {
  static const std::filesystem::path xwininfo = FindOnPath("xwininfo");
  if (xwininfo.empty() ||
      RunProgram(xwininfo, {"-display", display, "-name", name}, scratch) != 0) {
    return std::nullopt;
  }
  std::ifstream in(scratch);
  int x = 0, y = 0, width = 0, height = 0, found = 0;
  for (std::string line; std::getline(in, line);) {
    const auto value = [&line](const char* key, int& out) {
      const size_t at = line.find(key);
      if (at == std::string::npos) return 0;
      out = std::stoi(line.substr(at + std::char_traits<char>::length(key)));
      return 1;
    };
    found += value("Absolute upper-left X:", x) + value("Absolute upper-left Y:", y) +
             value("Width:", width) + value("Height:", height);
  }
  if (found != 4) return std::nullopt;
  return std::to_string(width) + "x" + std::to_string(height) + " at " + std::to_string(x) + "," +
         std::to_string(y);
}

// What a run in the X window left: its exit status, its log, and every place its window was
// seen at, in order, each once where it stayed.
struct WindowRun {
  int status = -1;
  std::string log;
  std::vector<std::string> places;
};

// Runs the game with the walk `steps` in a window on `display`, asking the X server where the
// window is every tenth of a second while the game runs.
WindowRun RunInWindow(const std::filesystem::path& program, const std::filesystem::path& folder,
                      const std::string& display, const std::string& steps) {
  const std::filesystem::path walk = folder / "walk.txt";
  std::ofstream(walk) << steps;
  const std::filesystem::path log = folder / "flarewick.log";
  setenv("SDL_VIDEODRIVER", "x11", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("DISPLAY", display.c_str(), 1);
  WindowRun run;
  std::atomic<bool> ended{false};
  std::thread game([&] {
    run.status = RunProgram(program, {"--log_file=" + log.string(), "--ui_walk=" + walk.string()},
                            folder / "output.txt");
    ended = true;
  });
  while (!ended) {
    const std::optional<std::string> place = WindowPlace(display, "Flarewick", folder / "xwininfo");
    if (place && (run.places.empty() || run.places.back() != *place)) run.places.push_back(*place);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  game.join();
  // The other cases of this binary run headless.
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  unsetenv("DISPLAY");
  run.log = test::ReadWholeFile(log);
  return run;
}

// Whether `seen` holds `wanted` in their order (other places may come between).
bool SeenInOrder(const std::vector<std::string>& seen, const std::vector<std::string>& wanted) {
  size_t next = 0;
  for (const std::string& place : seen) {
    if (next < wanted.size() && place == wanted[next]) ++next;
  }
  return next == wanted.size();
}

std::string Joined(const std::vector<std::string>& places) {
  std::ostringstream text;
  for (const std::string& place : places) text << "[" << place << "] ";
  return text.str();
}

constexpr char kToGraphics[] =
    "wait Main\\TitleScreen.lua\npress START\n"
    "wait Main\\MainMenu.lua\npress DOWN\npress A\n"
    "wait Options\\Main.lua\npress DOWN\npress DOWN\npress DOWN\npress DOWN\npress DOWN\n"
    "press A\nwait Options\\Graphics.lua\n";

// On a 1920x1080 screen the window opens centred at 1280x720. Resolution 1920x1080 on the
// graphics page makes it fill the screen from its corner (not grow from where its corner was),
// and Aspect Ratio 4:3 then narrows it to 1440x1080, centred. The next start opens that window,
// crops the picture to 4:3 as the log says, and the page shows the choices it opened with.
TEST(FlarewickRealWindowTest, TheChosenWindowOpensAgainCentredOnItsScreen) {
  VirtualScreen screen("1920x1080");
  ASSERT_FALSE(screen.display().empty()) << "Xvfb (Debian package xvfb) did not start";
  ASSERT_FALSE(FindOnPath("xwininfo").empty()) << "no xwininfo (Debian package x11-utils)";
  test::TempFolder folder;
  const std::filesystem::path program = MakePortableFolder(folder.path(), true);

  const std::string choose = std::string("budget 900\n") + kToGraphics +
                             "idle 5\npress DOWN\npress RIGHT\nidle 15\n"
                             "press DOWN\npress DOWN\npress DOWN\npress DOWN\npress DOWN\n"
                             "press DOWN\npress DOWN\npress RIGHT\nidle 15\nquit\n";
  const WindowRun first = RunInWindow(program, folder.path(), screen.display(), choose);
  ASSERT_EQ(first.status, 0) << first.log;
  EXPECT_TRUE(
      SeenInOrder(first.places, {"1280x720 at 320,180", "1920x1080 at 0,0", "1440x1080 at 240,0"}))
      << Joined(first.places);
  ASSERT_FALSE(first.places.empty());
  EXPECT_EQ(first.places.back(), "1440x1080 at 240,0");
  EXPECT_THAT(first.log, HasSubstr("The presented picture is cropped to 4:3"));

  const std::filesystem::path again = folder.path() / "again";
  std::filesystem::create_directories(again);
  const WindowRun second = RunInWindow(program, again, screen.display(),
                                       std::string("budget 400\n") + kToGraphics + "quit\n");
  ASSERT_EQ(second.status, 0) << second.log;
  EXPECT_EQ(second.places, std::vector<std::string>{"1440x1080 at 240,0"}) << Joined(second.places);
  EXPECT_THAT(second.log, HasSubstr("guest video mode 1920x1080, window 1440x1080, crop 4:3"));
  EXPECT_THAT(second.log, HasSubstr("The presented picture is cropped to 4:3"));
  EXPECT_THAT(second.log, HasSubstr("Resolution: 1920x1080 |"));
  EXPECT_THAT(second.log, HasSubstr("Aspect Ratio: 4:3 |"));
}

}  // namespace
}  // namespace fwk
