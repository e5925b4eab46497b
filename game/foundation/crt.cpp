#include "game/foundation/crt.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "runtime/kernel/crt.h"

namespace game {

int CrtRand() { return loom::kernel::crt::rand(); }

void CrtSeed(uint32_t seed) { loom::kernel::crt::srand(seed); }

int32_t CrtAtoi(std::string_view text) {
  const std::string terminated(text.substr(0, text.find('\0')));
  errno = 0;
  const long long value = std::strtoll(terminated.c_str(), nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

double CrtAtof(std::string_view text) {
  const std::string terminated(text.substr(0, text.find('\0')));
  return std::strtod(terminated.c_str(), nullptr);
}

namespace {

// The run time's bounded formatting with one argument: `convert` is given each conversion
// character and appends the argument's text when it takes it (the first one only).
template <typename Convert>
std::string FormatOne(std::string_view format, size_t capacity, Convert&& convert) {
  std::string out;
  bool argumentUsed = false;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      out += format[i];
      continue;
    }
    if (++i >= format.size()) break;
    if (format[i] == '%') {
      out += '%';
    } else if (!argumentUsed && convert(format[i], out)) {
      argumentUsed = true;
    }
  }
  if (capacity == 0) return {};
  if (out.size() > capacity - 1) out.resize(capacity - 1);
  return out;
}

}  // namespace

std::string FormatOneString(std::string_view format, std::string_view argument, size_t capacity) {
  return FormatOne(format, capacity, [&](char conversion, std::string& out) {
    if (conversion != 's') return false;
    out.append(argument);
    return true;
  });
}

std::string FormatOneInteger(std::string_view format, int32_t argument, size_t capacity) {
  return FormatOne(format, capacity, [&](char conversion, std::string& out) {
    if (conversion != 'd' && conversion != 'i') return false;
    out += std::to_string(argument);
    return true;
  });
}

}  // namespace game
