// The kernel's dirty-disc screen reaches the player through the box the runtime installs.
#include <gtest/gtest.h>

#include <cstdio>
#include <string_view>

#include "runtime/kernel/xam_ui.h"
#include "runtime/runtime.h"
#include "runtime/ui/message_box.h"

namespace loom {
namespace {

// In the death test's child: every box goes to stderr with its type.
void AnswerBoxesOnStderr() {
  static const ui::ScopedMessageBoxHandler handler(
      [](ui::SimpleMessageBoxType type, std::string_view text) {
        std::fprintf(stderr, "BOX%d[%.*s]\n", static_cast<int>(type), static_cast<int>(text.size()),
                     text.data());
      });
}

TEST(DirtyDiscScreenDeathTest, ARuntimeShowsTheScreenAsAnErrorBoxThenEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        AnswerBoxesOnStderr();
        const Runtime runtime{PathConfig{}};
        kernel::XShowDirtyDiscErrorUI(0, "game:\\Missing.ini");
      },
      ::testing::ExitedWithCode(kernel::kDirtyDiscExitStatus),
      "BOX2\\[The game data could not be read\\.");
}

}  // namespace
}  // namespace loom
