// tests/project/app/edge_start.h: one start of the real executable where it meets the system it
// runs on (a signal at a given moment, descriptors closed or pointing nowhere, tight process
// limits, links, folders and special files in place of its files, odd drivers and locales), and
// what it must do there: the exit status, the lines it logs, the files it must leave as they were
// or must have written, and nothing written outside its portable folder's user data.
//
// A start is a row of a table (EdgeStart); RunEdgeStart lays out its folders, starts the game and
// checks the row. The game is started by fork and exec rather than posix_spawn, so that the child
// can take its limits, descriptors and signal dispositions before it becomes the game.
#pragma once

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/project/app/headless_run.h"
#include "tests/support/temp_folder.h"

namespace fwk {

// The folders of one start: the portable folder as the player has it, and a folder outside it
// that stands for the rest of the machine. The game's home folder, temporary folder and working
// folder lie in `outside`, and so does whatever a row's links lead to; no start may change it.
struct EdgeFolders {
  std::filesystem::path resources;  // the portable folder: the executable, assets/, userdata/
  std::filesystem::path userData;   // resources / "userdata"
  std::filesystem::path outside;    // holds home/, tmp/ and cwd/
};

// A signal sent to the game once a moment of its run has come: a path below the portable folder
// is made (watched for in its folder where that is there at the start, so a file that lives for
// a fraction of a millisecond, as a save's temporary file, is caught; else looked for every
// millisecond), or its log holds a line (the log reaches its file about once a second, so such a
// moment is coarse).
struct EdgeSignal {
  int number = 0;                   // none
  const char* whenPath = nullptr;   // relative to the portable folder
  const char* afterLine = nullptr;  // a part of a log line
  int then = 0;                     // a second signal a second after the first (SIGCONT), or none
};

// Where the game's standard output and error go: a file of the case's (kept as the output), a
// device that takes no byte, or a file opened for reading only, so that every write fails.
enum class EdgeOutput { kFile, kFullDevice, kReadOnly };

// A resource limit the game starts under (both soft and hard).
struct EdgeLimit {
  int resource;
  rlim_t value;
};

// One row. Paths and lines may name "<resources>" and "<userdata>", replaced by the case's folders.
struct EdgeStart {
  const char* name;
  // Lays out the fault in the portable folder or outside it; the game data and the executable
  // are in place before.
  void (*prepare)(const EdgeFolders&) = nullptr;
  // Variables set for the game (a null value unsets it), after the headless drivers and the
  // home and temporary folders.
  std::vector<std::pair<const char*, const char*>> environment = {};
  std::vector<EdgeLimit> limits = {};
  std::vector<int> closed = {};  // descriptors closed before the game starts
  EdgeOutput output = EdgeOutput::kFile;
  EdgeOutput error = EdgeOutput::kFile;
  std::string workingFolder = "cwd";  // below `outside`, made for the run
  EdgeSignal signal = {};
  // A walk (its steps, a budget first), or the frames the run takes (exit_after_frames).
  const char* walk = nullptr;
  uint32_t frames = 20;
  std::vector<std::string> arguments = {};
  int status = 0;    // the exit status
  int killedBy = 0;  // or the signal that ends the process
  std::vector<std::string> logHas = {};
  std::vector<std::string> logLacks = {};
  // Below the portable folder: entries that must be as they were after `prepare` (a file's
  // bytes, a link's target, a folder's or a special file's kind), files that must have been
  // written (regular files, not links), and paths that must not be there after the run.
  std::vector<std::string> intact = {};
  std::vector<std::string> written = {};
  std::vector<std::string> absent = {};
};

inline std::ostream& operator<<(std::ostream& out, const EdgeStart& edge) {
  return out << edge.name;
}

// `text` with "<resources>" and "<userdata>" replaced by the case's folders.
inline std::string EdgeText(std::string text, const EdgeFolders& folders) {
  for (const auto& [token, path] :
       {std::pair<std::string, std::filesystem::path>{"<resources>", folders.resources},
        {"<userdata>", folders.userData}}) {
    for (size_t at = 0; (at = text.find(token, at)) != std::string::npos;) {
      text.replace(at, token.size(), path.string());
      at += path.string().size();
    }
  }
  return text;
}

// What an entry is, without following a link and without opening anything but a regular file
// (a FIFO would block): a regular file's size, write time and, when `bytes`, its bytes; a link's
// target; a folder; another kind.
inline std::string EntryShape(const std::filesystem::path& path, bool bytes) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return "missing";
  if (S_ISLNK(info.st_mode)) return "link to " + std::filesystem::read_symlink(path).string();
  if (S_ISDIR(info.st_mode)) return "folder";
  if (!S_ISREG(info.st_mode)) return "special " + std::to_string(info.st_mode & S_IFMT);
  std::string shape = "file " + std::to_string(info.st_size) + " written " +
                      std::to_string(info.st_mtim.tv_sec) + "." +
                      std::to_string(info.st_mtim.tv_nsec);
  // The size and write time tell a large file's rewrite; its bytes are compared only when small.
  if (bytes && info.st_size <= (1 << 20)) shape += " " + test::ReadWholeFile(path);
  return shape;
}

// Every entry below `folder` (links not followed) and its shape, but those below `skipped`.
inline std::map<std::string, std::string> FolderShape(
    const std::filesystem::path& folder, const std::vector<std::filesystem::path>& skipped = {}) {
  std::map<std::string, std::string> shape;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (std::find(skipped.begin(), skipped.end(), it->path()) != skipped.end()) {
      it.disable_recursion_pending();
      continue;
    }
    shape[it->path().lexically_relative(folder).string()] = EntryShape(it->path(), false);
  }
  return shape;
}

// What a started game did: its exit status or the signal that ended it, whether the row's
// signal was sent, and its log and output.
struct EdgeRun {
  int status = -1;
  int killedBy = 0;
  bool signalled = false;
  std::string log;
  std::string output;
};

// Starts the game of the portable folder for `edge` (its environment, limits, descriptors and
// signal) and waits for its end, killing it past its limit (RunLimit).
inline EdgeRun StartAtTheEdge(const EdgeStart& edge, const EdgeFolders& folders,
                              const std::filesystem::path& caseFolder) {
  const std::filesystem::path program = folders.resources / "flarewick";
  const std::filesystem::path log = caseFolder / "flarewick.log";
  const std::filesystem::path output = caseFolder / "output.txt";
  const std::filesystem::path readOnly = caseFolder / "read-only.txt";
  std::ofstream(readOnly).flush();
  std::vector<std::string> arguments = {"--log_file=" + log.string()};
  if (edge.walk != nullptr) {
    const std::filesystem::path walk = caseFolder / "walk.txt";
    std::ofstream(walk) << edge.walk;
    arguments.push_back("--ui_walk=" + walk.string());
  } else {
    arguments.push_back("--exit_after_frames=" + std::to_string(edge.frames));
  }
  arguments.insert(arguments.end(), edge.arguments.begin(), edge.arguments.end());
  const std::chrono::seconds limit = RunLimit(arguments);
  std::vector<std::string> texts = {program.string()};
  for (const std::string& argument : GameRunArguments(arguments)) texts.push_back(argument);

  std::map<std::string, std::string> variables;
  for (char** at = environ; *at != nullptr; ++at) {
    const std::string entry = *at;
    const size_t equals = entry.find('=');
    if (equals != std::string::npos) variables[entry.substr(0, equals)] = entry.substr(equals + 1);
  }
  for (const char* xdg : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
    variables.erase(xdg);
  }
  variables["SDL_VIDEODRIVER"] = "offscreen";
  variables["SDL_AUDIODRIVER"] = "dummy";
  variables["HOME"] = (folders.outside / "home").string();
  variables["TMPDIR"] = (folders.outside / "tmp").string();
  for (const auto& [name, value] : edge.environment) {
    if (value == nullptr) {
      variables.erase(name);
    } else {
      variables[name] = value;
    }
  }
  std::vector<std::string> environment;
  for (const auto& [name, value] : variables) environment.push_back(name + "=" + value);

  std::vector<char*> argv, envp;
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  for (std::string& text : environment) envp.push_back(text.data());
  envp.push_back(nullptr);
  const std::filesystem::path cwd = folders.outside / edge.workingFolder;
  std::filesystem::create_directories(cwd);
  const auto target = [&](EdgeOutput kind) {
    return kind == EdgeOutput::kFullDevice ? std::filesystem::path("/dev/full")
           : kind == EdgeOutput::kReadOnly ? readOnly
                                           : output;
  };
  const std::filesystem::path outputTarget = target(edge.output);
  const std::filesystem::path errorTarget = target(edge.error);

  // Watched from before the game starts, so that no moment comes unseen.
  const std::filesystem::path moment =
      edge.signal.whenPath != nullptr ? folders.resources / edge.signal.whenPath : "";
  const int watch = moment.empty() ? -1 : inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  const bool watched = watch >= 0 && inotify_add_watch(watch, moment.parent_path().c_str(),
                                                       IN_CREATE | IN_MOVED_TO) >= 0;
  const struct Closer {
    int descriptor;
    ~Closer() {
      if (descriptor >= 0) close(descriptor);
    }
  } closer{watch};
  // Whether the watched folder has had an entry of the moment's name made since the last look.
  const auto made = [&] {
    alignas(inotify_event) char events[4096];
    bool seen = false;
    for (ssize_t got; (got = read(watch, events, sizeof(events))) > 0;) {
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        seen = seen || (event->len > 0 && moment.filename() == event->name);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return seen;
  };
  const pid_t pid = fork();
  if (pid == 0) {
    // Only calls a child of a threaded process may make before exec.
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    for (int number = 1; number < NSIG; ++number) sigaction(number, &standard, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    const auto place = [](const std::filesystem::path& file, EdgeOutput kind, int descriptor) {
      const int opened =
          open(file.c_str(), kind == EdgeOutput::kReadOnly ? O_RDONLY : O_WRONLY | O_APPEND);
      if (opened < 0 || dup2(opened, descriptor) < 0) _exit(126);
      if (opened != descriptor) close(opened);
    };
    const int created = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (created < 0) _exit(126);
    close(created);
    place(outputTarget, edge.output, 1);
    place(errorTarget, edge.error, 2);
    for (const int descriptor : edge.closed) close(descriptor);
    for (const EdgeLimit& limit : edge.limits) {
      const rlimit value{limit.value, limit.value};
      if (setrlimit(limit.resource, &value) != 0) _exit(126);
    }
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  EdgeRun run;
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    return run;
  }
  const auto start = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point sentAt;
  bool thenSent = false;
  int status = 0;
  for (;;) {
    const pid_t ended = waitpid(pid, &status, WNOHANG);
    if (ended == pid) break;
    if (ended < 0) {
      ADD_FAILURE() << "waitpid: " << std::strerror(errno);
      return run;
    }
    const auto now = std::chrono::steady_clock::now();
    if (edge.signal.number != 0 && !run.signalled) {
      struct stat info {};
      const bool come =
          edge.signal.whenPath != nullptr
              ? (watched && made()) || lstat(moment.c_str(), &info) == 0
              : test::ReadWholeFile(log).find(edge.signal.afterLine) != std::string::npos;
      if (come) {
        kill(pid, edge.signal.number);
        run.signalled = true;
        sentAt = now;
      }
    }
    if (run.signalled && edge.signal.then != 0 && !thenSent &&
        now - sentAt >= std::chrono::seconds(1)) {
      kill(pid, edge.signal.then);
      thenSent = true;
    }
    if (now - start >= limit) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << program << " was still running after " << limit.count()
                    << " s and was killed";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(edge.signal.whenPath ? 1 : 20));
  }
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.killedBy = WTERMSIG(status);
  run.log = test::ReadWholeFile(log);
  run.output = test::ReadWholeFile(output);
  return run;
}

// Lays out the folders of `edge` in `caseFolder`, starts the game there and checks what it did.
inline void RunEdgeStart(const EdgeStart& edge, const std::filesystem::path& caseFolder) {
  using ::testing::HasSubstr;
  using ::testing::Not;
  EdgeFolders folders;
  folders.resources = MakePortableFolder(caseFolder / "game", true).parent_path();
  folders.userData = folders.resources / "userdata";
  folders.outside = caseFolder / "outside";
  for (const char* inside : {"home", "tmp"}) {
    std::filesystem::create_directories(folders.outside / inside);
  }
  std::ofstream(folders.outside / "home" / ".profile") << "the player's own file\n";
  if (edge.prepare != nullptr) edge.prepare(folders);
  std::filesystem::create_directories(folders.outside / edge.workingFolder);

  std::map<std::string, std::string> intact;
  for (const std::string& path : edge.intact) {
    intact[path] = EntryShape(folders.resources / EdgeText(path, folders), true);
  }
  // The portable folder outside the user data and the logs stays as it was, but for the
  // language files, which the game completes with the port's own texts.
  const std::vector<std::filesystem::path> theGames = {
      folders.userData, folders.resources / "logs", folders.resources / "assets" / "UI" / "Text"};
  const std::map<std::string, std::string> portable = FolderShape(folders.resources, theGames);
  const std::map<std::string, std::string> outside = FolderShape(folders.outside);

  const EdgeRun run = StartAtTheEdge(edge, folders, caseFolder);
  const std::string said = "\nlog:\n" + run.log + "\noutput:\n" + run.output;
  if (edge.signal.number != 0) {
    EXPECT_TRUE(run.signalled) << "the moment never came" << said;
  }
  if (edge.killedBy != 0) {
    EXPECT_EQ(run.killedBy, edge.killedBy) << said;
  } else {
    EXPECT_EQ(run.killedBy, 0) << "ended by signal " << run.killedBy << said;
    EXPECT_EQ(run.status, edge.status) << said;
  }
  for (const std::string& line : edge.logHas) {
    EXPECT_THAT(run.log, HasSubstr(EdgeText(line, folders)));
  }
  for (const std::string& line : edge.logLacks) {
    EXPECT_THAT(run.log, Not(HasSubstr(EdgeText(line, folders))));
  }
  // A sanitiser's report or an uncaught exception is a fault whatever the status.
  for (const char* fault : {"runtime error:", "Sanitizer", "terminate called"}) {
    EXPECT_THAT(run.output, Not(HasSubstr(fault))) << run.output;
  }
  for (const auto& [path, shape] : intact) {
    EXPECT_EQ(EntryShape(folders.resources / EdgeText(path, folders), true), shape) << path;
  }
  for (const std::string& path : edge.written) {
    EXPECT_TRUE(std::filesystem::is_regular_file(
        std::filesystem::symlink_status(folders.resources / EdgeText(path, folders))))
        << path << " was not written as a file of its own" << said;
  }
  for (const std::string& path : edge.absent) {
    EXPECT_FALSE(std::filesystem::exists(
        std::filesystem::symlink_status(folders.resources / EdgeText(path, folders))))
        << path << " is there";
  }
  EXPECT_EQ(FolderShape(folders.resources, theGames), portable)
      << "the portable folder outside the user data changed";
  EXPECT_EQ(FolderShape(folders.outside), outside) << "a file outside the portable folder changed";
}

}  // namespace fwk
