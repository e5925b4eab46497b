// Starts the real flarewick executable headless on the synthetic game data.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/memory/memory.h"
#include "runtime/xex/xex_module.h"
#include "tests/support/temp_folder.h"

extern char** environ;

namespace fwk {
namespace {

using ::testing::Contains;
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

struct HeadlessRun {
  int status = -1;
  std::string log;
  std::string output;
};

// Runs the real executable headless on the data folder `assets`, its user data and log in
// `folder`.
HeadlessRun RunHeadless(const std::filesystem::path& assets, const std::filesystem::path& folder) {
  const std::filesystem::path program = std::filesystem::path(FWK_BINARY_DIR) / "flarewick";
  EXPECT_TRUE(std::filesystem::is_regular_file(program)) << "build the flarewick target first";
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const std::filesystem::path log = folder / "flarewick.log";
  HeadlessRun run;
  run.status = RunProgram(
      program,
      {"--game_data_root=" + assets.string(), "--user_data_root=" + (folder / "user").string(),
       "--log_file=" + log.string(), "--gpu_plugin=xenos"},
      folder / "output.txt");
  run.log = test::ReadWholeFile(log);
  run.output = test::ReadWholeFile(folder / "output.txt");
  return run;
}

TEST(FlarewickRunTest, HeadlessOnTheSyntheticDataItLoadsTheModuleAndFailsTheLaunch) {
  test::TempFolder folder;
  const HeadlessRun run =
      RunHeadless(std::filesystem::path(FWK_GAMEDATA_DIR) / "assets", folder.path());
  const std::string& text = run.log;
  // No game entry is built yet: the module loads, its main thread cannot be made, and the run
  // fails without reporting success.
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_THAT(text, HasSubstr("flarewick starting"));
  EXPECT_THAT(text, HasSubstr("  Game directory: "));
  EXPECT_THAT(text, HasSubstr("No title entry at the module's entry point 82060000"));
  EXPECT_THAT(text, HasSubstr("Failed to launch module"));
  EXPECT_THAT(text, Not(HasSubstr("Runtime setup failed")));
  EXPECT_THAT(text, Not(HasSubstr("Failed to load XEX")));
}

// The "core" lines of a log without their time and thread, with `folder` written as <folder>.
std::vector<std::string> CoreLines(const std::string& log, const std::string& folder) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < log.size()) {
    const size_t end = std::min(log.find('\n', start), log.size());
    std::string line = log.substr(start, end - start);
    start = end + 1;
    const size_t category = line.find("] [core] ");
    if (category == std::string::npos) {
      continue;
    }
    line = line.substr(category + 2);
    for (size_t at = line.find(folder); at != std::string::npos; at = line.find(folder, at)) {
      line.replace(at, folder.size(), "<folder>");
    }
    lines.push_back(line);
  }
  return lines;
}

TEST(FlarewickRunTest, WithNormalCompressionTheModuleGetsAsFarAsWithBasicCompression) {
  test::TempFolder folder;
  std::vector<std::string> lines[2];
  int statuses[2] = {-1, -1};
  const char* storages[] = {"basic", "normal"};
  for (int i = 0; i < 2; ++i) {
    const std::filesystem::path data = folder.path() / storages[i];
    ASSERT_EQ(RunProgram(std::filesystem::path(FWK_BINARY_DIR) / "make_gamedata",
                         {"--out", data.string(), "--storage", storages[i]},
                         folder.path() / "make_gamedata.txt"),
              0)
        << test::ReadWholeFile(folder.path() / "make_gamedata.txt");
    loom::Memory memory;
    loom::xex::XexModule module;
    ASSERT_EQ(loom::xex::LoadXexFile(data / "assets" / "default.xex", memory, {}, module),
              loom::status::kSuccess);
    EXPECT_EQ(module.compression,
              i == 0 ? loom::xex::Compression::kBasic : loom::xex::Compression::kNormal);
    const HeadlessRun run = RunHeadless(data / "assets", data);
    statuses[i] = run.status;
    lines[i] = CoreLines(run.log, data.string());
    EXPECT_THAT(run.log, Not(HasSubstr("Failed to load XEX"))) << storages[i];
  }
  EXPECT_EQ(statuses[1], statuses[0]);
  EXPECT_THAT(lines[0], Contains(HasSubstr("Game directory: <folder>")));
  EXPECT_EQ(lines[1], lines[0]);
}

}  // namespace
}  // namespace fwk
