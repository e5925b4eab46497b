#include "runtime/filesystem/atomic_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = std::filesystem::path(FWK_BINARY_DIR) / "test_tmp" /
              (std::string(info->test_suite_name()) + "." + info->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  static std::string Read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::filesystem::path folder_;
};

TEST_F(AtomicFileTest, CreatesAndReplacesWithoutLeavingTheTemporaryFile) {
  const auto file = folder_ / "save.bin";
  std::string error;
  ASSERT_TRUE(loom::filesystem::WriteFileAtomically(file, std::string("one\0two", 7), &error))
      << error;
  EXPECT_EQ(Read(file), std::string("one\0two", 7));
  ASSERT_TRUE(loom::filesystem::WriteFileAtomically(file, "", &error)) << error;
  EXPECT_EQ(Read(file), "");
  EXPECT_FALSE(std::filesystem::exists(loom::filesystem::AtomicWriteTemporaryPath(file)));
  EXPECT_EQ(loom::filesystem::AtomicWriteTemporaryPath(file).parent_path(), folder_);
}

TEST_F(AtomicFileTest, FailureKeepsTheOldFileAndSaysWhy) {
  const auto file = folder_ / "save.bin";
  ASSERT_TRUE(loom::filesystem::WriteFileAtomically(file, "old"));
  // A folder where the temporary file belongs: it cannot be created.
  std::filesystem::create_directories(loom::filesystem::AtomicWriteTemporaryPath(file) / "x");
  std::string error;
  EXPECT_FALSE(loom::filesystem::WriteFileAtomically(file, "new", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(Read(file), "old");

  // The target is a folder: the rename fails and the temporary file goes.
  const auto folder_target = folder_ / "target";
  std::filesystem::create_directories(folder_target / "inside");
  error.clear();
  EXPECT_FALSE(loom::filesystem::WriteFileAtomically(folder_target, "new", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(std::filesystem::is_directory(folder_target / "inside"));
  EXPECT_FALSE(std::filesystem::exists(loom::filesystem::AtomicWriteTemporaryPath(folder_target)));

  EXPECT_FALSE(loom::filesystem::WriteFileAtomically(folder_ / "missing" / "save.bin", "x"));
}

}  // namespace
