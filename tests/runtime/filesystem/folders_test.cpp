/*
 * Checks the folder of the running program and, outside Windows, the per-user data folder, which
 * depends on the environment variables HOME and XDG_DATA_HOME.
 */
#include "runtime/filesystem/folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace loom::filesystem {
namespace {

TEST(FoldersTest, ExecutableFolderIsWhereTheTestProgramIs) {
  const std::filesystem::path folder = GetExecutableFolder();
  ASSERT_TRUE(folder.is_absolute()) << folder;
  // Links are resolved on both sides, so two spellings of one folder compare equal.
  EXPECT_EQ(std::filesystem::canonical(folder), std::filesystem::canonical(FWK_BINARY_DIR));
}

#if !defined(_WIN32)
// Restores the variable when it goes out of scope, even after a failed assertion, so later tests
// see the original environment.
class EnvironmentVariable {
 public:
  // The value is copied because a later setenv may invalidate what getenv returned. Only the
  // pointer to the name is kept, so the name must outlive the object.
  explicit EnvironmentVariable(const char* name) : name_(name) {
    if (const char* value = std::getenv(name)) {
      saved_ = value;
    }
  }
  ~EnvironmentVariable() { Set(saved_ ? saved_->c_str() : nullptr); }
  // Null removes the variable, which is distinct from setting it to an empty string; the cases
  // below try both.
  void Set(const char* value) const {
    if (value != nullptr) {
      setenv(name_, value, 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

TEST(FoldersTest, UserFolderFollowsTheDataHomeConvention) {
  const EnvironmentVariable home("HOME");
  const EnvironmentVariable data_home("XDG_DATA_HOME");
  home.Set("/home/player");
  const std::pair<const char*, const char*> cases[] = {
      {"/srv/data", "/srv/data"},
      {nullptr, "/home/player/.local/share"},
      {"", "/home/player/.local/share"},
      {"relative/data", "/home/player/.local/share"},
  };
  for (const auto& [xdg, expected] : cases) {
    data_home.Set(xdg);
    EXPECT_EQ(GetUserFolder(), std::filesystem::path(expected)) << (xdg ? xdg : "(unset)");
  }
  // Without HOME the user database gives the home folder.
  data_home.Set(nullptr);
  home.Set(nullptr);
  const std::filesystem::path from_database = GetUserFolder();
  EXPECT_TRUE(from_database.empty() || from_database.filename() == "share") << from_database;
}
#endif

}  // namespace
}  // namespace loom::filesystem
