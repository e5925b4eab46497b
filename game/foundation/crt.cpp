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

std::string FormatOneString(std::string_view format, std::string_view argument, size_t capacity) {
  return FormatStrings(format, {argument}, capacity);
}

std::string FormatStrings(std::string_view format,
                          std::initializer_list<std::string_view> arguments, size_t capacity) {
  std::string out;
  auto next = arguments.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      out += format[i];
      continue;
    }
    if (++i >= format.size()) break;
    if (format[i] == '%') {
      out += '%';
    } else if (format[i] == 's' && next != arguments.end()) {
      out.append(*next++);
    }
  }
  if (capacity == 0) return {};
  if (out.size() > capacity - 1) out.resize(capacity - 1);
  return out;
}

}  // namespace game
