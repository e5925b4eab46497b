// The number conversions of game/foundation/crt.h, through the POSIX conversions that take their
// locale as an argument: the "C" locale, made once, never the process's.
#include <locale.h>
#include <stdlib.h>

#include <climits>
#include <string>

#include "game/foundation/crt.h"

namespace game {
namespace {

locale_t NumberLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

}  // namespace

int32_t CrtAtoi(std::string_view text) {
  const std::string terminated(text.substr(0, text.find('\0')));
  const long long value = strtoll_l(terminated.c_str(), nullptr, 10, NumberLocale());
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

double CrtAtof(std::string_view text) {
  const std::string terminated(text.substr(0, text.find('\0')));
  return strtod_l(terminated.c_str(), nullptr, NumberLocale());
}

}  // namespace game
