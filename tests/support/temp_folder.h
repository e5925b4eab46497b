// tests/support/temp_folder.h: a fresh folder per test case, under the build tree, removed after.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#if defined(_WIN32)
#include <process.h>
#define FWK_TEST_PID _getpid()
#else
#include <unistd.h>
#define FWK_TEST_PID getpid()
#endif

namespace fwk::test {

class TempFolder {
 public:
  TempFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info != nullptr ? std::string(info->test_suite_name()) + "." + info->name()
                                       : std::string("no_test");
    for (char& c : name) {
      if (c == '/' || c == '\\') {
        c = '_';
      }
    }
    std::string own = name + "." + std::to_string(FWK_TEST_PID);
#if !defined(_WIN32)
    // A death test's child process in the "threadsafe" style runs the whole case again and ends
    // without destructors: its folder is named after its parent's, whose destructor removes it.
    if (!GTEST_FLAG_GET(internal_run_death_test).empty()) {
      own = name + "." + std::to_string(getppid()) + kChildMark + std::to_string(FWK_TEST_PID);
    }
#endif
    path_ = std::filesystem::path(FWK_BINARY_DIR) / "test_tmp" / own;
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
    const std::string children = path_.filename().string() + kChildMark;
    std::filesystem::directory_iterator it(path_.parent_path(), error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
      if (it->path().filename().string().starts_with(children)) {
        std::error_code child_error;
        std::filesystem::remove_all(it->path(), child_error);
      }
    }
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Writes `text` to `relative` below the folder, making its parents.
  std::filesystem::path WriteFile(const std::filesystem::path& relative,
                                  std::string_view text) const {
    const std::filesystem::path file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return file;
  }

 private:
  static constexpr char kChildMark[] = ".child";

  std::filesystem::path path_;
};

inline std::string ReadWholeFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace fwk::test
