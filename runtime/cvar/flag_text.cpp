/*
 * Converts typed flag values to and from text, and builds entries whose callables apply those
 * conversions to a variable. The storage type picks the conversion at compile time, and strings
 * pass through unchanged. The entry builder is a template defined here rather than in the header,
 * so other sources can link only the types instantiated at the end.
 */
#include "runtime/cvar/flag_text.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <type_traits>
#include <utility>

namespace loom::cvar {

namespace {

template <typename T>
std::optional<T> ParseWholeNumberText(std::string_view text) {
  T value{};
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // from_chars stops at the first character that does not fit: "12ab" gives 12 with stop at the
  // "a", and the comparison with end refuses it. A number too large for T, such as "2147483648"
  // for int32_t, comes back as an error.
  if (text.empty() || error != std::errc() || stop != end) {
    return std::nullopt;
  }
  return value;
}

template <typename T>
constexpr FlagType FlagTypeOf() {
  if constexpr (std::is_same_v<T, bool>) {
    return FlagType::kBool;
  } else if constexpr (std::is_same_v<T, int32_t>) {
    return FlagType::kInt32;
  } else if constexpr (std::is_same_v<T, uint32_t>) {
    return FlagType::kUInt32;
  } else if constexpr (std::is_same_v<T, double>) {
    return FlagType::kDouble;
  } else {
    static_assert(std::is_same_v<T, std::string>);
    return FlagType::kText;
  }
}

template <typename T>
std::optional<T> ParseStorageText(std::string_view text) {
  if constexpr (std::is_same_v<T, bool>) {
    return ParseBoolText(text);
  } else if constexpr (std::is_same_v<T, int32_t>) {
    return ParseInt32Text(text);
  } else if constexpr (std::is_same_v<T, uint32_t>) {
    return ParseUInt32Text(text);
  } else if constexpr (std::is_same_v<T, double>) {
    return ParseDoubleText(text);
  } else {
    return std::string(text);
  }
}

template <typename T>
std::string FormatStorage(const T& value) {
  if constexpr (std::is_same_v<T, std::string>) {
    return value;
  } else {
    return FormatFlagValue(value);
  }
}

}  // namespace

std::optional<bool> ParseBoolText(std::string_view text) {
  if (text == "true" || text == "1") {
    return true;
  }
  if (text == "false" || text == "0") {
    return false;
  }
  return std::nullopt;
}

std::optional<int32_t> ParseInt32Text(std::string_view text) {
  return ParseWholeNumberText<int32_t>(text);
}

std::optional<uint32_t> ParseUInt32Text(std::string_view text) {
  // from_chars takes a "-" for unsigned types only to refuse it, but be explicit.
  if (!text.empty() && text.front() == '-') {
    return std::nullopt;
  }
  return ParseWholeNumberText<uint32_t>(text);
}

std::optional<double> ParseDoubleText(std::string_view text) {
  const std::optional<double> value = ParseWholeNumberText<double>(text);
  // from_chars accepts "inf" and "nan". A NaN let through here would also pass the registry's
  // range check, since it compares false with both bounds.
  if (!value || !std::isfinite(*value)) {
    return std::nullopt;
  }
  return value;
}

std::string FormatFlagValue(bool value) { return value ? "true" : "false"; }
std::string FormatFlagValue(int32_t value) { return fmt::format("{}", value); }
std::string FormatFlagValue(uint32_t value) { return fmt::format("{}", value); }
std::string FormatFlagValue(double value) { return fmt::format("{}", value); }

template <typename T>
FlagEntry StorageFlagEntry(std::string name, std::string group, std::string description,
                           T& storage) {
  FlagEntry entry;
  entry.name = std::move(name);
  entry.type = FlagTypeOf<T>();
  entry.group = std::move(group);
  entry.description = std::move(description);
  // The storage is captured by reference, so copies of the entry reach the same variable. It is
  // assigned only after a successful parse.
  entry.set_from_text = [&storage](std::string_view text) {
    std::optional<T> value = ParseStorageText<T>(text);
    if (!value) {
      return false;
    }
    storage = std::move(*value);
    return true;
  };
  entry.get_as_text = [&storage] { return FormatStorage(storage); };
  entry.on_change = [](std::string_view) {};
  // Made by the same formatter as get_as_text, so default and current text can be compared
  // directly: a bool set from "1" reads back as "true" and equals a default of "true".
  entry.default_value = FormatStorage(storage);
  return entry;
}

// A further type needs a line here as well as its branches in the helpers above.
template FlagEntry StorageFlagEntry<bool>(std::string, std::string, std::string, bool&);
template FlagEntry StorageFlagEntry<int32_t>(std::string, std::string, std::string, int32_t&);
template FlagEntry StorageFlagEntry<uint32_t>(std::string, std::string, std::string, uint32_t&);
template FlagEntry StorageFlagEntry<double>(std::string, std::string, std::string, double&);
template FlagEntry StorageFlagEntry<std::string>(std::string, std::string, std::string,
                                                 std::string&);

}  // namespace loom::cvar
