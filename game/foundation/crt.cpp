#include "game/foundation/crt.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

namespace game {
namespace {
thread_local uint32_t t_crtRandState = 1;
}

int CrtRand() {
  t_crtRandState = t_crtRandState * 214013u + 2531011u;
  return static_cast<int>((t_crtRandState >> 16) & 0x7FFFu);
}

void CrtSeed(uint32_t seed) { t_crtRandState = seed; }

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

std::string FormatOneString(std::string_view format, std::string_view argument, size_t capacity) {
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
    } else if (format[i] == 's' && !argumentUsed) {
      out.append(argument);
      argumentUsed = true;
    }
  }
  if (capacity == 0) return {};
  if (out.size() > capacity - 1) out.resize(capacity - 1);
  return out;
}

}  // namespace game
