/*
 * Turns configuration text into pure ASCII for the parser, or refuses it with a line and column.
 * ConfigTextForParser walks the bytes once, tracking whether it is in plain text, a comment or one
 * of four kinds of string, since that decides what becomes of a non-ASCII byte. DecodeConfigUtf8
 * supplies the code points it escapes and also backs the validity check.
 */
#include "runtime/cvar/config_text.h"

#include <fmt/format.h>

#include <algorithm>

namespace loom::cvar {

// `at` must be below text.size(). `code` may hold a partial value when 0 is returned. For E2 82 AC
// the lead gives 0x2, then 0x82, then 0x20AC, with length 3.
size_t DecodeConfigUtf8(std::string_view text, size_t at, uint32_t& code) {
  const auto lead = static_cast<unsigned char>(text[at]);
  size_t length = 0;
  if (lead < 0x80) {
    code = lead;
    // 0xC0 and 0xC1 could only begin overlong two-byte forms, so leaving them out here spares the
    // overlong test below a two-byte case.
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07u;
  } else {
    return 0;
  }
  if (text.size() - at < length) {
    return 0;
  }
  for (size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[at + k]);
    if ((next & 0xC0u) != 0x80u) {
      return 0;
    }
    code = (code << 6) | (next & 0x3Fu);
  }
  const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  // A lead of 0xF4 can still run past the last code point: F4 90 80 80 decodes to 0x110000.
  if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    return 0;
  }
  return length;
}

bool IsValidConfigUtf8(std::string_view text) {
  uint32_t code = 0;
  for (size_t at = 0; at < text.size();) {
    const size_t length = DecodeConfigUtf8(text, at, code);
    if (length == 0) {
      return false;
    }
    at += length;
  }
  return true;
}

std::optional<std::string> ConfigTextForParser(std::string_view text, std::string& error) {
  if (std::all_of(text.begin(), text.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return std::string(text);
  }
  enum class Context { kPlain, kComment, kBasic, kLiteral, kMultiLineBasic, kMultiLineLiteral };
  Context context = Context::kPlain;
  size_t line = 1;
  size_t line_start = 0;
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  const auto opens = [&text](size_t at, char quote) {
    return text.compare(at, 3, std::string(3, quote)) == 0;
  };
  const auto refuse = [&](size_t at, std::string_view what) {
    // The column counts bytes from 1, so a two-byte character earlier in the line moves it by two.
    error = fmt::format("{} (line {}, column {})", what, line, at - line_start + 1);
    return std::nullopt;
  };
  // Copies a closing delimiter with the quotes of the content right before it (up to two).
  const auto close = [&](size_t& at, char quote, bool multi_line) {
    // Takes the whole run of quotes: in x"""" the first is content and three close the string, and
    // one left behind would open a new string. `at` ends on the last quote copied, and the
    // caller's loop steps past it.
    out += text[at];
    while (multi_line && at + 1 < text.size() && text[at + 1] == quote) {
      out += text[++at];
    }
    context = Context::kPlain;
  };

  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool ascii = static_cast<unsigned char>(c) < 0x80;
    if (c == '\n') {
      out += c;
      ++line;
      line_start = i + 1;
      // A single-line string or a comment ends with its line; a string left open is the parser's
      // error to report.
      if (context != Context::kMultiLineBasic && context != Context::kMultiLineLiteral) {
        context = Context::kPlain;
      }
      continue;
    }
    switch (context) {
      case Context::kPlain:
        if (!ascii) {
          return refuse(i, "a character outside the ASCII range outside a string or comment");
        }
        out += c;
        if (c == '#') {
          context = Context::kComment;
        } else if (c == '"' || c == '\'') {
          // An empty string "" fails this test unless a third quote follows; it opens as a
          // single-line string that the next quote closes.
          const bool multi_line = opens(i, c);
          if (multi_line) {
            out.append(2, c);
            i += 2;
          }
          context = c == '"' ? (multi_line ? Context::kMultiLineBasic : Context::kBasic)
                             : (multi_line ? Context::kMultiLineLiteral : Context::kLiteral);
        }
        break;
      case Context::kComment:
        // Bytes are dropped without decoding, so malformed UTF-8 in a comment is no error.
        if (ascii) {
          out += c;
        }
        break;
      case Context::kBasic:
      case Context::kMultiLineBasic:
        if (c == '\\' && i + 1 < text.size() && text[i + 1] != '\n') {
          if (static_cast<unsigned char>(text[i + 1]) >= 0x80) {
            return refuse(i, "an escape of a character outside the ASCII range");
          }
          out += c;
          out += text[++i];
        } else if (!ascii) {
          uint32_t code = 0;
          const size_t length = DecodeConfigUtf8(text, i, code);
          if (length == 0) {
            return refuse(i, "text that is not UTF-8");
          }
          out += code <= 0xFFFF ? fmt::format("\\u{:04X}", code) : fmt::format("\\U{:08X}", code);
          i += length - 1;
        } else if (c == '"' && (context == Context::kBasic || opens(i, '"'))) {
          close(i, '"', context == Context::kMultiLineBasic);
        } else {
          out += c;
        }
        break;
      case Context::kLiteral:
      case Context::kMultiLineLiteral:
        if (!ascii) {
          return refuse(i,
                        "a character outside the ASCII range in a '...' string (a \"...\" string "
                        "takes it)");
        }
        // Backslashes get no special case here, since literal strings have no escapes: 'a\' ends
        // at its second quote.
        if (c == '\'' && (context == Context::kLiteral || opens(i, '\''))) {
          close(i, '\'', context == Context::kMultiLineLiteral);
        } else {
          out += c;
        }
        break;
    }
  }
  return out;
}

}  // namespace loom::cvar
