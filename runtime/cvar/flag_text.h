// runtime/cvar/flag_text.h: the runtime's text forms of typed flag values, and entries for flags
// whose storage is a plain variable of the registrant's.
//
// The parsers are strict: the whole text must be the value, with no blanks, no "+" and, for
// numbers, nothing after the digits. Booleans read "true", "false", "1" or "0" and are written
// "true" or "false"; numbers are written in plain decimal (doubles as the shortest text that
// reads back the same value).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/cvar/flag_entry.h"

namespace loom::cvar {

std::optional<bool> ParseBoolText(std::string_view text);
std::optional<int32_t> ParseInt32Text(std::string_view text);
std::optional<uint32_t> ParseUInt32Text(std::string_view text);
// Finite values only.
std::optional<double> ParseDoubleText(std::string_view text);

std::string FormatFlagValue(bool value);
std::string FormatFlagValue(int32_t value);
std::string FormatFlagValue(uint32_t value);
std::string FormatFlagValue(double value);

// An entry whose callables read and write `storage` (which must outlive the registration) with the
// text forms above; a text flag takes any text. The type code follows T (bool, int32_t, uint32_t,
// double or std::string), the default is the storage's value now, the change notification does
// nothing and the lifecycle is kLive.
template <typename T>
FlagEntry StorageFlagEntry(std::string name, std::string group, std::string description,
                           T& storage);

}  // namespace loom::cvar
