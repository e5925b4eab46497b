/*
 * Passes random numbers through to the kernel's run time and formats text with a small
 * hand-written scanner. FormatOneString hands its single argument to FormatStrings, while
 * FormatOneInteger runs a similar scan for one decimal number. Both scans build the full text
 * first and cut it afterwards.
 */
#include "game/foundation/crt.h"

#include <string>

#include "runtime/kernel/crt.h"

namespace game {

int CrtRand() { return loom::kernel::crt::rand(); }

void CrtSeed(uint32_t seed) { loom::kernel::crt::srand(seed); }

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
    // A lone % at the end of the format is dropped.
    if (++i >= format.size()) break;
    if (format[i] == '%') {
      out += '%';
    } else if (format[i] == 's' && next != arguments.end()) {
      out.append(*next++);
    }
  }
  // Tested before the cut, because capacity - 1 would wrap round to the largest size_t and leave
  // the text whole.
  if (capacity == 0) return {};
  if (out.size() > capacity - 1) out.resize(capacity - 1);
  return out;
}

std::string FormatOneInteger(std::string_view format, int32_t argument, size_t capacity) {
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
    } else if (!argumentUsed && (format[i] == 'd' || format[i] == 'i')) {
      out += std::to_string(argument);
      argumentUsed = true;
    }
  }
  if (capacity == 0) return {};
  if (out.size() > capacity - 1) out.resize(capacity - 1);
  return out;
}

}  // namespace game
