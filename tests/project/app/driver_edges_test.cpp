// The real executable where it meets the graphics driver and the display: a damaged UI shader
// file of the game data, a driver without OpenGL 4.5, an error reply of the X display at start-up
// and an X display that goes away while the game runs. The X cases run on an Xvfb server of their
// own (skipped where Xvfb is not installed).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/project/app/headless_run.h"
#include "tests/support/temp_folder.h"

namespace fwk {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr char kXvfb[] = "/usr/bin/Xvfb";

// Environment variables set for one case and put back as they were after it.
class ScopedEnvironment {
 public:
  ScopedEnvironment(std::initializer_list<std::pair<const char*, const char*>> values) {
    for (const auto& [name, value] : values) {
      const char* before = std::getenv(name);
      saved_.push_back({name, before ? std::optional<std::string>(before) : std::nullopt});
      if (value != nullptr) {
        setenv(name, value, 1);
      } else {
        unsetenv(name);
      }
    }
  }
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// An Xvfb server on a display number of its choosing (-displayfd), ended with the object unless
// the case ends it first.
class XServer {
 public:
  XServer() {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> texts = {kXvfb, "-displayfd",  "3",         "-screen",
                                      "0",   "1280x720x24", "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&pid_, kXvfb, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_ends[1]);
    if (spawned != 0) {
      pid_ = 0;
      close(pipe_ends[0]);
      return;
    }
    // The server writes its display number once it accepts connections.
    std::string number;
    char c = 0;
    while (read(pipe_ends[0], &c, 1) == 1 && c != '\n') number += c;
    close(pipe_ends[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~XServer() { End(); }

  const std::string& display() const { return display_; }
  void End() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }

 private:
  pid_t pid_ = 0;
  std::string display_;
};

// A portable folder in `folder` (its game data changed by `change`, when given) and a run of a
// few frames in it: the exit status, its log and what it wrote to its standard streams.
struct ShortRun {
  int status = -1;
  std::string log;
  std::string output;
};
template <typename Change>
ShortRun RunBriefly(const test::TempFolder& folder, Change change) {
  const fs::path program = MakePortableFolder(folder.path(), true);
  change(program.parent_path() / "assets");
  const fs::path log = folder.path() / "flarewick.log";
  ShortRun run;
  run.status = RunProgram(program, {"--log_file=" + log.string(), "--exit_after_frames=30"},
                          folder.path() / "output.txt");
  run.log = test::ReadWholeFile(log);
  run.output = test::ReadWholeFile(folder.path() / "output.txt");
  return run;
}
ShortRun RunBriefly(const test::TempFolder& folder) {
  return RunBriefly(folder, [](const fs::path&) {});
}

// A damaged UI shader file is damaged game data: named in the log, then the disc-error screen
// (status 3), never menus without their texts or panels.
TEST(FlarewickDriverEdgesTest, ADamagedUIShaderFileEndsAtTheDiscErrorScreen) {
  const ScopedEnvironment env({{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}});
  for (const char* name : {"UIAlternate.psu", "UIMultiTexture.vsu"}) {
    SCOPED_TRACE(name);
    test::TempFolder folder;
    const auto [status, text, output] = RunBriefly(folder, [name](const fs::path& assets) {
      const fs::path shader = assets / "UI" / "Shaders" / name;
      std::string bytes = test::ReadWholeFile(shader);
      ASSERT_GT(bytes.size(), 5u);
      for (size_t k = 0; k < 5; ++k) bytes[k] = static_cast<char>(bytes[k] ^ 0x5A);
      std::ofstream(shader, std::ios::binary | std::ios::trunc) << bytes;
    });
    EXPECT_EQ(status, 3) << text;
    EXPECT_THAT(text, HasSubstr(std::string("The UI shader file game:\\UI\\Shaders\\") + name +
                                " cannot be loaded"));
    EXPECT_THAT(text, HasSubstr("Disc error"));
    EXPECT_THAT(text, Not(HasSubstr("Frame loop started")));
  }
}

// A driver without OpenGL 4.5 (an older version, or none at all) is said in a box (logged, with
// no display to show it on) and in the log, and the run ends with its own status before the game
// starts, never running on with nothing drawn.
TEST(FlarewickDriverEdgesTest, WithoutOpenGL45ABoxSaysSoAndTheRunEndsWithItsStatus) {
  struct Driver {
    const char* name;
    const char* value;
  } const drivers[] = {{"MESA_GL_VERSION_OVERRIDE", "3.3"}, {"GALLIUM_DRIVER", "bogus"}};
  for (const Driver& driver : drivers) {
    SCOPED_TRACE(driver.name);
    const ScopedEnvironment env({{"SDL_VIDEODRIVER", "offscreen"},
                                 {"SDL_AUDIODRIVER", "dummy"},
                                 {driver.name, driver.value}});
    test::TempFolder folder;
    const auto [status, text, output] = RunBriefly(folder);
    EXPECT_EQ(status, 5) << text;
    EXPECT_THAT(text, HasSubstr("Message box not shown (no display): The graphics driver offers "
                                "no OpenGL 4.5"));
    EXPECT_THAT(text, Not(HasSubstr("only records")));
    EXPECT_THAT(text, Not(HasSubstr("Frame loop started")));
  }
}

// On an X display whose driver cannot make a context, the error reply the display sends during
// start-up is logged and the start-up goes on to say what is missing: the log is written and the
// run ends with the status of a missing OpenGL 4.5.
TEST(FlarewickDriverEdgesTest, AnXErrorAtStartUpIsLoggedAndTheRunEndsWithItsStatus) {
  if (!fs::exists(kXvfb)) GTEST_SKIP() << "Xvfb is not installed";
  XServer server;
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
  const ScopedEnvironment env({{"DISPLAY", server.display().c_str()},
                               {"SDL_VIDEODRIVER", nullptr},
                               {"SDL_AUDIODRIVER", "dummy"},
                               {"GALLIUM_DRIVER", "bogus"}});
  test::TempFolder folder;
  const auto [status, text, output] = RunBriefly(folder);
  EXPECT_EQ(status, 5) << output;
  EXPECT_THAT(text, HasSubstr("[error] X error "));
  EXPECT_THAT(text, HasSubstr("The graphics driver offers no OpenGL 4.5"));
}

// An X display that goes away while the game runs ends it through the normal shutdown: the line
// saying so, the title terminated, the statistics database closed (no -wal or -shm left).
TEST(FlarewickDriverEdgesTest, ALostDisplayEndsTheRunThroughTheNormalShutdown) {
  if (!fs::exists(kXvfb)) GTEST_SKIP() << "Xvfb is not installed";
  XServer server;
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
  const ScopedEnvironment env({{"DISPLAY", server.display().c_str()},
                               {"SDL_VIDEODRIVER", nullptr},
                               {"SDL_AUDIODRIVER", "dummy"}});
  test::TempFolder folder;
  const fs::path program = MakePortableFolder(folder.path(), true);
  const fs::path log = folder.path() / "flarewick.log";
  // Far more frames than the case lets it run: only the lost display ends it.
  int status = -2;
  std::thread run([&] {
    status = RunProgram(program, {"--log_file=" + log.string(), "--exit_after_frames=600"},
                        folder.path() / "output.txt");
  });
  const auto deadline = std::chrono::steady_clock::now() + kWalkStartAndEnd;
  while (test::ReadWholeFile(log).find("screen running: Main\\TitleScreen.lua") ==
             std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  server.End();
  run.join();
  const std::string text = test::ReadWholeFile(log);
  ASSERT_THAT(text, HasSubstr("Frame loop started"));
  EXPECT_EQ(status, 0) << text;
  EXPECT_THAT(text, HasSubstr("The connection to the X display was lost"));
  EXPECT_THAT(text, HasSubstr("Title terminated"));
  EXPECT_THAT(text, Not(HasSubstr("has presented 600 frames")));
  const fs::path statistics = program.parent_path() / "userdata" / "4E4D2017" / "online.sqlite3";
  ASSERT_TRUE(fs::is_regular_file(statistics)) << text;
  EXPECT_FALSE(fs::exists(statistics.string() + "-wal"));
  EXPECT_FALSE(fs::exists(statistics.string() + "-shm"));
}

}  // namespace
}  // namespace fwk
