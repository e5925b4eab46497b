/*
 * Converts, measures, compares, parses and formats UTF-16 text. The pointer routines stop at a
 * zero unit, while the two UTF-8 converters work through the whole view, zeros included.
 * WideFormat builds its result in a string, widening narrow arguments through WidenUtf8, and
 * copies it out when it fits; WideFormatCut calls it with growing buffers and then shortens the
 * result. Lengths and capacities count 16-bit units, so a character above U+FFFF counts as two.
 */
#include "game/ui/wide_text.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace game {
namespace {

// The range from tab to carriage return also takes in line feed, vertical tab and form feed.
bool IsWideBlank(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

void AppendCodePoint(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    // U+1F600 leaves 0xF600 here: the upper ten bits, 0x3D, give 0xD83D and the lower ten, 0x200,
    // give 0xDE00.
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

}  // namespace

size_t WideLength(const char16_t* text) {
  size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

int WideCompare(const char16_t* a, const char16_t* b) {
  // Testing *a for zero is enough: if b ends first, the units differ and the loop stops before
  // passing its terminator.
  while (*a != 0 && *a == *b) {
    ++a;
    ++b;
  }
  return static_cast<int>(*a) - static_cast<int>(*b);
}

size_t WideCopy(char16_t* out, size_t capacity, std::u16string_view text) {
  if (capacity == 0) return 0;
  size_t n = 0;
  // The n + 1 keeps one unit free for the terminator: capacity 4 takes at most three units. A zero
  // inside the view ends the copy early.
  while (n + 1 < capacity && n < text.size() && text[n] != 0) {
    out[n] = text[n];
    ++n;
  }
  out[n] = 0;
  return n;
}

int32_t WideToInt(const char16_t* text) {
  while (IsWideBlank(*text)) ++text;
  bool negative = false;
  if (*text == u'+' || *text == u'-') negative = *text++ == u'-';
  // Unsigned arithmetic makes a number that is too large wrap instead of overflowing a signed
  // type: 4294967297 gives 1. The sign is applied at the end as 0 - value.
  uint32_t value = 0;
  while (*text >= u'0' && *text <= u'9')
    value = value * 10u + static_cast<uint32_t>(*text++ - u'0');
  return static_cast<int32_t>(negative ? 0u - value : value);
}

uint32_t WideHexScan(const char16_t* text, size_t maxDigits, size_t* consumed) {
  uint32_t value = 0;
  size_t n = 0;
  for (; n < maxDigits && text[n] != 0; ++n) {
    const int digit = HexValue(text[n]);
    if (digit < 0) break;
    // Beyond eight digits the earliest ones are shifted out at the top, so maxDigits should be at
    // most 8 to keep them all.
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  if (consumed != nullptr) *consumed = n;
  return value;
}

std::u16string WidenUtf8(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    size_t length = 0;
    char32_t cp = 0;
    if (b < 0x80) {
      length = 1;
      cp = b;
    } else if (b >= 0xC2 && b <= 0xDF) {
      length = 2;
      cp = b & 0x1Fu;
    } else if (b >= 0xE0 && b <= 0xEF) {
      length = 3;
      cp = b & 0x0Fu;
    } else if (b >= 0xF0 && b <= 0xF4) {
      length = 4;
      cp = b & 0x07u;
    }
    // Continuation bytes, 0xC0, 0xC1 and bytes from 0xF5 up match no branch above and keep length
    // 0, which makes them invalid. The size test also stops the loop below from reading past the
    // view.
    bool valid = length != 0 && i + length <= text.size();
    for (size_t k = 1; valid && k < length; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xC0) != 0x80) valid = false;
      cp = cp << 6 | (c & 0x3Fu);
    }
    // Rejects overlong forms, surrogates and values above U+10FFFF: E0 80 80 decodes to 0, below
    // 0x800. Two-byte forms need no test, since a lead byte of 0xC2 or more already gives at least
    // 0x80.
    if (valid && ((length == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
                  (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)))) {
      valid = false;
    }
    if (!valid) {
      out.push_back(static_cast<char16_t>(b));  // Latin-1
      // Advances one byte, not the claimed length, so the bytes after it are tried afresh: E9 41
      // gives U+00E9 and then "A".
      ++i;
      continue;
    }
    AppendCodePoint(out, cp);
    i += length;
  }
  return out;
}

std::string NarrowUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // The pair 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600; the extra ++i then skips
      // the low half.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

bool WideFormat(char16_t* out, size_t capacity, std::u16string_view format,
                std::initializer_list<WideFormatArg> args) {
  if (capacity == 0) return false;
  std::u16string result;
  auto next = args.begin();
  for (size_t i = 0; i < format.size() && format[i] != 0; ++i) {
    const char16_t c = format[i];
    // A percent sign in the last position has no directive after it and is copied as text.
    if (c != u'%' || i + 1 >= format.size()) {
      result.push_back(c);
      continue;
    }
    size_t j = i + 1;
    if (format[j] == u'%') {
      result.push_back(u'%');
      i = j;
      continue;
    }
    bool wide = false;
    // The l is stepped over without effect on the conversion: for %s the type held by the argument
    // decides whether it is widened.
    if (format[j] == u'l' && j + 1 < format.size()) {
      wide = true;
      ++j;
    }
    const char16_t conversion = format[j];
    const bool known = conversion == u'd' || conversion == u'i' || conversion == u'u' ||
                       conversion == u'x' || conversion == u'X' || conversion == u's';
    // No argument is used up here. Widths are not parsed, so "%5d" copies "%5" as it stands and
    // then "d" as ordinary text.
    if (!known || next == args.end()) {
      result.append(format.substr(i, j + 1 - i));
      i = j;
      continue;
    }
    // The argument counts as used even when its type does not suit the conversion, in which case
    // nothing is appended for it.
    const WideFormatArg& arg = *next++;
    if (conversion == u's') {
      if (const auto* w = std::get_if<std::u16string_view>(&arg)) {
        result.append(w->substr(0, w->find(u'\0')));
      } else if (const auto* n = std::get_if<std::string_view>(&arg)) {
        result.append(WidenUtf8(n->substr(0, n->find('\0'))));
      }
      (void)wide;
    } else if (const auto* v = std::get_if<int64_t>(&arg)) {
      char buffer[32];
      switch (conversion) {
        case u'u':
          std::snprintf(buffer, sizeof buffer, "%u", static_cast<uint32_t>(*v));
          break;
        case u'x':
          std::snprintf(buffer, sizeof buffer, "%x", static_cast<uint32_t>(*v));
          break;
        case u'X':
          std::snprintf(buffer, sizeof buffer, "%X", static_cast<uint32_t>(*v));
          break;
        default:
          // Integers are cut to 32 bits before printing, so an argument of 4294967295 prints as -1
          // here and as 4294967295 under %u.
          std::snprintf(buffer, sizeof buffer, "%d", static_cast<int32_t>(*v));
          break;
      }
      for (const char* p = buffer; *p != 0; ++p) result.push_back(static_cast<char16_t>(*p));
    }
    i = j;
  }
  // Nothing is written to out before this test, so a refused result leaves no partial text behind.
  if (result.size() + 1 > capacity) {
    out[0] = 0;
    return false;
  }
  result.copy(out, result.size());
  out[result.size()] = 0;
  return true;
}

std::u16string WideFormatCut(size_t maxUnits, std::u16string_view format,
                             std::initializer_list<WideFormatArg> args) {
  // The capacity is never 0, so a false from WideFormat can only mean that the buffer is too
  // small, and doubling it ends the loop.
  std::u16string whole(std::max<size_t>(maxUnits + 1, 512), u'\0');
  while (!WideFormat(whole.data(), whole.size(), format, args)) whole.resize(whole.size() * 2);
  whole.resize(std::min(WideLength(whole.data()), maxUnits));
  return whole;
}

}  // namespace game
