// zenity as the system chooser: posix_spawnp with the arguments as they are (no shell reads the
// title or the filters), its standard output read through a pipe until it closes.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "project/src/music_decoder.h"
#include "project/src/music_picker.h"
#include "project/src/process_setup.h"
#include "runtime/logging/logging.h"

extern char** environ;

namespace fwk::music {
namespace {

// More than any real selection; a chooser that writes without end is cut off here.
constexpr size_t kOutputLimit = 4 * 1024 * 1024;

// The filter of the files the decoder plays, as zenity takes it.
std::string MusicFilter() {
  std::string names;
  std::string patterns;
  for (const char* extension : kMusicExtensions) {
    names += names.empty() ? "" : ", ";
    for (const char* c = extension; *c != '\0'; ++c) {
      names += static_cast<char>(*c >= 'a' && *c <= 'z' ? *c - 'a' + 'A' : *c);
    }
    patterns += std::string(" *.") + extension;
  }
  return "--file-filter=Music files (" + names + ") |" + patterns;
}

}  // namespace

std::optional<std::vector<std::filesystem::path>> SplitPickerAnswer(std::string_view text) {
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  std::vector<std::filesystem::path> paths;
  if (text.empty()) return paths;
  for (;;) {
    // A path may begin with two slashes; the separator is only ever found after its first name.
    if (text.empty() || text.front() != '/') return std::nullopt;
    const size_t end = text.find(kPickerSeparator, std::min<size_t>(2, text.size()));
    paths.emplace_back(std::string(text.substr(0, end)));
    if (end == std::string_view::npos) return paths;
    text.remove_prefix(end + kPickerSeparator.size());
  }
}

SystemPick SystemFilePicker::Run() {
  std::vector<std::string> texts = {
      program_,
      "--file-selection",
      "--multiple",
      "--separator=" + std::string(kPickerSeparator),
      std::string("--title=") + kPickerTitle,
      MusicFilter(),
      "--file-filter=All files | *",
  };
  std::vector<char*> argv;
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);

  int pipe_ends[2];
  if (pipe2(pipe_ends, O_CLOEXEC) != 0) {
    LOOM_LOG_WARN("core", "FWK: Visualiser music picker could not start: {}", std::strerror(errno));
    return {SystemPick::Kind::kCancelled, {}};
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // A group of its own, so that ending it ends whatever it started too (which would otherwise
  // hold the pipe open).
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  RestoreChildSignals(&attributes);
  pid_t pid = 0;
  // The chooser's id is kept under the lock it is started under, so an End that comes while it
  // starts waits for the id instead of finding none and leaving the chooser open.
  std::unique_lock started(child_mutex_);
  const int spawned =
      posix_spawnp(&pid, program_.c_str(), &actions, &attributes, argv.data(), environ);
  if (spawned == 0) child_ = pid;
  started.unlock();
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_ends[1]);
  if (spawned != 0) {
    close(pipe_ends[0]);
    if (spawned == ENOENT) return {SystemPick::Kind::kUnavailable, {}};
    LOOM_LOG_WARN("core", "FWK: Visualiser music picker could not start: {}",
                  std::strerror(spawned));
    return {SystemPick::Kind::kCancelled, {}};
  }
  std::string output;
  char chunk[4096];
  for (;;) {
    const ssize_t got = read(pipe_ends[0], chunk, sizeof(chunk));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    if (output.size() < kOutputLimit) output.append(chunk, static_cast<size_t>(got));
  }
  close(pipe_ends[0]);
  // Waited for without reaping first, so End never signals a process id already given back.
  siginfo_t info{};
  while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  {
    std::lock_guard lock(child_mutex_);
    child_ = 0;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    std::optional<std::vector<std::filesystem::path>> files = SplitPickerAnswer(output);
    if (!files) {
      LOOM_LOG_WARN("core",
                    "FWK: Visualiser music picker answered something other than full paths; "
                    "nothing is played: {}",
                    loom::logging::LoggedName(loom::logging::EchoText(output)));
      return {SystemPick::Kind::kCancelled, {}};
    }
    if (files->empty()) return {SystemPick::Kind::kCancelled, {}};
    return {SystemPick::Kind::kChosen, std::move(*files)};
  }
  if (!(WIFEXITED(status) && WEXITSTATUS(status) == 1) && !WIFSIGNALED(status)) {
    LOOM_LOG_WARN("core", "FWK: Visualiser music picker ended with status {}",
                  WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  }
  return {SystemPick::Kind::kCancelled, {}};
}

void SystemFilePicker::End() {
  std::lock_guard lock(child_mutex_);
  if (child_ > 0) kill(-child_, SIGTERM);
}

}  // namespace fwk::music
