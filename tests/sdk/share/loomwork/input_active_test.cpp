/*
 * Checks who holds the input, the game or the overlays, using real ImGui frames. The fixture's
 * drawer draws a dialog whose mode decides what it asks of ImGui, and IsGameInputActive is then
 * asked about that drawer, its second argument saying whether an overlay is open. Where a dialog
 * is involved, frames are painted before the question, since ImGui settles its capture wishes
 * while drawing.
 */
#include "sdk/share/loomwork/input_active.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include "runtime/ui/imgui_dialog.h"
#include "runtime/ui/imgui_drawer.h"
#include "tests/runtime/ui/ui_test_support.h"

namespace loom {
namespace {

// An overlay with a text field that may take the keyboard, and that may hold the pointer (as
// ImGui does while the pointer is over one of its windows).
class FieldDialog : public ui::ImGuiDialog {
 public:
  enum class Mode { kPlain, kFocusField, kHoldPointer };
  FieldDialog(ui::ImGuiDrawer* drawer, Mode mode) : ImGuiDialog(drawer), mode_(mode) {}

 protected:
  void OnDraw(ImGuiIO&) override {
    ImGui::Begin("Overlay");
    // The request goes to the next widget, so it has to precede InputText; the flag makes it once
    // instead of in every frame.
    if (mode_ == Mode::kFocusField && !focused_) {
      ImGui::SetKeyboardFocusHere();
      focused_ = true;
    }
    if (mode_ == Mode::kHoldPointer) {
      // ImGui applies this override to the following frame only, so it is repeated in every draw
      // and the test paints two frames.
      ImGui::CaptureMouseFromApp(true);
    }
    ImGui::InputText("##field", text_, sizeof(text_));
    ImGui::End();
  }

 private:
  Mode mode_;
  bool focused_ = false;
  char text_[16] = {};
};

struct DrawerFixture : ui::testing::WindowFixture {
  DrawerFixture() : WindowFixture(320, 180), drawer(window.get(), 64) {
    drawer.SetPresenter(presenter.get());
  }
  // Runs before the drawer member and then the base's window and presenter are destroyed, so the
  // drawer lets go of the presenter while both exist.
  ~DrawerFixture() { drawer.SetPresenter(nullptr); }
  void Frames(int count) {
    for (int i = 0; i < count; ++i) {
      presenter->PaintAndPresentFromUIThread();
    }
  }
  ui::ImGuiDrawer drawer;
};

TEST(InputActiveTest, WithoutADrawerTheGameHasTheInput) {
  EXPECT_TRUE(IsGameInputActive(nullptr, false));
  EXPECT_TRUE(IsGameInputActive(nullptr, true));
}

TEST(InputActiveTest, AnOverlayFieldTakingTextTakesTheInputWhateverIsOpen) {
  ui::testing::UseVideoDriver("offscreen");
  DrawerFixture f;
  EXPECT_TRUE(IsGameInputActive(&f.drawer, false));
  EXPECT_TRUE(IsGameInputActive(&f.drawer, true));
  FieldDialog field(&f.drawer, FieldDialog::Mode::kFocusField);
  f.Frames(3);
  ASSERT_TRUE(f.drawer.IsCapturingInput());
  EXPECT_FALSE(IsGameInputActive(&f.drawer, false));
  EXPECT_FALSE(IsGameInputActive(&f.drawer, true));
}

TEST(InputActiveTest, AnOpenOverlayTakesTheInputOnlyWhileImGuiWantsIt) {
  ui::testing::UseVideoDriver("offscreen");
  DrawerFixture f;
  {
    FieldDialog plain(&f.drawer, FieldDialog::Mode::kPlain);
    f.Frames(2);
    EXPECT_TRUE(IsGameInputActive(&f.drawer, true));
  }
  FieldDialog holding(&f.drawer, FieldDialog::Mode::kHoldPointer);
  f.Frames(2);
  ASSERT_TRUE(f.drawer.WantCaptureMouse());
  ASSERT_FALSE(f.drawer.IsCapturingInput());
  EXPECT_FALSE(IsGameInputActive(&f.drawer, true));
  // With only the FPS counter up, ImGui's wishes do not count.
  EXPECT_TRUE(IsGameInputActive(&f.drawer, false));
}

}  // namespace
}  // namespace loom
