#include "runtime/filesystem/folder_lock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/temp_folder.h"

namespace loom::filesystem {
namespace {

#if !defined(_WIN32)
// A link at the lock file's name, leading to nothing or to a file outside the folder, is never
// followed: the lock is taken on a file made in the folder, the outside stays as it was, and a
// second taker of the same name finds the lock held.
TEST(FolderLockTest, ALinkAtTheLockNameIsReplacedByTheFoldersOwnFile) {
  for (const bool dangling : {true, false}) {
    SCOPED_TRACE(dangling ? "a link to nothing" : "a link to a file");
    fwk::test::TempFolder folder;
    const std::filesystem::path inside = folder.path() / "inside";
    const std::filesystem::path outside = folder.path() / "outside.txt";
    std::filesystem::create_directories(inside);
    if (!dangling) folder.WriteFile("outside.txt", "the player's own text");
    std::filesystem::create_symlink(outside, inside / "game.lock");

    std::unique_ptr<FolderLock> lock;
    std::string error;
    ASSERT_EQ(LockFolder(inside, "game.lock", lock, &error), FolderLockResult::kHeld) << error;
    EXPECT_EQ(std::filesystem::symlink_status(inside / "game.lock").type(),
              std::filesystem::file_type::regular);
    EXPECT_EQ(std::filesystem::exists(outside), !dangling);
    if (!dangling) {
      EXPECT_EQ(fwk::test::ReadWholeFile(outside), "the player's own text");
    }

    std::unique_ptr<FolderLock> second;
    EXPECT_EQ(LockFolder(inside, "game.lock", second), FolderLockResult::kHeldElsewhere);
  }
}
#endif

}  // namespace
}  // namespace loom::filesystem
