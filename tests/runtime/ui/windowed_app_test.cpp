/*
 * Checks what a windowed app keeps from its constructor and how positional arguments are filed
 * under the option names. A small subclass registers the names in the order given, and a table of
 * cases then compares the resulting option map. The contexts are never initialised, so no video
 * driver has to be chosen.
 */
#include "runtime/ui/windowed_app.h"

#include <gtest/gtest.h>

#include "runtime/ui/sdl_windowed_app_context.h"

namespace loom::ui {
namespace {

class TestApp : public WindowedApp {
 public:
  TestApp(WindowedAppContext& context, std::vector<std::string> option_names)
      : WindowedApp(context, "flarewick", "") {
    for (const auto& name : option_names) {
      AddPositionalOption(name);
    }
  }
  bool OnInitialize() override { return true; }
};

TEST(WindowedAppTest, KeepsNameAndContext) {
  SDLWindowedAppContext context;
  TestApp app(context, {});
  EXPECT_EQ(app.GetName(), "flarewick");
  EXPECT_EQ(app.GetUsage(), "");
  EXPECT_EQ(&app.app_context(), &context);
  EXPECT_TRUE(app.option_map().empty());
}

TEST(WindowedAppTest, PositionalArgumentsAreFiledPairByPair) {
  const struct {
    const char* name;
    std::vector<std::string> option_names;
    std::vector<std::string> arguments;
    std::map<std::string, std::string> expected;
  } cases[] = {
      {"no names: arguments change nothing", {}, {"a.xex", "b"}, {}},
      {"more arguments than names", {"target"}, {"a.xex", "b"}, {{"target", "a.xex"}}},
      {"more names than arguments", {"target", "mode"}, {"a.xex"}, {{"target", "a.xex"}}},
      {"a later equal name wins", {"x", "x"}, {"first", "second"}, {{"x", "second"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SDLWindowedAppContext context;
    TestApp app(context, c.option_names);
    // No expected map contains this entry, so filing the arguments has to replace the whole map,
    // even when no names are registered.
    app.SetOptionMap({{"stale", "value"}});
    app.SetPositionalArguments(c.arguments);
    EXPECT_EQ(app.option_map(), c.expected);
  }
}

}  // namespace
}  // namespace loom::ui
