#include "runtime/kernel/system_api.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "runtime/cvar/cvar.h"
#include "tests/support/log_capture.h"

namespace loom::kernel {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A language the console does not have is said once, with the accepted ones, and the game runs
// in English rather than in whatever the locale names.
TEST(XGetLanguage, AnUnknownLanguageIsNamedOnceAndEnglishIsUsed) {
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  setenv("LANG", "de_DE.UTF-8", 1);
  ASSERT_TRUE(cvar::SetFlagByName("language", "german"));
  fwk::test::CategoryCapture core("core", spdlog::level::warn);
  EXPECT_EQ(XGetLanguage(), kLanguageGerman);
  ASSERT_TRUE(cvar::SetFlagByName("language", "auto"));
  EXPECT_EQ(XGetLanguage(), kLanguageGerman) << "auto follows the locale";
  EXPECT_THAT(core.Texts(), IsEmpty());

  // A value of its own each run, as the warning is given once for each value.
  static int run = 0;
  const std::string unknown = "klingon" + std::to_string(++run);
  ASSERT_TRUE(cvar::SetFlagByName("language", unknown));
  EXPECT_EQ(XGetLanguage(), kLanguageEnglish);
  EXPECT_EQ(XGetLanguage(), kLanguageEnglish);
  EXPECT_THAT(
      core.Texts(),
      ElementsAre(AllOf(HasSubstr("\"" + unknown + "\""), HasSubstr("english"), HasSubstr("german"),
                        HasSubstr("french"), HasSubstr("spanish"), HasSubstr("italian"))));
  unsetenv("LANG");
}

}  // namespace
}  // namespace loom::kernel
