#include "runtime/kernel/system_api.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>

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

// With the setting on auto, the first of LC_ALL, LC_MESSAGES and LANG that is set and not empty
// decides, even when it names no language of the console's; a locale is a language code alone
// or followed by a territory, code set or modifier.
TEST(XGetLanguage, TheFirstLocaleVariableSetDecides) {
  ASSERT_TRUE(cvar::SetFlagByName("language", "auto"));
  const struct {
    const char* all;
    const char* messages;
    const char* lang;
    uint32_t language;
  } cases[] = {
      {nullptr, nullptr, "fr", kLanguageFrench},
      {nullptr, nullptr, "de@euro", kLanguageGerman},
      {nullptr, nullptr, "es.UTF-8", kLanguageSpanish},
      {nullptr, nullptr, "deutsch", kLanguageEnglish},
      {"it_IT.UTF-8", "de_DE", "fr_FR", kLanguageItalian},
      {nullptr, "de_DE", "fr_FR", kLanguageGerman},
      {"", "", "es_ES", kLanguageSpanish},
      {"C", "de_DE", "fr_FR", kLanguageEnglish},
      {nullptr, nullptr, nullptr, kLanguageEnglish},
  };
  for (const auto& c : cases) {
    for (const auto& [name, value] :
         {std::pair{"LC_ALL", c.all}, {"LC_MESSAGES", c.messages}, {"LANG", c.lang}}) {
      if (value != nullptr) {
        setenv(name, value, 1);
      } else {
        unsetenv(name);
      }
    }
    EXPECT_EQ(XGetLanguage(), c.language)
        << (c.all ? c.all : "-") << " " << (c.messages ? c.messages : "-") << " "
        << (c.lang ? c.lang : "-");
  }
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  unsetenv("LANG");
}

}  // namespace
}  // namespace loom::kernel
