// game/ui/wide_text.h: the UI's UTF-16 text routines. The console's wide characters are 16 bits;
// the host's wchar_t is not, so UI text is char16_t throughout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace game {

size_t WideLength(const char16_t* text);
// As wcscmp: negative, 0 or positive.
int WideCompare(const char16_t* a, const char16_t* b);
// Copies at most capacity - 1 units and always terminates (capacity 0 writes nothing); returns
// the units copied.
size_t WideCopy(char16_t* out, size_t capacity, std::u16string_view text);
// As _wtoi: blanks, an optional sign, decimal digits; 0 when none.
int32_t WideToInt(const char16_t* text);
// Hex digits from `text`, at most `maxDigits`; `consumed` gets how many were read.
uint32_t WideHexScan(const char16_t* text, size_t maxDigits, size_t* consumed);

// UTF-8 to UTF-16; a byte that does not start a valid sequence is taken as Latin-1.
std::u16string WidenUtf8(std::string_view text);
// UTF-16 to UTF-8 (unpaired surrogates become U+FFFD).
std::string NarrowUtf8(std::u16string_view text);

// One argument of WideFormat: %d %i %u %x %X take integers, %s narrow text (UTF-8), %ls wide.
using WideFormatArg = std::variant<int64_t, std::string_view, std::u16string_view>;

// Formats into out[0..capacity): false, with out empty, when the result (terminator included)
// does not fit, as the console's size-checked formatter; an unknown directive is copied as is.
bool WideFormat(char16_t* out, size_t capacity, std::u16string_view format,
                std::initializer_list<WideFormatArg> args);
// The same formatting, its result cut to at most maxUnits units rather than refused.
std::u16string WideFormatCut(size_t maxUnits, std::u16string_view format,
                             std::initializer_list<WideFormatArg> args);

}  // namespace game
