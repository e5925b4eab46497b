/*
 * Expands format texts with typed arguments into bounded buffers, and builds the library's
 * reporting, float formatting and log on top of that. Failed checks pass through ReportCheck to
 * Trace, which chooses a hook by the category's mode. Hooks and message buffer live in one shared
 * record, so each formatted report overwrites the one before. The log appends to its caller's
 * buffer and uses the same reporting path when text does not fit.
 */
#include "game/auxlib/trace.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "game/auxlib/tables.h"

namespace game::auxlib {
namespace {

constexpr const char* kLogFile = "info_log.cpp";
constexpr int kLogFullLine = 1585;
constexpr size_t kMessageLimit = 1022;  // the message pass; the line pass keeps 1023

class Writer {
 public:
  // One byte is held back for the terminator; capacities 0 and 1 both leave no room for text.
  Writer(char* out, size_t capacity) : out_(out), room_(capacity == 0 ? 0 : capacity - 1) {}
  void Put(char c) {
    if (written_ < room_) {
      out_[written_++] = c;
    } else {
      // Overflow is only noted, so formatting runs on to the end and the output is a plain prefix
      // of the full text.
      cut_ = true;
    }
  }
  void Put(std::string_view text) {
    for (char c : text) Put(c);
  }
  FormatResult Finish(size_t capacity) {
    // Takes the same capacity as the constructor; written_ is then at most capacity - 1, which
    // keeps the terminator in bounds.
    if (capacity != 0) out_[written_] = '\0';
    return {written_, cut_};
  }

 private:
  char* out_;
  size_t room_;
  size_t written_ = 0;
  bool cut_ = false;
};

void PutNumber(Writer& writer, uint64_t value, unsigned base) {
  // Digits arrive lowest first and are written out backwards. A 64-bit value needs at most 20
  // decimal digits, and the do loop makes zero print as one digit.
  char digits[24];
  size_t n = 0;
  do {
    const unsigned digit = static_cast<unsigned>(value % base);
    digits[n++] = static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
    value /= base;
  } while (value != 0);
  while (n > 0) writer.Put(digits[--n]);
}

}  // namespace

FormatResult FormatBounded(char* out, size_t capacity, std::string_view format, FormatArgs args) {
  Writer writer(out, capacity);
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (c != '%' || i + 1 >= format.size()) {
      writer.Put(c);
      continue;
    }
    const char conversion = format[++i];
    if (conversion == '%') {
      writer.Put('%');
      continue;
    }
    if (std::strchr("sducx", conversion) == nullptr) {
      writer.Put('%');
      writer.Put(conversion);
      continue;
    }
    if (next >= args.size()) continue;
    // The argument is consumed before its kind is checked, so a mismatch prints nothing but later
    // conversions still get their own arguments.
    const FormatArg& arg = args[next++];
    const bool isText = arg.kind() == FormatArg::Kind::kText;
    switch (conversion) {
      case 's':
        if (isText) writer.Put(arg.text());
        break;
      case 'c':
        if (!isText) writer.Put(static_cast<char>(arg.number()));
        break;
      case 'd':
        if (!isText) {
          const auto value = static_cast<int32_t>(arg.number());
          if (value < 0) writer.Put('-');
          // Widening before negating lets the smallest 32-bit value print as -2147483648 without
          // overflow.
          PutNumber(writer, value < 0 ? 0ull - static_cast<int64_t>(value) : uint64_t(value), 10);
        }
        break;
      case 'u':
        if (!isText) PutNumber(writer, arg.number(), 10);
        break;
      default:  // 'x'
        if (!isText) PutNumber(writer, arg.number(), 16);
        break;
    }
  }
  return writer.Finish(capacity);
}

TraceHooks& GetTraceHooks() {
  static TraceHooks hooks;
  return hooks;
}

void Trace(const Tables& tables, int category, std::string_view format, FormatArgs args) {
  TraceHooks& hooks = GetTraceHooks();
  // Without a print hook nothing is formatted, and neither the assert hook nor file output is
  // reached.
  if (hooks.printHook == nullptr) {
    if (hooks.fallbackHook != nullptr) hooks.fallbackHook(hooks.userData);
    return;
  }
  if (category < 0 || category >= static_cast<int>(kTraceCategoryCount)) {
    hooks.printHook(hooks.userData, tables.tracePassThroughFormat.c_str(),
                    tables.traceInvalidCategoryText.c_str());
    return;
  }
  // Each category has three words, the first being its mode: category 2 reads word 6.
  const uint32_t mode = tables.traceCategories.words[3 * static_cast<size_t>(category)];
  if (mode == 0) return;

  char* message = hooks.messageBuffer.data();
  FormatBounded(message, kMessageLimit + 1, format, args);
  // The line pass reads the message through a view, so it needs a separate destination; the result
  // is then copied back over the message.
  std::array<char, TraceHooks::kMessageSize> scratch;
  const FormatArg line[] = {std::string_view(message)};
  FormatBounded(scratch.data(), scratch.size(), tables.traceLineFormat, line);
  std::memcpy(message, scratch.data(), scratch.size());

  // This comes in addition to the mode's own output, and a category with mode 0 has already
  // returned.
  if ((category == 0 || category == 3) && hooks.assertHook != nullptr) {
    hooks.assertHook(hooks.userData, category == 3 ? 1 : 0, 0, message);
  }
  if (mode == kTraceCategoryModePrint) {
    hooks.printHook(hooks.userData, tables.tracePassThroughFormat.c_str(), message);
  } else if (mode == kTraceCategoryModeFile) {
    if (hooks.openHook == nullptr || hooks.writeHook == nullptr || hooks.closeHook == nullptr) {
      return;
    }
    void* handle = hooks.openHook(hooks.userData, tables.traceFileName.c_str(), 2);
    if (handle == nullptr) return;
    uint32_t written = 0;
    hooks.writeHook(hooks.userData, handle, message, static_cast<uint32_t>(std::strlen(message)),
                    &written);
    hooks.closeHook(hooks.userData, handle);
  } else if (hooks.fallbackHook != nullptr) {
    hooks.fallbackHook(hooks.userData);
  }
}

void ReportCheck(const Tables& tables, const char* condition, const char* file, int line) {
  const FormatArg args[] = {condition, file, static_cast<int32_t>(line)};
  Trace(tables, kAssertionCategory, tables.assertionFormat, args);
}

std::array<char, 32> FloatToText(const Tables& tables, float value) {
  char sign = '+';
  // Working on the magnitude keeps the digits non-negative. Negative zero and NaN fail this
  // comparison and keep the plus sign.
  if (value < 0.0f) {
    sign = '-';
    value = -value;
  }
  constexpr float kLimit = 2147483648.0f;
  std::array<char, 10> digits{};
  int32_t integer = 0;
  if (std::isnan(value) || value >= kLimit) {
    integer = std::isnan(value) ? std::numeric_limits<int32_t>::min()
                                : std::numeric_limits<int32_t>::max();
    std::memset(digits.data(), '0', 9);
  } else {
    integer = static_cast<int32_t>(value);
    float fraction = value - static_cast<float>(integer);
    // Starts at 0 because the fraction is below 1. With base 10, 0.75 becomes 7.5 and yields 7,
    // the remaining 0.5 becomes 5 and yields 5, and the other seven digits are 0.
    int32_t digit = static_cast<int32_t>(fraction);
    for (size_t k = 0; k < 9; ++k) {
      fraction = (fraction - static_cast<float>(digit)) * tables.floatDigitBase;
      const float f = fraction;
      // A digit base from data may push the fraction out of range: saturate as the console does.
      digit = std::isnan(f)  ? std::numeric_limits<int32_t>::min()
              : f >= kLimit  ? std::numeric_limits<int32_t>::max()
              : f <= -kLimit ? std::numeric_limits<int32_t>::min()
                             : static_cast<int32_t>(f);
      const FormatArg arg[] = {digit};
      // Each call also writes a terminator, which the next digit overwrites; the last one ends the
      // text.
      FormatBounded(digits.data() + k, digits.size() - k, tables.floatDigitFormat, arg);
    }
  }
  std::array<char, 32> out{};
  const FormatArg args[] = {sign, integer, std::string_view(digits.data())};
  FormatBounded(out.data(), out.size(), tables.floatResultFormat, args);
  return out;
}

void InfoLog::AppendV(InfoLog* log, std::string_view format, FormatArgs args) {
  log->messageCount += 1;
  const Tables& tables = *log->tables;
  const auto append = [&](std::string_view text, FormatArgs textArgs) {
    // Stops before the last byte, which is reserved for the terminator. Text that was cut still
    // advances the used count, so its beginning stays in the log.
    if (log->used >= kSize - 1) return false;
    const FormatResult result =
        FormatBounded(log->buffer + log->used, kSize - log->used, text, textArgs);
    log->used += static_cast<uint32_t>(result.written);
    return !result.cut;
  };
  const FormatArg prefix[] = {std::string_view(tables.logPrefixText)};
  // If the prefix does not fit, the message is not attempted, though it has already been counted.
  const bool whole = append(tables.logPrefixFormat, prefix) && append(format, args);
  // The report goes through Trace and not into the log, so a full log cannot cause recursion.
  if (!whole) ReportCheck(tables, "used < kSize", kLogFile, kLogFullLine);
}

void InfoLog::Print(void* log, std::string_view format, FormatArgs args) {
  // Matches the state queries' report signature; the context passed along must be an InfoLog.
  AppendV(static_cast<InfoLog*>(log), format, args);
}

}  // namespace game::auxlib
