/*
 * Checks text-to-number conversions that read the longest leading number, ignore what follows and
 * give 0 when there is none. Results must not depend on the process locale, so one test repeats
 * conversions under a locale with a decimal comma.
 */
#include "game/foundation/crt.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace game {
namespace {

// Values out of range are clamped to the int32_t limits. Only decimal digits count, so 0x10 stops
// at the x and gives 0.
TEST(CrtNumbers, AtoiReadsTheLeadingInteger) {
  const struct {
    const char* text;
    int32_t value;
  } cases[] = {
      {"42", 42},
      {"  -7", -7},
      {"+3x", 3},
      {"12abc", 12},
      {"0x10", 0},
      {"", 0},
      {"x1", 0},
      {"1,5", 1},
      {"2147483647", 2147483647},
      {"2147483648", std::numeric_limits<int32_t>::max()},
      {"-2147483649", std::numeric_limits<int32_t>::min()},
  };
  for (const auto& c : cases) EXPECT_EQ(CrtAtoi(c.text), c.value) << c.text;
  // The literal is split because \034 would be read as one octal escape; the view's length of 5
  // takes in the terminator and the 34 after it.
  EXPECT_EQ(CrtAtoi(std::string_view("12\0"
                                     "34",
                                     5)),
            12);  // a terminator ends the text
}

// Unlike the integer reader, this one accepts hexadecimal: 0x1p3 is 1 times 2 to the 3rd. Overflow
// gives infinity.
TEST(CrtNumbers, AtofReadsTheLeadingNumber) {
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"2.5", 2.5},    {" \t-3.25e2", -325.0}, {".5", 0.5},         {"5.", 5.0},
      {"1e2x", 100.0}, {"1,5", 1.0},           {"abc", 0.0},        {"", 0.0},
      {"0x1p3", 8.0},  {"1e400", HUGE_VAL},    {"-inf", -HUGE_VAL},
  };
  for (const auto& c : cases) EXPECT_EQ(CrtAtof(c.text), c.value) << c.text;
}

// Restores the "C" locale, which every test process starts in.
class CommaLocale {
 public:
  // setlocale returns null and changes nothing when the locale is not installed.
  CommaLocale() : set_(std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr) {}
  ~CommaLocale() { std::setlocale(LC_ALL, "C"); }
  bool set() const { return set_; }

 private:
  bool set_;
};

TEST(CrtNumbers, ACommaDecimalLocaleChangesNothing) {
  CommaLocale locale;
  if (!locale.set()) GTEST_SKIP() << "no de_DE.UTF-8 locale (scripts/install-deps.sh makes one)";
  ASSERT_EQ(std::strtod("2.5", nullptr), 2.0);  // the process's own conversion now reads "2"
  EXPECT_EQ(CrtAtof("2.5"), 2.5);
  EXPECT_EQ(CrtAtof("2,5"), 2.0);
  EXPECT_EQ(CrtAtof("-0.125e1"), -1.25);
  EXPECT_EQ(CrtAtoi("1.234"), 1);
}

}  // namespace
}  // namespace game
