#include "runtime/filesystem/atomic_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "tests/support/set_aside_names.h"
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

// Each damaged file is kept under a name of its own: an earlier copy is never written over, and a
// database's companions take the same new name as the database.
TEST(SetAside, EveryCopyKeepsAFreeNameAndItsCompanionsGoWithIt) {
  TempFolder folder;
  const auto file = folder.path() / "store";
  const std::string_view companions[] = {"-wal", "-shm"};
  const auto aside = [&](const char* suffix) {
    return folder.path() / (std::string("store") + suffix);
  };

  // Nothing to move: nothing is made.
  std::string error;
  const std::optional<std::filesystem::path> none = loom::filesystem::SetAside(file, &error);
  ASSERT_TRUE(none.has_value()) << error;
  EXPECT_TRUE(none->empty());

  folder.WriteFile("store", "first");
  EXPECT_EQ(loom::filesystem::SetAside(file), aside(".bad"));
  folder.WriteFile("store", "second");
  EXPECT_EQ(loom::filesystem::SetAside(file), aside(".bad2"));
  EXPECT_EQ(ReadWholeFile(aside(".bad")), "first");
  EXPECT_EQ(ReadWholeFile(aside(".bad2")), "second");
  EXPECT_FALSE(std::filesystem::exists(file));

  // A name is taken when a companion of it is: ".bad3-shm" is a copy kept earlier.
  folder.WriteFile("store.bad3-shm", "kept");
  folder.WriteFile("store", "third");
  folder.WriteFile("store-wal", "log");
  EXPECT_EQ(loom::filesystem::SetAside(file, nullptr, companions), aside(".bad4"));
  EXPECT_EQ(ReadWholeFile(aside(".bad4")), "third");
  EXPECT_EQ(ReadWholeFile(aside(".bad4-wal")), "log");
  EXPECT_FALSE(std::filesystem::exists(aside(".bad4-shm")));
  EXPECT_EQ(ReadWholeFile(aside(".bad3-shm")), "kept");

  // A companion alone (its database gone) is moved under the name the database would have had.
  folder.WriteFile("store-wal", "orphan");
  EXPECT_EQ(loom::filesystem::SetAside(file, nullptr, companions), aside(".bad5"));
  EXPECT_EQ(ReadWholeFile(aside(".bad5-wal")), "orphan");
  EXPECT_FALSE(std::filesystem::exists(aside(".bad5")));
}

TEST(SetAside, WhenEveryNameIsTakenTheFileStaysAndTheErrorSaysSo) {
  TempFolder folder;
  const auto file = folder.WriteFile("store", "damaged");
  fwk::test::TakeEverySetAsideName(file);
  std::string error;
  EXPECT_FALSE(loom::filesystem::SetAside(file, &error).has_value());
  EXPECT_NE(error.find("every name"), std::string::npos) << error;
  EXPECT_EQ(ReadWholeFile(file), "damaged");
  EXPECT_TRUE(loom::filesystem::FreeSetAsidePath(file).empty());
}

// Something planted at the temporary name, a link to a file elsewhere, to nowhere, or to a folder:
// the write goes into a fresh file beside the target, the link's target is untouched, and the
// target ends up a file of its own, never a link.
TEST(AtomicFile, AWriteNeverGoesThroughWhatStandsAtTheTemporaryName) {
  TempFolder folder;
  const auto saves = folder.path() / "saves";
  const auto outside = folder.path() / "outside";
  std::filesystem::create_directories(saves);
  std::filesystem::create_directories(outside / "folder");
  const auto victim = folder.WriteFile("outside/victim.txt", "not the game's");
  const auto file = saves / "profile";
  const auto temporary = loom::filesystem::AtomicWriteTemporaryPath(file);
  const std::filesystem::path targets[] = {victim, outside / "missing.txt", outside / "folder"};
  for (const std::filesystem::path& target : targets) {
    SCOPED_TRACE(target.string());
    std::filesystem::create_symlink(target, temporary);
    std::string error;
    ASSERT_TRUE(loom::filesystem::WriteFileAtomically(file, "the save", &error)) << error;
    EXPECT_EQ(ReadWholeFile(file), "the save");
    EXPECT_FALSE(std::filesystem::is_symlink(file));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(temporary)));
    EXPECT_EQ(ReadWholeFile(victim), "not the game's");
    EXPECT_FALSE(std::filesystem::exists(outside / "missing.txt"));
    EXPECT_TRUE(std::filesystem::is_empty(outside / "folder"));
  }
}

// A write ended midway leaves its temporary file; it goes, and so does a link planted at its name
// (not what the link leads to). A folder of that name stays.
TEST(AtomicFile, ALeftoverTemporaryFileIsRemoved) {
  TempFolder folder;
  const auto file = folder.WriteFile("save.bin", "whole");
  folder.WriteFile("save.bin.tmp", "torn");
  EXPECT_TRUE(loom::filesystem::RemoveLeftoverTemporaryFile(file));
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "save.bin.tmp"));
  EXPECT_EQ(ReadWholeFile(file), "whole");
  EXPECT_FALSE(loom::filesystem::RemoveLeftoverTemporaryFile(file));
  const auto victim = folder.WriteFile("victim.txt", "kept");
  std::filesystem::create_symlink(victim, folder.path() / "save.bin.tmp");
  EXPECT_TRUE(loom::filesystem::RemoveLeftoverTemporaryFile(file));
  EXPECT_FALSE(
      std::filesystem::exists(std::filesystem::symlink_status(folder.path() / "save.bin.tmp")));
  EXPECT_EQ(ReadWholeFile(victim), "kept");
  // A folder of that name is not a temporary file of ours.
  folder.WriteFile("save.bin.tmp/inside", "x");
  EXPECT_FALSE(loom::filesystem::RemoveLeftoverTemporaryFile(file));
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "save.bin.tmp" / "inside"));
}

}  // namespace
