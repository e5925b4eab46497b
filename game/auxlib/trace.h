// game/auxlib/trace.h: the auxiliary library's frame: its one reporting function `Trace`, the
// hooks through which the embedding program receives reports, the float formatter and the
// information log. Every check of the library reports through `ReportCheck` and carries on.
//
// The library's texts used as formats are module data, so they go through one bounded formatter
// of ours rather than the C library's: it knows %s %d %u %c %x and %%, takes typed arguments,
// writes nothing for a missing or mismatched one and never writes past its room.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

namespace game::auxlib {

struct Tables;

class FormatArg {
 public:
  enum class Kind : uint8_t { kSigned, kUnsigned, kChar, kText };
  FormatArg(int32_t value) : kind_(Kind::kSigned), number_(static_cast<uint32_t>(value)) {}
  FormatArg(uint32_t value) : kind_(Kind::kUnsigned), number_(value) {}
  FormatArg(char value) : kind_(Kind::kChar), number_(static_cast<uint8_t>(value)) {}
  FormatArg(std::string_view text) : kind_(Kind::kText), text_(text) {}
  FormatArg(const char* text) : kind_(Kind::kText), text_(text ? text : "") {}

  Kind kind() const { return kind_; }
  uint32_t number() const { return number_; }
  std::string_view text() const { return text_; }

 private:
  Kind kind_;
  uint32_t number_ = 0;
  std::string_view text_;
};
using FormatArgs = std::span<const FormatArg>;

struct FormatResult {
  size_t written = 0;  // characters, without the terminator
  bool cut = false;    // the text did not fit whole
};
// Writes `format` applied to `args` into `out`, at most capacity - 1 characters and a
// terminator (nothing at all when capacity is 0).
FormatResult FormatBounded(char* out, size_t capacity, std::string_view format, FormatArgs args);

// The embedding program's hooks; each is called with `userData` first. Null hooks are skipped.
struct TraceHooks {
  static constexpr size_t kMessageSize = 1024;
  std::array<char, kMessageSize> messageBuffer{};
  void* (*openHook)(void* userData, const char* name, int mode) = nullptr;
  void (*closeHook)(void* userData, void* handle) = nullptr;
  void (*writeHook)(void* userData, void* handle, const char* text, uint32_t length,
                    uint32_t* written) = nullptr;
  void* userData = nullptr;
  void (*printHook)(void* userData, const char* format, const char* text) = nullptr;
  void (*fallbackHook)(void* userData) = nullptr;
  void (*assertHook)(void* userData, int flag, int zero, const char* text) = nullptr;
};
// The one record; it starts empty and the library never writes a hook.
TraceHooks& GetTraceHooks();

inline constexpr int kAssertionCategory = 0;
inline constexpr int kTraceCategoryModePrint = 1;
inline constexpr int kTraceCategoryModeFile = 2;

void Trace(const Tables& tables, int category, std::string_view format, FormatArgs args);

// A failed check: condition text, source file and line through the assertion format.
void ReportCheck(const Tables& tables, const char* condition, const char* file, int line);
// Reports when `ok` is false; returns ok.
inline bool Check(const Tables& tables, bool ok, const char* condition, const char* file,
                  int line) {
  if (!ok) ReportCheck(tables, condition, file, line);
  return ok;
}

// Sign, integer part toward zero and nine truncated decimals, in single precision throughout.
// Infinities, NaN and magnitudes of 2^31 or more give the sign, the saturated integer part and
// nine zeros.
std::array<char, 32> FloatToText(const Tables& tables, float value);

// An 8192-byte text log owned by the caller; the library only appends. The last byte always
// holds a terminator: a log whose text reaches byte 8191 is full.
struct InfoLog {
  static constexpr uint32_t kSize = 8192;
  const Tables* tables = nullptr;
  char* buffer = nullptr;
  uint32_t used = 0;
  uint32_t messageCount = 0;

  static void AppendV(InfoLog* log, std::string_view format, FormatArgs args);
  // The state queries' report function, with the log as its context.
  static void Print(void* log, std::string_view format, FormatArgs args);
};

// What the state queries are handed to report through: a function and its context.
using QueryReportFn = void (*)(void* context, std::string_view format, FormatArgs args);

}  // namespace game::auxlib
