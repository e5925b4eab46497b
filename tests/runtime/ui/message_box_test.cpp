/*
 * Checks where a simple message box goes when nobody can click it. Without a display, its text
 * goes to spdlog at a level matching the box type and the call returns. With a
 * ScopedMessageBoxHandler alive, the innermost handler gets the text instead. Handlers work as a
 * stack tied to scope, so destroying one gives the boxes back to the one around it.
 */
#include "runtime/ui/message_box.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/ui/sdl_windowed_app_context.h"
#include "tests/runtime/ui/ui_test_support.h"

namespace loom::ui {
namespace {

TEST(MessageBoxTest, WithoutADisplayTheTextIsLoggedAndTheCallReturns) {
  const char* drivers[] = {"offscreen", "dummy"};
  for (const char* driver : drivers) {
    SCOPED_TRACE(driver);
    ui::testing::UseVideoDriver(driver);
    // Built anew for each driver, so a line logged under the first cannot satisfy the check for
    // the second.
    ui::testing::ScopedLogCapture log;
    // Before the context exists, the driver asked for decides; after, the one in use.
    ShowSimpleMessageBox(SimpleMessageBoxType::kError, "--game_data_root was not provided.");
    EXPECT_TRUE(log.Contains("--game_data_root was not provided.", spdlog::level::err));
    ui::SDLWindowedAppContext context;
    ASSERT_TRUE(context.Initialize());
    ShowSimpleMessageBox(SimpleMessageBoxType::kWarning, "Shader cache is damaged");
    EXPECT_TRUE(log.Contains("Shader cache is damaged", spdlog::level::warn));
  }
}

TEST(MessageBoxTest, AHandlerAnswersInPlaceOfTheSystemAndNests) {
  std::vector<std::string> outer_boxes, inner_boxes;
  ScopedMessageBoxHandler outer([&](SimpleMessageBoxType type, std::string_view text) {
    EXPECT_EQ(type, SimpleMessageBoxType::kError);
    outer_boxes.emplace_back(text);
  });
  {
    ScopedMessageBoxHandler inner(
        [&](SimpleMessageBoxType, std::string_view text) { inner_boxes.emplace_back(text); });
    ShowSimpleMessageBox(SimpleMessageBoxType::kError, "Failed to load GPU plugin 'xenos'.");
  }
  // The inner handler has gone out of scope, so this box must reach the outer one.
  ShowSimpleMessageBox(SimpleMessageBoxType::kError, "Entrypoint XEX not found: /x");
  EXPECT_EQ(inner_boxes, std::vector<std::string>{"Failed to load GPU plugin 'xenos'."});
  EXPECT_EQ(outer_boxes, std::vector<std::string>{"Entrypoint XEX not found: /x"});
}

}  // namespace
}  // namespace loom::ui
