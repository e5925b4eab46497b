// The real executable where it meets the system it runs on: standard streams closed or a pipe
// nobody reads, a file-size limit, and the signals a terminal or a session manager sends. None of
// them may end the game other than as a quit does, nor send its output into one of its files.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "game/online/profile_save.h"
#include "tests/project/app/headless_run.h"
#include "tests/support/temp_folder.h"

namespace fwk {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// How a run ended: its exit status, or the signal that ended it.
struct Ended {
  std::optional<int> status;
  int signal = 0;
};

std::string Describe(const Ended& ended) {
  return ended.status ? "status " + std::to_string(*ended.status)
                      : "killed by signal " + std::to_string(ended.signal);
}

// A process of the game started with `arguments` (GameRunArguments), its standard streams as
// `streams` sets them up, through `shell` when given (a command of /bin/sh that ends by
// exec "$0" "$@", such as a ulimit before it).
class GameProcess {
 public:
  GameProcess(const fs::path& program, const std::vector<std::string>& arguments,
              const std::function<void(posix_spawn_file_actions_t*)>& streams,
              const char* shell = nullptr)
      : limit_(RunLimit(arguments)) {
    std::vector<std::string> texts;
    if (shell != nullptr) texts = {"/bin/sh", "-c", shell};
    texts.push_back(program.string());
    for (const std::string& argument : GameRunArguments(arguments)) texts.push_back(argument);
    std::vector<char*> argv;
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    streams(&actions);
    const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0) << argv[0];
    if (spawned != 0) pid_ = 0;
  }
  ~GameProcess() {
    if (pid_ != 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  GameProcess(const GameProcess&) = delete;
  GameProcess& operator=(const GameProcess&) = delete;

  pid_t pid() const { return pid_; }

  // Waits until `done` holds, the run has ended or its limit has passed; whether `done` held.
  bool WaitFor(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + limit_;
    while (std::chrono::steady_clock::now() < deadline && pid_ != 0) {
      if (done()) return true;
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        Record(status);
        return done();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  Ended Wait() {
    if (ended_) return *ended_;
    WaitFor([] { return false; });
    if (!ended_) {
      ADD_FAILURE() << "the run was still going after " << limit_.count() << " s";
      return {};
    }
    return *ended_;
  }

 private:
  void Record(int status) {
    ended_ =
        WIFEXITED(status) ? Ended{WEXITSTATUS(status), 0} : Ended{std::nullopt, WTERMSIG(status)};
    pid_ = 0;
  }

  std::chrono::seconds limit_;
  pid_t pid_ = 0;
  std::optional<Ended> ended_;
};

// A short run of the game: a few frames at the small check mode, its log in `log`.
std::vector<std::string> FewFrames(const fs::path& log) {
  return {"--log_file=" + log.string(), "--exit_after_frames=5"};
}

// Started with standard output or error closed (as a launcher or a service manager may start
// it), the game opens its files on other descriptors than those: the lock file of the user data
// (the first file it opens there) stays empty, and the log goes where it is told.
TEST(FlarewickSystemEdgesTest, ClosedStandardStreamsTakeNoneOfTheGamesFiles) {
  test::TempFolder folder;
  const fs::path program = MakePortableFolder(folder.path(), true);
  const fs::path log = folder.path() / "flarewick.log";
  GameProcess run(program, FewFrames(log), [](posix_spawn_file_actions_t* actions) {
    posix_spawn_file_actions_addclose(actions, 1);
    posix_spawn_file_actions_addclose(actions, 2);
  });
  const Ended ended = run.Wait();
  EXPECT_EQ(ended.status, 0) << Describe(ended);
  const fs::path lock = program.parent_path() / "userdata" / "flarewick.lock";
  ASSERT_TRUE(fs::exists(lock));
  EXPECT_EQ(fs::file_size(lock), 0u) << test::ReadWholeFile(lock).substr(0, 400);
  EXPECT_THAT(test::ReadWholeFile(log), HasSubstr("exit_after_frames"));
}

// Output into a pipe its reader has closed (`flarewick | head -n 1` once head has its line), and
// a file-size limit the log soon reaches (`ulimit -f 4`, under which SQLite cannot grow its
// files either): each write that fails is a failure the log's sink says once on standard error,
// and the game runs its frames and ends as it would.
TEST(FlarewickSystemEdgesTest, AClosedPipeOrAFileSizeLimitFailsWritesButNotTheGame) {
  struct Case {
    const char* name;
    const char* shell;
    bool closed_pipe;
    const char* said;
  };
  const Case cases[] = {
      {"a pipe nobody reads", nullptr, true, "standard output: Broken pipe"},
      // The log file's write or its flush, whichever comes first.
      {"a file-size limit of 4 KiB", "ulimit -f 4 && exec \"$0\" \"$@\"", false, "File too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempFolder folder;
    const fs::path program = MakePortableFolder(folder.path(), true);
    const fs::path log = folder.path() / "flarewick.log";
    const fs::path errors = folder.path() / "errors.txt";
    int pipe_ends[2] = {-1, -1};
    if (c.closed_pipe) {
      ASSERT_EQ(pipe(pipe_ends), 0);
    }
    std::optional<GameProcess> run;
    run.emplace(
        program, FewFrames(log),
        [&](posix_spawn_file_actions_t* actions) {
          if (c.closed_pipe) {
            posix_spawn_file_actions_adddup2(actions, pipe_ends[1], 1);
            posix_spawn_file_actions_addclose(actions, pipe_ends[0]);
            posix_spawn_file_actions_addclose(actions, pipe_ends[1]);
          } else {
            // Standard output on a device the limit does not apply to, so that the
            // failures' line has room in the file of standard error.
            posix_spawn_file_actions_addopen(actions, 1, "/dev/null", O_WRONLY, 0);
          }
          posix_spawn_file_actions_addopen(actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                           0644);
        },
        c.shell);
    if (c.closed_pipe) {
      // The reader is gone before the game writes its first line.
      close(pipe_ends[0]);
      close(pipe_ends[1]);
    }
    const Ended ended = run->Wait();
    EXPECT_EQ(ended.status, 0) << Describe(ended);
    const std::string said = test::ReadWholeFile(errors);
    EXPECT_THAT(said, HasSubstr("Log output failed: "));
    EXPECT_THAT(said, HasSubstr(c.said));
  }
}

// The options page's Save, and the quit that comes before the save has started (the page still
// fading out, the saving popup not yet up): the choices made on the page are in the profile when
// the game has ended, with SIGTERM (a session manager's end) and SIGHUP (the terminal closed)
// alike. The walk holds the game for a while after each frame from the press on, and the signal
// comes in the first such hold, so the quit is taken before the next frame.
TEST(FlarewickSystemEdgesTest, AQuitSignalRightAfterTheOptionsPagesSaveKeepsTheChoices) {
  const int signals[] = {SIGTERM, SIGHUP};
  for (const int signal : signals) {
    SCOPED_TRACE(strsignal(signal));
    test::TempFolder folder;
    const fs::path program = MakePortableFolder(folder.path(), true);
    const fs::path log = folder.path() / "flarewick.log";
    const fs::path walk = folder.path() / "walk.txt";
    // The sound volume a step down, then A saves the page.
    std::ofstream(walk) << "budget 1500\nwait Main\\TitleScreen.lua\npress START\n"
                           "wait Main\\MainMenu.lua\npress DOWN\npress A\n"
                           "wait Options\\Main.lua\npress DOWN\npress DOWN\npress DOWN\n"
                           "press DOWN\npress A\n"
                           "wait Options\\Options.lua\npress DOWN\npress LEFT\npress A\n"
                           "stall 2000 every 1\nidle 1200\n";
    const fs::path output = folder.path() / "output.txt";
    GameProcess run(program, {"--log_file=" + log.string(), "--ui_walk=" + walk.string()},
                    [&output](posix_spawn_file_actions_t* actions) {
                      posix_spawn_file_actions_addopen(actions, 1, output.c_str(),
                                                       O_WRONLY | O_CREAT | O_TRUNC, 0644);
                      posix_spawn_file_actions_adddup2(actions, 1, 2);
                    });
    const bool held = run.WaitFor([&log] {
      return test::ReadWholeFile(log).find("every 1 frame(s) stall 2000 ms") != std::string::npos;
    });
    if (held) kill(run.pid(), signal);
    const Ended ended = run.Wait();
    const std::string text = test::ReadWholeFile(log);
    ASSERT_TRUE(held) << text;
    EXPECT_EQ(ended.status, 0) << Describe(ended) << "\n" << text;
    EXPECT_THAT(text, Not(HasSubstr("Storage device selector"))) << "the quit came too late";
    EXPECT_THAT(text, HasSubstr("the save that was due to start was written"));
    const fs::path saved =
        program.parent_path() / "userdata" / "4E4D2017" / "profile" / "User" / "63E83FFF";
    ASSERT_TRUE(fs::is_regular_file(saved)) << "the choices were lost with the quit\n" << text;
    const std::string bytes = test::ReadWholeFile(saved);
    ASSERT_EQ(bytes.size(), game::kProfileSaveSize);
    const game::ProfileSave block =
        game::DecodeProfileSave(std::span<const uint8_t, game::kProfileSaveSize>(
            reinterpret_cast<const uint8_t*>(bytes.data()), game::kProfileSaveSize));
    EXPECT_LT(block.soundVolume, block.musicVolume) << "the sound volume's step down";
  }
}

}  // namespace
}  // namespace fwk
