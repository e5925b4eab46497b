// runtime/cvar/config_text.h: the configuration file's text before the TOML parser reads it.
//
// The packaged TOML parser reaches undefined behaviour on some characters outside the ASCII range
// when it meets them outside a string (a bare key "café" is enough, and so are some malformed
// files), so it is only ever given ASCII text: characters outside ASCII inside "..." and
// """...""" strings become \u escapes (the same text once parsed), those in comments are dropped,
// and anywhere else (bare keys, '...' strings) the file is refused with the place named. Line
// numbers stay those of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace loom::cvar {

// The length of the UTF-8 sequence at `at` (1 to 4) with its code point, or 0 when it is not a
// well-formed sequence (overlong forms and surrogates included).
size_t DecodeConfigUtf8(std::string_view text, size_t at, uint32_t& code);

bool IsValidConfigUtf8(std::string_view text);

// The text as the parser may read it, or nothing with `error` saying why and where.
std::optional<std::string> ConfigTextForParser(std::string_view text, std::string& error);

}  // namespace loom::cvar
