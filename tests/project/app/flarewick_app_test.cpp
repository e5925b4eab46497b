/*
 * Checks that the app factory yields a flarewick app tied to the caller's context, and that the
 * image description carries the expected guest addresses and function table.
 */
#include "project/src/flarewick_app.h"

#include <gtest/gtest.h>

#include "project/generated/default/function_table.h"
#include "project/src/app_factory.h"
#include "runtime/ui/sdl_windowed_app_context.h"

namespace fwk {
namespace {

TEST(AppFactoryTest, MakesTheFlarewickAppForTheContext) {
  // Declared before the app so that it is destroyed after it: the app refers to this very object,
  // not a copy.
  loom::ui::SDLWindowedAppContext context;
  loom::AppFactory factory = GetAppFactory();
  ASSERT_EQ(factory, &CreateFlarewickApp);
  std::unique_ptr<loom::ui::WindowedApp> app;
  factory(app, context);
  ASSERT_NE(app, nullptr);
  EXPECT_NE(dynamic_cast<FlarewickApp*>(app.get()), nullptr);
  EXPECT_EQ(app->GetName(), "flarewick");
  EXPECT_EQ(&app->app_context(), &context);
  EXPECT_TRUE(app->GetUsage().empty());
  EXPECT_TRUE(app->positional_option_names().empty());
}

TEST(FlarewickImageInfoTest, DescribesTheGameImage) {
  const loom::PPCImageInfo info = FlarewickImageInfo();
  EXPECT_EQ(info.code_base, 0x82060000u);
  // The code ends at 0x82060000 + 0x136B0C = 0x82196B0C, inside the image, which ends at
  // 0x82320000.
  EXPECT_EQ(info.code_size, 0x136B0Cu);
  EXPECT_EQ(info.image_base, 0x82000000u);
  EXPECT_EQ(info.image_size, 0x320000u);
  // Compares addresses, not entries, so both calls must reach the same table storage.
  EXPECT_EQ(info.function_table, GuestFunctionTable().data());
  EXPECT_FALSE(info.guest_crt_heap);
  EXPECT_EQ(info.kernel_hook, nullptr);
}

}  // namespace
}  // namespace fwk
