/*
 * Checks the ways a player can choose music: SystemFilePicker, which runs a chooser program and
 * splits its answer, FilesForPath, which turns a typed path into files, and PathFieldPicker, which
 * asks through the UI. FakeZenity puts a script named zenity on PATH, so Run starts a real process
 * whose arguments, output and exit are under the test's control. The cases keep three results
 * apart: files chosen, a cancel and no chooser to run.
 */
#include "project/src/music_picker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string_view>
#include <thread>

#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"

namespace fwk::music {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A "zenity" on PATH that records its arguments one a line and answers with `body`.
class FakeZenity {
 public:
  FakeZenity(const test::TempFolder& folder, const std::string& body)
      : bin_(folder.path() / "bin"), arguments_(folder.path() / "arguments.txt") {
    // The arguments are recorded before body runs, so they are on disk even when body exits early,
    // is killed or sleeps.
    const std::filesystem::path script = folder.WriteFile(
        "bin/zenity", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                          arguments_.string() + "'\n" + body);
    chmod(script.c_str(), 0755);
    const char* path = std::getenv("PATH");
    // The script's folder goes in front, so this zenity is found before an installed one or that
    // of an earlier FakeZenity. The old PATH stays behind it for tools such as sleep.
    setenv("PATH", (bin_.string() + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
  }
  std::string Arguments() const { return test::ReadWholeFile(arguments_); }

 private:
  std::filesystem::path bin_;
  std::filesystem::path arguments_;
};

TEST(SystemFilePickerTest, HandsOverTheChosenPathsSpacesNewlinesAndAll) {
  test::TempFolder folder;
  // As zenity answers: the paths joined by the separator it was given, then a newline.
  FakeZenity zenity(folder,
                    "printf '/music/My Album/01 First Song.flac///music/two  spaces.ogg///music/"
                    "line\\nbreak.opus\\n'\n");
  // The paths are absolute, so the separator // and the first slash of the next path show up as
  // ///. The newline before break.opus belongs to the name; the one at the very end is zenity's
  // own.
  const SystemPick pick = SystemFilePicker().Run();
  ASSERT_EQ(pick.kind, SystemPick::Kind::kChosen);
  EXPECT_THAT(pick.files, ElementsAre("/music/My Album/01 First Song.flac",
                                      "/music/two  spaces.ogg", "/music/line\nbreak.opus"));
  // The title and each filter reach the chooser as one argument each: no shell split them.
  EXPECT_THAT(zenity.Arguments(), HasSubstr("\n--title=Choose music for the Visualiser\n"));
  EXPECT_THAT(zenity.Arguments(), HasSubstr("--file-selection\n--multiple\n--separator=//\n"));
  // Every form the decoder plays is offered, Ogg Vorbis and Opus among them.
  EXPECT_THAT(zenity.Arguments(),
              HasSubstr("\n--file-filter=Music files (MP3, MP2, WAV, FLAC, OGG, OGA, OPUS, WMA, "
                        "AAC, M4A, M4B) | *.mp3 *.mp2 *.wav *.flac *.ogg *.oga *.opus *.wma *.aac "
                        "*.m4a *.m4b\n"));
}

// A name keeps every byte it holds; an answer that is not absolute paths is no choice at all.
TEST(SystemFilePickerTest, SplitsTheAnswerOnlyBetweenWholePaths) {
  using Paths = std::vector<std::filesystem::path>;
  // An empty list means nothing was chosen, nullopt that the answer is malformed. One newline is
  // taken off the end, not two. Four slashes are cut after the first pair, and the path that
  // follows keeps its own two, as //host/b.mp3.
  const struct {
    std::string_view answer;
    std::optional<Paths> paths;
  } cases[] = {
      {"/m/a\nb.mp3///m/c.ogg\n", Paths{"/m/a\nb.mp3", "/m/c.ogg"}},
      {"/m/a.mp3\nrelative.mp3\n", Paths{"/m/a.mp3\nrelative.mp3"}},
      {"/m/ends with a newline\n\n", Paths{"/m/ends with a newline\n"}},
      {"/m/a.mp3////host/b.mp3\n", Paths{"/m/a.mp3", "//host/b.mp3"}},
      {"/m/no newline at the end.wav", Paths{"/m/no newline at the end.wav"}},
      {"\n", Paths{}},
      {"relative.mp3\n", std::nullopt},
      {"/m/a.mp3//relative.mp3\n", std::nullopt},
      {"/m/a.mp3//\n", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SplitPickerAnswer(c.answer), c.paths) << c.answer;
  }
}

TEST(SystemFilePickerTest, ExitOneIsACancelAndOtherEndsAreLoggedCancels) {
  struct Case {
    const char* body;
    bool logged;
  };
  // Exit 1 is the chooser's cancel, and an end by signal or an empty answer with exit 0 is just as
  // quiet. Exit 5 and a relative path are logged once, and the path printed before exit 5 is not
  // used.
  for (const Case& c :
       {Case{"exit 1\n", false}, Case{"echo /music/a.wav; exit 5\n", true}, Case{"exit 0\n", false},
        Case{"kill -9 $$\n", false}, Case{"echo music/relative.wav\n", true}}) {
    test::TempFolder folder;
    FakeZenity zenity(folder, c.body);
    test::CategoryCapture log("core");
    const SystemPick pick = SystemFilePicker().Run();
    EXPECT_EQ(pick.kind, SystemPick::Kind::kCancelled) << c.body;
    EXPECT_THAT(pick.files, IsEmpty()) << c.body;
    EXPECT_EQ(log.Texts().size(), c.logged ? 1u : 0u) << c.body;
  }
}

TEST(SystemFilePickerTest, NoChooserOnPathIsUnavailable) {
  EXPECT_EQ(SystemFilePicker("fwk-no-such-chooser").Run().kind, SystemPick::Kind::kUnavailable);
}

TEST(SystemFilePickerTest, EndClosesAnOpenChooser) {
  test::TempFolder folder;
  FakeZenity zenity(folder, "sleep 60\necho /music/late.wav\n");
  SystemFilePicker picker;
  SystemPick pick;
  // Run blocks until the chooser ends, so it gets its own thread and End is called from this one.
  // If End did nothing, the script would print its path after 60 seconds and the pick would be
  // kChosen.
  std::thread run([&] { pick = picker.Run(); });
  // The chooser is up once it has written its arguments.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (zenity.Arguments().empty() && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  picker.End();
  run.join();
  EXPECT_EQ(pick.kind, SystemPick::Kind::kCancelled);
}

TEST(FilesForPathTest, TakesAFileOrTheFilesOfAFolder) {
  test::TempFolder folder;
  const auto song = folder.WriteFile("album/b song.flac", "x");
  const auto other = folder.WriteFile("album/a.wav", "x");
  folder.WriteFile("album/inner/c.ogg", "x");
  std::filesystem::create_directories(folder.path() / "empty");
  std::string why;
  EXPECT_THAT(FilesForPath(song, &why), ElementsAre(song));
  std::vector<std::filesystem::path> files = FilesForPath(folder.path() / "album", &why);
  // A folder is listed in no fixed order, so the files are sorted before they are compared.
  // inner/c.ogg is absent because subfolders are not searched.
  std::sort(files.begin(), files.end());
  EXPECT_THAT(files, ElementsAre(other, song));
  for (const auto& [path, text] : {std::pair{folder.path() / "empty", "no files"},
                                   std::pair{folder.path() / "gone", "no file or folder"},
                                   std::pair{std::filesystem::path(), "No file"}}) {
    // Emptied so that a reason left by the previous path cannot pass for this one.
    why.clear();
    EXPECT_THAT(FilesForPath(path, &why), IsEmpty()) << path;
    EXPECT_THAT(why, HasSubstr(text)) << path;
  }
}

TEST(PathFieldPickerTest, AnEndedOrUnpostedFieldAnswersCancelled) {
  // Nothing posted: no UI thread to show the field on.
  PathFieldPicker unposted([](std::function<void()>) { return false; },
                           [] { return static_cast<loom::ui::ImGuiDrawer*>(nullptr); });
  EXPECT_FALSE(unposted.Run().has_value());
  // Posted to a UI that has no drawer.
  PathFieldPicker drawerless(
      [](std::function<void()> work) {
        // The work runs before the post call returns, so the answer is already there by the time
        // Run could wait for it.
        work();
        return true;
      },
      [] { return static_cast<loom::ui::ImGuiDrawer*>(nullptr); });
  EXPECT_FALSE(drawerless.Run().has_value());
}

}  // namespace
}  // namespace fwk::music
