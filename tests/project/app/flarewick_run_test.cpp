// Starts the real flarewick executable headless on the synthetic game data.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

extern char** environ;

namespace fwk {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Runs `program` with `arguments`, its output into `output`; the exit status, or -1 when it did
// not exit normally.
int RunProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
               const std::filesystem::path& output) {
  std::vector<std::string> texts = {program.string()};
  texts.insert(texts.end(), arguments.begin(), arguments.end());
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
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
    return -1;
  }
  return WEXITSTATUS(status);
}

TEST(FlarewickRunTest, HeadlessOnTheSyntheticDataItLoadsTheModuleAndFailsTheLaunch) {
  const std::filesystem::path program = std::filesystem::path(FWK_BINARY_DIR) / "flarewick";
  ASSERT_TRUE(std::filesystem::is_regular_file(program)) << "build the flarewick target first";
  test::TempFolder folder;
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const std::filesystem::path log = folder.path() / "flarewick.log";
  const int status = RunProgram(
      program,
      {"--game_data_root=" + (std::filesystem::path(FWK_GAMEDATA_DIR) / "assets").string(),
       "--user_data_root=" + (folder.path() / "user").string(), "--log_file=" + log.string(),
       "--gpu_plugin=xenos"},
      folder.path() / "output.txt");
  const std::string text = test::ReadWholeFile(log);
  // No game entry is built yet: the module loads, its main thread cannot be made, and the run
  // fails without reporting success.
  EXPECT_EQ(status, 1) << test::ReadWholeFile(folder.path() / "output.txt");
  EXPECT_THAT(text, HasSubstr("flarewick starting"));
  EXPECT_THAT(text, HasSubstr("  Game directory: "));
  EXPECT_THAT(text, HasSubstr("No title entry at the module's entry point 82060000"));
  EXPECT_THAT(text, HasSubstr("Failed to launch module"));
  EXPECT_THAT(text, Not(HasSubstr("Runtime setup failed")));
  EXPECT_THAT(text, Not(HasSubstr("Failed to load XEX")));
}

}  // namespace
}  // namespace fwk
