/*
 * Translates SDL scancodes to virtual keys, and virtual keys to and from their names. Codes that
 * run consecutively on both sides are computed as a base plus an offset; the rest come from small
 * tables searched front to back. Both name directions read the same tables, so a name given out by
 * VirtualKeyName reads back as the same key. The conversions keep no state, and SDL is used here
 * only for its scancode constants.
 */
#include "runtime/ui/virtual_key.h"

#include <SDL.h>

#include <array>
#include <cctype>
#include <string>

namespace loom::ui {

namespace {

// One pairing read both ways: by name when parsing, by key when printing. The first match wins, so
// a second entry for the same key would parse but never be printed.
struct NamedKey {
  std::string_view name;
  VirtualKey key;
};

// Names beside the generated ones (letters, digits, F1 to F24).
constexpr std::array kNamedKeys{
    NamedKey{"Backtick", VirtualKey::kOem3},
    NamedKey{"Escape", VirtualKey::kEscape},
    NamedKey{"Tab", VirtualKey::kTab},
    NamedKey{"Space", VirtualKey::kSpace},
    NamedKey{"Enter", VirtualKey::kReturn},
    NamedKey{"Backspace", VirtualKey::kBack},
    NamedKey{"Insert", VirtualKey::kInsert},
    NamedKey{"Delete", VirtualKey::kDelete},
    NamedKey{"Home", VirtualKey::kHome},
    NamedKey{"End", VirtualKey::kEnd},
    NamedKey{"PageUp", VirtualKey::kPrior},
    NamedKey{"PageDown", VirtualKey::kNext},
    NamedKey{"Up", VirtualKey::kUp},
    NamedKey{"Down", VirtualKey::kDown},
    NamedKey{"Left", VirtualKey::kLeft},
    NamedKey{"Right", VirtualKey::kRight},
    NamedKey{"Pause", VirtualKey::kPause},
    NamedKey{"PrintScreen", VirtualKey::kSnapshot},
    NamedKey{"ScrollLock", VirtualKey::kScroll},
    NamedKey{"Minus", VirtualKey::kOemMinus},
    NamedKey{"Equals", VirtualKey::kOemPlus},
    NamedKey{"LeftBracket", VirtualKey::kOem4},
    NamedKey{"RightBracket", VirtualKey::kOem6},
    NamedKey{"Backslash", VirtualKey::kOem5},
    NamedKey{"Semicolon", VirtualKey::kOem1},
    NamedKey{"Apostrophe", VirtualKey::kOem7},
    NamedKey{"Comma", VirtualKey::kOemComma},
    NamedKey{"Period", VirtualKey::kOemPeriod},
    NamedKey{"Slash", VirtualKey::kOem2},
};

// Several scancodes may share one key, as the main and keypad Enter do, so this mapping cannot be
// reversed.
struct ScancodeKey {
  int scancode;
  VirtualKey key;
};

// Keys outside the contiguous runs handled in VirtualKeyFromSDLScancode.
constexpr std::array kScancodeKeys{
    ScancodeKey{SDL_SCANCODE_0, VirtualKey::k0},
    ScancodeKey{SDL_SCANCODE_RETURN, VirtualKey::kReturn},
    ScancodeKey{SDL_SCANCODE_ESCAPE, VirtualKey::kEscape},
    ScancodeKey{SDL_SCANCODE_BACKSPACE, VirtualKey::kBack},
    ScancodeKey{SDL_SCANCODE_TAB, VirtualKey::kTab},
    ScancodeKey{SDL_SCANCODE_SPACE, VirtualKey::kSpace},
    ScancodeKey{SDL_SCANCODE_MINUS, VirtualKey::kOemMinus},
    ScancodeKey{SDL_SCANCODE_EQUALS, VirtualKey::kOemPlus},
    ScancodeKey{SDL_SCANCODE_LEFTBRACKET, VirtualKey::kOem4},
    ScancodeKey{SDL_SCANCODE_RIGHTBRACKET, VirtualKey::kOem6},
    ScancodeKey{SDL_SCANCODE_BACKSLASH, VirtualKey::kOem5},
    ScancodeKey{SDL_SCANCODE_NONUSHASH, VirtualKey::kOem5},
    ScancodeKey{SDL_SCANCODE_SEMICOLON, VirtualKey::kOem1},
    ScancodeKey{SDL_SCANCODE_APOSTROPHE, VirtualKey::kOem7},
    ScancodeKey{SDL_SCANCODE_GRAVE, VirtualKey::kOem3},
    ScancodeKey{SDL_SCANCODE_COMMA, VirtualKey::kOemComma},
    ScancodeKey{SDL_SCANCODE_PERIOD, VirtualKey::kOemPeriod},
    ScancodeKey{SDL_SCANCODE_SLASH, VirtualKey::kOem2},
    ScancodeKey{SDL_SCANCODE_NONUSBACKSLASH, VirtualKey::kOem102},
    ScancodeKey{SDL_SCANCODE_CAPSLOCK, VirtualKey::kCapital},
    ScancodeKey{SDL_SCANCODE_PRINTSCREEN, VirtualKey::kSnapshot},
    ScancodeKey{SDL_SCANCODE_SCROLLLOCK, VirtualKey::kScroll},
    ScancodeKey{SDL_SCANCODE_PAUSE, VirtualKey::kPause},
    ScancodeKey{SDL_SCANCODE_INSERT, VirtualKey::kInsert},
    ScancodeKey{SDL_SCANCODE_HOME, VirtualKey::kHome},
    ScancodeKey{SDL_SCANCODE_PAGEUP, VirtualKey::kPrior},
    ScancodeKey{SDL_SCANCODE_DELETE, VirtualKey::kDelete},
    ScancodeKey{SDL_SCANCODE_END, VirtualKey::kEnd},
    ScancodeKey{SDL_SCANCODE_PAGEDOWN, VirtualKey::kNext},
    ScancodeKey{SDL_SCANCODE_RIGHT, VirtualKey::kRight},
    ScancodeKey{SDL_SCANCODE_LEFT, VirtualKey::kLeft},
    ScancodeKey{SDL_SCANCODE_DOWN, VirtualKey::kDown},
    ScancodeKey{SDL_SCANCODE_UP, VirtualKey::kUp},
    ScancodeKey{SDL_SCANCODE_NUMLOCKCLEAR, VirtualKey::kNumLock},
    ScancodeKey{SDL_SCANCODE_KP_DIVIDE, VirtualKey::kDivide},
    ScancodeKey{SDL_SCANCODE_KP_MULTIPLY, VirtualKey::kMultiply},
    ScancodeKey{SDL_SCANCODE_KP_MINUS, VirtualKey::kSubtract},
    ScancodeKey{SDL_SCANCODE_KP_PLUS, VirtualKey::kAdd},
    ScancodeKey{SDL_SCANCODE_KP_ENTER, VirtualKey::kReturn},
    ScancodeKey{SDL_SCANCODE_KP_0, VirtualKey::kNumpad0},
    ScancodeKey{SDL_SCANCODE_KP_PERIOD, VirtualKey::kDecimal},
    ScancodeKey{SDL_SCANCODE_APPLICATION, VirtualKey::kApps},
    ScancodeKey{SDL_SCANCODE_LCTRL, VirtualKey::kLControl},
    ScancodeKey{SDL_SCANCODE_LSHIFT, VirtualKey::kLShift},
    ScancodeKey{SDL_SCANCODE_LALT, VirtualKey::kLMenu},
    ScancodeKey{SDL_SCANCODE_LGUI, VirtualKey::kLWin},
    ScancodeKey{SDL_SCANCODE_RCTRL, VirtualKey::kRControl},
    ScancodeKey{SDL_SCANCODE_RSHIFT, VirtualKey::kRShift},
    ScancodeKey{SDL_SCANCODE_RALT, VirtualKey::kRMenu},
    ScancodeKey{SDL_SCANCODE_RGUI, VirtualKey::kRWin},
};

// The index is the distance from kF1 in both directions: F10 sits at index 9, and 0x70 + 9 gives
// 0x79.
constexpr std::array<std::string_view, 24> kFunctionKeyNames{
    "F1",  "F2",  "F3",  "F4",  "F5",  "F6",  "F7",  "F8",  "F9",  "F10", "F11", "F12",
    "F13", "F14", "F15", "F16", "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24"};
// A letter's position is its distance from kA, so the order must follow the codes. The letters
// must stay upper case, because VirtualKeyFromName upper-cases its input before searching.
constexpr std::string_view kLetterNames = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::string_view kDigitNames = "0123456789";

// The length check keeps b[i] in range and stops a prefix from matching, so "F1" does not equal
// "F10".
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    // The casts matter: std::tolower is undefined for a negative value, which a plain char above
    // 0x7F can be.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// The result may be a code with no enumerator, such as 0x37 for the digit 7; the enum's fixed
// uint16_t type makes that a valid value. Callers keep the offset inside the run that starts at
// base.
VirtualKey Offset(VirtualKey base, int offset) {
  return VirtualKeyFromCode(static_cast<uint16_t>(VirtualKeyCode(base) + offset));
}

}  // namespace

// Each range relies on SDL and the virtual-key codes counting upward in step. The ranges do not
// overlap, so their order is free, and a scancode outside them falls through to the table.
VirtualKey VirtualKeyFromSDLScancode(int scancode) {
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
    return Offset(VirtualKey::kA, scancode - SDL_SCANCODE_A);
  }
  // SDL places 0 after 9 while k0 comes before the code for 1, so this run starts at 1 and the
  // table handles 0. For SDL_SCANCODE_7 the offset is 1 + 6, giving 0x30 + 7 = 0x37.
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) {
    return Offset(VirtualKey::k0, 1 + scancode - SDL_SCANCODE_1);
  }
  if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12) {
    return Offset(VirtualKey::kF1, scancode - SDL_SCANCODE_F1);
  }
  // SDL numbers F13 to F24 apart from F1 to F12, but the virtual keys run straight on: F13 is 0x70
  // + 12 = 0x7C and F24 is 0x70 + 23 = 0x87.
  if (scancode >= SDL_SCANCODE_F13 && scancode <= SDL_SCANCODE_F24) {
    return Offset(VirtualKey::kF1, 12 + scancode - SDL_SCANCODE_F13);
  }
  // The keypad also has its 0 after 9 in SDL, so KP_0 is in the table, while KP_5 becomes 0x60 + 5
  // = 0x65.
  if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9) {
    return Offset(VirtualKey::kNumpad0, 1 + scancode - SDL_SCANCODE_KP_1);
  }
  for (const ScancodeKey& entry : kScancodeKeys) {
    if (entry.scancode == scancode) {
      return entry.key;
    }
  }
  return VirtualKey::kNone;
}

// Word names come first, then function keys, then single characters. The three sets share no name,
// so the order does not affect the result. An empty name matches nothing.
std::optional<VirtualKey> VirtualKeyFromName(std::string_view name) {
  for (const NamedKey& named : kNamedKeys) {
    if (EqualsIgnoringCase(named.name, name)) {
      return named.key;
    }
  }
  for (size_t i = 0; i < kFunctionKeyNames.size(); ++i) {
    if (EqualsIgnoringCase(kFunctionKeyNames[i], name)) {
      return Offset(VirtualKey::kF1, static_cast<int>(i));
    }
  }
  if (name.size() == 1) {
    // Upper-casing lets "a" and "A" both find index 0 and so 0x41. Digits pass unchanged and mean
    // the digit row: "7" gives 0x37, not the keypad's 0x67.
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    if (size_t i = kLetterNames.find(c); i != std::string_view::npos) {
      return Offset(VirtualKey::kA, static_cast<int>(i));
    }
    if (size_t i = kDigitNames.find(c); i != std::string_view::npos) {
      return Offset(VirtualKey::k0, static_cast<int>(i));
    }
  }
  return std::nullopt;
}

// The views point into string literals, so they stay valid for the whole run. A letter or digit is
// a slice of a longer string with no terminator after it, so callers must respect the view's size
// and not treat data() as a C string.
std::string_view VirtualKeyName(VirtualKey key) {
  for (const NamedKey& named : kNamedKeys) {
    if (named.key == key) {
      return named.name;
    }
  }
  uint16_t code = VirtualKeyCode(key);
  if (code >= VirtualKeyCode(VirtualKey::kF1) && code <= VirtualKeyCode(VirtualKey::kF24)) {
    return kFunctionKeyNames[code - VirtualKeyCode(VirtualKey::kF1)];
  }
  if (code >= VirtualKeyCode(VirtualKey::kA) && code <= VirtualKeyCode(VirtualKey::kZ)) {
    return kLetterNames.substr(code - VirtualKeyCode(VirtualKey::kA), 1);
  }
  if (code >= VirtualKeyCode(VirtualKey::k0) && code <= VirtualKeyCode(VirtualKey::k9)) {
    return kDigitNames.substr(code - VirtualKeyCode(VirtualKey::k0), 1);
  }
  // A key that arrives from a scancode may still have no name, for example the keypad digits and
  // the left and right modifiers.
  return {};
}

}  // namespace loom::ui
