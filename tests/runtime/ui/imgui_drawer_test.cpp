/*
 * Runs the ImGui overlays on an offscreen window and checks what they paint, how they share the
 * keyboard with the game, and in what order things may be destroyed. Dialogs attach themselves to
 * the drawer they are built with, the drawer paints through the presenter, and a frame advances
 * only when a test paints. Tests therefore paint several times where ImGui needs a frame or more
 * to settle. The toast tests replace the clock with a variable, so time moves only when they
 * change it. The console test needs neither window nor drawer.
 */
#include "runtime/ui/imgui_drawer.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>
#include <thread>

#include "runtime/ui/achievement_toast_dialog.h"
#include "runtime/ui/achievements_overlay_dialog.h"
#include "runtime/ui/console_dialog.h"
#include "runtime/ui/debug_overlay_dialog.h"
#include "runtime/ui/fps_overlay_dialog.h"
#include "runtime/ui/imgui_dialog.h"
#include "runtime/ui/immediate_drawer.h"
#include "runtime/ui/settings_dialog.h"
#include "tests/runtime/ui/ui_test_support.h"

namespace loom::ui {
namespace {

using testing::UseVideoDriver;
using testing::WindowFixture;

// The window, presenter and both drawers as the framework sets them up.
struct OverlayFixture : WindowFixture {
  // The window comes from the base class and so exists before the drawer is built on it. The font
  // callback has to go in here because it runs during the drawer's construction.
  explicit OverlayFixture(ImGuiDrawer::FontAtlasCallback fonts = {})
      : WindowFixture(640, 360), imgui(window.get(), 64, std::move(fonts)) {
    // Both drawers get the presenter first; then the ImGui drawer is given the immediate drawer it
    // draws with.
    immediate.SetPresenter(presenter.get());
    imgui.SetPresenter(presenter.get());
    imgui.SetImmediateDrawer(&immediate);
  }
  // Runs before the members and the base class are destroyed, so both drawers let go of the
  // presenter while it still exists.
  ~OverlayFixture() {
    imgui.SetPresenter(nullptr);
    immediate.SetPresenter(nullptr);
  }
  image::RgbaImage Paint() {
    image::RgbaImage shot;
    EXPECT_TRUE(presenter->PaintAndPresentFromUIThread(&shot));
    return shot;
  }

  ImmediateDrawer immediate;
  ImGuiDrawer imgui;
};

class FakeLogLines : public LogLineSource {
 public:
  uint64_t CopyLinesSince(uint64_t seen_total, std::vector<LogLine>& out) const override {
    for (uint64_t i = seen_total; i < lines.size(); ++i) {
      out.push_back(lines[i]);
    }
    return lines.size();
  }
  std::vector<LogLine> lines;
};

// A dialog that puts the keyboard focus into a text field, as a player clicking into the
// console's filter does.
class TypingDialog : public ImGuiDialog {
 public:
  explicit TypingDialog(ImGuiDrawer* drawer) : ImGuiDialog(drawer) {}

 protected:
  void OnDraw(ImGuiIO&) override {
    ImGui::Begin("Typing");
    // Focus is asked for on the first draw only; after that the field keeps it by itself.
    if (!focused_) {
      ImGui::SetKeyboardFocusHere();
      focused_ = true;
    }
    // ImGui hides the part of a label from ## on but still uses it to identify the field.
    ImGui::InputText("##field", buffer_, sizeof(buffer_));
    ImGui::End();
  }

 private:
  char buffer_[32] = {};
  bool focused_ = false;
};

TEST(ImGuiDrawerTest, EveryOverlayDrawsHeadlessAndShowsOverTheGame) {
  UseVideoDriver("offscreen");
  OverlayFixture fixture;
  ASSERT_TRUE(fixture.presenter->HasSurface());
  auto stats = [] { return FrameStats{16.7, 59.9, 1234}; };
  auto lines = std::make_shared<FakeLogLines>();
  lines->lines = {{2, "core", "Flarewick starting"}, {4, "core", "Something failed"}};
  // Four opaque white pixels, 16 bytes.
  auto icon =
      std::make_shared<image::RgbaImage>(image::RgbaImage{2, 2, std::vector<uint8_t>(16, 0xFF)});
  AchievementLister achievements = [icon] {
    // One entry is unlocked with an icon and the other is locked without one, so the overlay has
    // to draw both kinds.
    return std::vector<AchievementInfo>{
        {1, "First light", "Launch a firework", 10, true, "2024-05-01", icon},
        {2, "Grand finale", "Clear every song", 50, false, "", nullptr}};
  };
  FlagLister flags = [] {
    return std::vector<FlagView>{{"GPU", "gpu_plugin", "xenos", "", "GPU emulation plugin"}};
  };

  // The dialogs are declared after the fixture and so are destroyed before the drawer they are
  // attached to.
  FpsOverlayDialog fps(&fixture.imgui, stats);
  DebugOverlayDialog debug(&fixture.imgui, stats);
  ConsoleDialog console(&fixture.imgui, lines);
  SettingsDialog settings(&fixture.imgui, "/tmp/flarewick.toml", flags);
  AchievementsOverlayDialog overlay(&fixture.imgui, &fixture.immediate, achievements);
  AchievementToastDialog toast(&fixture.imgui, &fixture.immediate);
  // Gives the toast something to show; without a note showing() would be null below.
  toast.OnAchievementUnlocked(achievements()[0]);
  EXPECT_EQ(fixture.imgui.dialog_count(), 6u);

  // The game's picture is plain grey; the overlays' windows change what is on it.
  auto grey = std::make_shared<image::RgbaImage>();
  // 64x36 has the shape of the 640x360 window, so the grey can fill it without bars and the pixel
  // checks below hold.
  grey->width = 64;
  grey->height = 36;
  grey->rgba.assign(64 * 36 * 4, 0x80);
  fixture.presenter->SubmitGuestFrame(grey);
  fixture.Paint();  // ImGui lays windows out in its first frame
  image::RgbaImage shot = fixture.Paint();
  EXPECT_EQ(console.lines().size(), 2u);
  ASSERT_NE(toast.showing(), nullptr);
  EXPECT_EQ(toast.showing()->title, "First light");
  // The debug window's title bar at the top left is not the game's grey.
  EXPECT_NE(shot.RgbaAt(20, 12), 0x808080FFu);
  // Far from every overlay the game shows through.
  EXPECT_EQ(shot.RgbaAt(600, 100), 0x808080FFu);
}

TEST(ImGuiDrawerTest, TextFieldWithFocusCapturesTheKeyboardAndHoldsKeysBack) {
  UseVideoDriver("offscreen");
  OverlayFixture fixture;
  struct GameKeys : WindowInputListener {
    void OnKeyDown(KeyEvent&) override { ++downs; }
    void OnKeyUp(KeyEvent&) override { ++ups; }
    int downs = 0, ups = 0;
  } game;
  // The listener is a local declared after the fixture and dies before it, so it has to be removed
  // at the end of the test.
  fixture.window->AddInputListener(&game, 0);
  // W goes down before the field has focus. Its release comes while the field has it, and must
  // still reach the game or the key would stay held there.
  fixture.Push(fixture.KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_W));
  EXPECT_EQ(game.downs, 1);
  EXPECT_FALSE(fixture.imgui.IsCapturingInput());

  {
    // The block ends the dialog's life, which is what gives the keyboard back.
    TypingDialog typing(&fixture.imgui);
    // ImGui takes a focus request in the next frame and reports it in the one after.
    for (int frame = 0; frame < 3; ++frame) {
      fixture.Paint();
    }
    EXPECT_TRUE(fixture.imgui.IsCapturingInput());
    EXPECT_TRUE(fixture.imgui.WantCaptureKeyboard());
    // A press that starts during capture is kept from the game, so its count of presses stays at
    // one.
    fixture.Push(fixture.KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_A));
    fixture.Push(fixture.KeyEvent(SDL_KEYUP, SDL_SCANCODE_W));
    EXPECT_EQ(game.downs, 1);  // the press went to the field...
    EXPECT_EQ(game.ups, 1);    // ...but a release always goes through
  }
  // ImGui again needs some frames to notice that the field is gone.
  for (int frame = 0; frame < 3; ++frame) {
    fixture.Paint();
  }
  EXPECT_FALSE(fixture.imgui.IsCapturingInput());
  fixture.window->RemoveInputListener(&game);
}

TEST(ImGuiDrawerTest, FontAtlasCallbackAddsATrueTypeFontBeforeTheAtlasIsBuilt) {
  UseVideoDriver("offscreen");
  const std::filesystem::path font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  // The font belongs to the host, not to the test, so a machine without it skips.
  if (!std::filesystem::is_regular_file(font)) {
    GTEST_SKIP() << "no TrueType font at " << font;
  }
  int calls = 0;
  ImFont* added = nullptr;
  // The callback runs while the fixture is being built, which is why the call count can be checked
  // straight after.
  OverlayFixture fixture([&](ImFontAtlas& atlas) {
    ++calls;
    EXPECT_EQ(atlas.Fonts.Size, 1);  // the default font is in already
    added = atlas.AddFontFromFileTTF(font.string().c_str(), 36.0f);
  });
  EXPECT_EQ(calls, 1);
  ASSERT_NE(added, nullptr);
  EXPECT_TRUE(fixture.imgui.GetIO().Fonts->IsBuilt());
  // The default font and the added one.
  EXPECT_EQ(fixture.imgui.GetIO().Fonts->Fonts.Size, 2);
  fixture.Paint();
}

TEST(ImGuiDrawerTest, DialogsAndDrawerMayGoInEitherOrder) {
  UseVideoDriver("offscreen");
  WindowFixture fixture(160, 90);
  auto drawer = std::make_unique<ImGuiDrawer>(fixture.window.get(), 64);
  drawer->SetPresenter(fixture.presenter.get());
  // No source of frame statistics is given, and the dialog is painted all the same, so it has to
  // cope with that.
  auto early = std::make_unique<FpsOverlayDialog>(drawer.get(), nullptr);
  auto late = std::make_unique<FpsOverlayDialog>(drawer.get(), nullptr);
  // First order: the dialog goes before its drawer and takes itself off the list.
  early.reset();
  EXPECT_EQ(drawer->dialog_count(), 1u);
  EXPECT_TRUE(fixture.presenter->PaintAndPresentFromUIThread());
  drawer.reset();  // the drawer first: the dialog that outlives it must not reach back
  EXPECT_EQ(late->imgui_drawer(), nullptr);
  late.reset();
  // With the drawer gone, the presenter has to paint without calling into it.
  EXPECT_TRUE(fixture.presenter->PaintAndPresentFromUIThread());
}

// The drawer keeps a pointer to its window, so a window that closes first has to make it drop that
// pointer. Letting go of the presenter has to work even afterwards.
TEST(ImGuiDrawerTest, WindowClosingFirstDetachesTheDrawer) {
  UseVideoDriver("offscreen");
  WindowFixture fixture(160, 90);
  ImGuiDrawer drawer(fixture.window.get(), 64);
  drawer.SetPresenter(fixture.presenter.get());
  fixture.window->Close();
  EXPECT_EQ(drawer.window(), nullptr);
  drawer.SetPresenter(nullptr);
}

TEST(AchievementToastDialogTest, ShowsNotesFromAnyThreadOneAtATimeForFiveSeconds) {
  UseVideoDriver("offscreen");
  OverlayFixture fixture;
  // The toast reads this through its clock callback, in nanoseconds.
  int64_t now = 1'000;
  AchievementToastDialog toast(&fixture.imgui, &fixture.immediate, [&] { return now; });
  // Stands for a caller off the UI thread: the notes are only queued there, and Paint on this
  // thread takes them up.
  std::thread manager([&] {
    toast.OnAchievementUnlocked({7, "Sparkler", "", 5, true, "", nullptr});
    toast.OnAchievementUnlocked({8, "Rocket", "", 15, true, "", nullptr});
  });
  // Joined before painting, so both notes are queued in a known order.
  manager.join();
  fixture.Paint();
  ASSERT_NE(toast.showing(), nullptr);
  EXPECT_EQ(toast.showing()->id, 7u);
  EXPECT_EQ(toast.queued_count(), 1u);
  // The time runs from the paint that showed the note. One nanosecond short of the limit it stays;
  // exactly at the limit it goes, and the next note shows in that same paint.
  now += AchievementToastDialog::kShowNanoseconds - 1;
  fixture.Paint();
  EXPECT_EQ(toast.showing()->id, 7u);
  now += 1;
  fixture.Paint();
  ASSERT_NE(toast.showing(), nullptr);
  EXPECT_EQ(toast.showing()->id, 8u);
  // The second note also gets its full time, counted from its own first paint, and then the queue
  // is empty.
  now += AchievementToastDialog::kShowNanoseconds;
  fixture.Paint();
  EXPECT_EQ(toast.showing(), nullptr);
}

// A note is named by the title before it shows: held while the namer cannot tell yet, shown by
// number once it has waited kNamingNanoseconds, and named at once when the namer can.
TEST(AchievementToastDialogTest, NamesEachNoteBeforeItShows) {
  UseVideoDriver("offscreen");
  OverlayFixture fixture;
  int64_t now = 1'000;
  bool textsReady = false;
  AchievementToastDialog toast(&fixture.imgui, &fixture.immediate, [&] { return now; });
  // Returning false means the title is not known yet; true means the note may show, with any
  // changes made to it in place.
  toast.set_namer([&](AchievementInfo& info) {
    if (!textsReady) return false;
    // Only note 7 gets new texts here.
    if (info.id == 7) info.title = "Flawless", info.description = "Played a song without a miss.";
    return true;
  });
  toast.OnAchievementUnlocked({7, "Achievement 7", "", 0, true, "", nullptr});
  toast.OnAchievementUnlocked({9, "Achievement 9", "", 0, true, "", nullptr});
  fixture.Paint();
  EXPECT_EQ(toast.showing(), nullptr) << "held while the texts are busy";
  textsReady = true;
  fixture.Paint();
  ASSERT_NE(toast.showing(), nullptr);
  EXPECT_EQ(toast.showing()->title, "Flawless");
  EXPECT_EQ(toast.showing()->description, "Played a song without a miss.");
  // The texts are busy again, so note 9 cannot be named once note 7 has run out.
  textsReady = false;
  now += AchievementToastDialog::kShowNanoseconds;
  fixture.Paint();
  // Note 7 is over and note 9 has not waited long enough, so nothing shows in between.
  EXPECT_EQ(toast.showing(), nullptr);
  now += AchievementToastDialog::kNamingNanoseconds;
  fixture.Paint();
  ASSERT_NE(toast.showing(), nullptr) << "shown by number once it has waited long enough";
  // The namer never supplied a title, so the note keeps the one it was queued with.
  EXPECT_EQ(toast.showing()->title, "Achievement 9");
}

TEST(ConsoleDialogTest, TakesOnlyNewLinesAndKeepsTheNewestWhenFull) {
  auto lines = std::make_shared<FakeLogLines>();
  lines->lines = {{2, "core", "one"}};
  // Works without a drawer. The constructor already fetches, as the first line is there before any
  // call to FetchNewLines.
  ConsoleDialog console(nullptr, lines);
  EXPECT_EQ(console.lines().size(), 1u);
  for (size_t i = 0; i < ConsoleDialog::kMaxLines; ++i) {
    lines->lines.push_back({2, "core", "line " + std::to_string(i)});
  }
  console.FetchNewLines();
  ASSERT_EQ(console.lines().size(), ConsoleDialog::kMaxLines);
  EXPECT_EQ(console.lines().front().text, "line 0");
  EXPECT_EQ(console.lines().back().text, "line " + std::to_string(ConsoleDialog::kMaxLines - 1));
  // Nothing was added since the last fetch, so the lines must not be taken a second time.
  console.FetchNewLines();
  EXPECT_EQ(console.lines().size(), ConsoleDialog::kMaxLines);
}

}  // namespace
}  // namespace loom::ui
