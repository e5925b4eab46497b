/*
 * Checks that ReadRegularFile returns a file's exact bytes, or a problem text and no bytes when it
 * refuses. The cases cover a large binary file, a link, a set of hostile files, an absent file and
 * a size limit.
 */
#include "runtime/filesystem/read_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/support/hostile_files.h"
#include "tests/support/temp_folder.h"

namespace loom::filesystem {
namespace {

using ::testing::HasSubstr;

TEST(ReadRegularFile, ReadsAWholeFileAndALinkToOne) {
  fwk::test::TempFolder folder;
  // The pattern runs through all 256 byte values, as 7 is odd, so it holds NULs and line endings
  // that a text-mode or NUL-terminated read would damage.
  std::string bytes(200000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  const std::filesystem::path file = folder.WriteFile("data.bin", bytes);
  std::filesystem::create_symlink(file, folder.path() / "link.bin");
  for (const char* name : {"data.bin", "link.bin"}) {
    const FileContents contents = ReadRegularFile(folder.path() / name);
    EXPECT_TRUE(contents.ok()) << contents.problem();
    EXPECT_EQ(contents.bytes, bytes) << name;
  }
}

// Every refusal names the path; only a missing file says it is missing.
TEST(ReadRegularFile, RefusesWhatIsNoReadableFileAndNamesThePath) {
  fwk::test::TempFolder folder;
  for (const fwk::test::HostileFile kind : fwk::test::kHostileFiles) {
    SCOPED_TRACE(fwk::test::HostileFileName(kind));
    const std::filesystem::path path = folder.path() / fwk::test::HostileFileName(kind);
    fwk::test::MakeHostileFile(path, kind);
    const FileContents contents = ReadRegularFile(path);
    // An empty file is in the hostile list but is still readable: it succeeds with no bytes, so
    // success cannot be judged by whether bytes came back.
    if (kind == fwk::test::HostileFile::kEmpty) {
      EXPECT_TRUE(contents.ok()) << contents.problem();
      EXPECT_EQ(contents.bytes, "");
      continue;
    }
    EXPECT_FALSE(contents.ok());
    EXPECT_FALSE(contents.missing);
    EXPECT_THAT(contents.problem(), HasSubstr(path.string()));
    EXPECT_EQ(contents.bytes, "");
  }
  const FileContents missing = ReadRegularFile(folder.path() / "absent.txt");
  EXPECT_TRUE(missing.missing);
  EXPECT_THAT(missing.problem(), HasSubstr("absent.txt"));

  // The limit is inclusive: five bytes are refused at a limit of 4 and accepted at 5.
  const FileContents large = ReadRegularFile(folder.WriteFile("large.txt", "12345"), 4);
  EXPECT_THAT(large.problem(), HasSubstr("larger than 4 bytes"));
  EXPECT_TRUE(ReadRegularFile(folder.path() / "large.txt", 5).ok());
}

}  // namespace
}  // namespace loom::filesystem
