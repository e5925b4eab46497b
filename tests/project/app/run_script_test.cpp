// scripts/run.sh, run over a copy of the scripts with cmake, the package check and the game
// replaced by stand-ins that note how they were called: it builds what the game needs and no test.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/project/app/headless_run.h"
#include "tests/support/temp_folder.h"

namespace fwk {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

void WriteScript(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "#!/usr/bin/env bash\n" << text;
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
}

TEST(RunScriptTest, BuildsThePortableFolderAndStartsTheGameFromIt) {
  test::TempFolder folder;
  const fs::path root = folder.path() / "tree";
  const fs::path calls = folder.path() / "calls.txt";
  for (const char* name : {"run.sh", "build.sh"}) {
    fs::create_directories(root / "scripts");
    fs::copy_file(fs::path(FWK_SOURCE_DIR) / "scripts" / name, root / "scripts" / name);
  }
  WriteScript(root / "scripts" / "install-deps.sh",
              "echo install-deps >> " + calls.string() + "\n");
  WriteScript(folder.path() / "bin" / "cmake", "echo \"cmake $*\" >> " + calls.string() + "\n");
  WriteScript(root / "build" / "default" / "portable" / "resources" / "flarewick",
              "echo \"flarewick $*\" >> " + calls.string() + "\n");

  const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  setenv("PATH", ((folder.path() / "bin").string() + ":" + path).c_str(), 1);
  const int status =
      RunProgram("/bin/bash", {(root / "scripts" / "run.sh").string(), "--log_level=debug"},
                 folder.path() / "output.txt");
  setenv("PATH", path.c_str(), 1);
  ASSERT_EQ(status, 0) << test::ReadWholeFile(folder.path() / "output.txt");

  const std::string text = test::ReadWholeFile(calls);
  EXPECT_THAT(text, HasSubstr("install-deps\n"));
  EXPECT_THAT(text, HasSubstr("cmake --preset default"));
  // The portable target brings the executable and the data with it; every other target (the
  // test binaries above all) is left to scripts/test.sh.
  EXPECT_THAT(text, HasSubstr("cmake --build --preset default --target portable --parallel"));
  EXPECT_THAT(text, Not(HasSubstr("cmake --build --preset default --parallel")));
  EXPECT_THAT(text, HasSubstr("flarewick --log_level=debug\n"));
}

}  // namespace
}  // namespace fwk
