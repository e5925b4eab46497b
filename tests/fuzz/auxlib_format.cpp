// The auxiliary library's texts used as formats are module data: any format with any typed
// arguments is formatted within its room, a report of any length is cut to its buffer, and the
// float text and the information log stay inside theirs.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "game/auxlib/tables.h"
#include "game/auxlib/trace.h"
#include "game/module_data.h"

using namespace game::auxlib;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The input: a format, a 0 byte, then arguments of four bytes each (the first byte names the
  // kind, text arguments are the rest of the input).
  const auto* text = reinterpret_cast<const char*>(data);
  const size_t formatEnd = std::find(data, data + size, 0) - data;
  const std::string format(text, formatEnd);
  std::vector<FormatArg> args;
  const std::string rest(text + std::min(size, formatEnd + 1), text + size);
  for (size_t at = formatEnd + 1; at + 4 <= size; at += 4) {
    uint32_t word = 0;
    std::memcpy(&word, data + at, 4);
    switch (data[at] % 4) {
      case 0:
        args.emplace_back(static_cast<int32_t>(word));
        break;
      case 1:
        args.emplace_back(word);
        break;
      case 2:
        args.emplace_back(static_cast<char>(word >> 8));
        break;
      default:
        args.emplace_back(std::string_view(rest));
        break;
    }
  }
  for (size_t capacity : {size_t{0}, size_t{1}, size_t{7}, size_t{64}}) {
    std::vector<char> out(capacity + 8, '#');
    const FormatResult result = FormatBounded(out.data(), capacity, format, args);
    if (capacity != 0 && (result.written >= capacity || out[result.written] != '\0')) {
      __builtin_trap();
    }
    for (size_t k = capacity; k < out.size(); ++k) {
      if (out[k] != '#') __builtin_trap();
    }
  }

  static const Tables base = TablesFromModuleData(game::md::Synthetic());
  Tables tables = base;
  tables.assertionFormat = tables.traceLineFormat = tables.floatDigitFormat =
      tables.floatResultFormat = tables.logPrefixFormat = format;
  tables.traceCategories.words[0] = size % 3;
  TraceHooks& hooks = GetTraceHooks();
  hooks.printHook = [](void*, const char*, const char* message) {
    if (std::strlen(message) > 1023) __builtin_trap();
  };
  hooks.openHook = [](void*, const char*, int) -> void* { return &GetTraceHooks(); };
  hooks.writeHook = [](void*, void*, const char*, uint32_t length, uint32_t*) {
    if (length > 1023) __builtin_trap();
  };
  hooks.closeHook = [](void*, void*) {};
  Trace(tables, 0, format, args);
  float value = 0.0f;
  if (size >= 4) std::memcpy(&value, data + size - 4, 4);
  const std::array<char, 32> floatText = FloatToText(tables, value);
  if (std::memchr(floatText.data(), 0, floatText.size()) == nullptr) __builtin_trap();

  std::vector<char> log(InfoLog::kSize + 1, '#');
  InfoLog info{&tables, log.data(), static_cast<uint32_t>(size % InfoLog::kSize), 0};
  for (int k = 0; k < 3; ++k) InfoLog::AppendV(&info, format, args);
  if (info.used >= InfoLog::kSize || log[InfoLog::kSize] != '#') __builtin_trap();
  hooks = TraceHooks{};
  return 0;
}
