// Starting the launcher on POSIX hosts: posix_spawn with the arguments as they are (no shell to
// read them), the portable root as working folder. A thread of its own waits for the launcher, so
// it never lingers as a zombie while the game runs.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "project/src/launcher.h"
#include "project/src/process_setup.h"

extern char** environ;

namespace fwk {

uint32_t CurrentProcessId() { return static_cast<uint32_t>(getpid()); }

bool StartProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                  const std::filesystem::path& working_folder) {
  std::vector<std::string> texts = {program.string()};
  texts.insert(texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, working_folder.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  RestoreChildSignals(&attributes);
  pid_t pid = 0;
  const int result =
      posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (result != 0) return false;
  std::thread([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
  return true;
}

}  // namespace fwk
