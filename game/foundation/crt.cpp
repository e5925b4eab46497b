#include "game/foundation/crt.h"

#include <string>

#include "runtime/kernel/crt.h"

namespace game {

int CrtRand() { return loom::kernel::crt::rand(); }

void CrtSeed(uint32_t seed) { loom::kernel::crt::srand(seed); }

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
