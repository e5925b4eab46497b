// game/foundation/crt.h: the pieces of the console's C run time that game code calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace game {

// The run time's rand: 0 to 32767 from the calling thread's own generator.
int CrtRand();
// Seeds the calling thread's generator.
void CrtSeed(uint32_t seed);

// atoi and atof on text that need not be terminated: leading blanks skipped, the conversion
// stops at the first character that does not fit, text without a number gives 0. atoi
// saturates at the ends of the 32-bit range, as the console's run time does. Both read numbers
// as the "C" locale writes them, whatever locale the process runs under: game files are the
// same on every machine.
int32_t CrtAtoi(std::string_view text);
double CrtAtof(std::string_view text);

// The game's bounded formatting of one string argument: "%s" takes the argument, "%%" gives
// "%", other conversions are dropped; the result is cut to capacity - 1 characters, as the
// run time's bounded formatting with truncation leaves it.
std::string FormatOneString(std::string_view format, std::string_view argument,
                            size_t capacity = SIZE_MAX);
// The same with several string arguments, taken in order; a "%s" past the last takes nothing.
std::string FormatStrings(std::string_view format,
                          std::initializer_list<std::string_view> arguments,
                          size_t capacity = SIZE_MAX);

// The same for one integer argument: "%d" (or "%i") takes it in decimal.
std::string FormatOneInteger(std::string_view format, int32_t argument, size_t capacity = SIZE_MAX);

}  // namespace game
