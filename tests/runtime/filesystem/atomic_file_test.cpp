#include "runtime/filesystem/atomic_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_folder.h"

namespace {

using fwk::test::ReadWholeFile;
using fwk::test::TempFolder;

TEST(AtomicFile, CreatesAndReplacesWithoutLeavingTheTemporaryFile) {
  TempFolder folder;
  const auto& root = folder.path();
  const auto file = root / "save.bin";
  std::string error;
  ASSERT_TRUE(loom::filesystem::WriteFileAtomically(file, std::string("one\0two", 7), &error))
      << error;
  EXPECT_EQ(ReadWholeFile(file), std::string("one\0two", 7));
  ASSERT_TRUE(loom::filesystem::WriteFileAtomically(file, "", &error)) << error;
  EXPECT_EQ(ReadWholeFile(file), "");
  EXPECT_FALSE(std::filesystem::exists(loom::filesystem::AtomicWriteTemporaryPath(file)));
  EXPECT_EQ(loom::filesystem::AtomicWriteTemporaryPath(file).parent_path(), root);
}

TEST(AtomicFile, FailureKeepsTheOldFileAndSaysWhy) {
  TempFolder folder;
  const auto& root = folder.path();
  const auto file = root / "save.bin";
  ASSERT_TRUE(loom::filesystem::WriteFileAtomically(file, "old"));
  // A folder where the temporary file belongs: it cannot be created.
  std::filesystem::create_directories(loom::filesystem::AtomicWriteTemporaryPath(file) / "x");
  std::string error;
  EXPECT_FALSE(loom::filesystem::WriteFileAtomically(file, "new", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(ReadWholeFile(file), "old");

  // The target is a folder: the rename fails and the temporary file goes.
  const auto roottarget = root / "target";
  std::filesystem::create_directories(roottarget / "inside");
  error.clear();
  EXPECT_FALSE(loom::filesystem::WriteFileAtomically(roottarget, "new", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(std::filesystem::is_directory(roottarget / "inside"));
  EXPECT_FALSE(std::filesystem::exists(loom::filesystem::AtomicWriteTemporaryPath(roottarget)));

  EXPECT_FALSE(loom::filesystem::WriteFileAtomically(root / "missing" / "save.bin", "x"));
}

}  // namespace
