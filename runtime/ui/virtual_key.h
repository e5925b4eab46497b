// runtime/ui: key codes of the window layer. Keys are named by the console host's virtual-key
// codes, which the input drivers and the key binds share; SDL's physical key positions map onto
// them as on a US layout, so WASD and the console key stay where the hand expects them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace loom::ui {

enum class VirtualKey : uint16_t {
  kNone = 0x00,
  kLButton = 0x01,
  kRButton = 0x02,
  kMButton = 0x04,
  kBack = 0x08,
  kTab = 0x09,
  kReturn = 0x0D,
  kShift = 0x10,
  kControl = 0x11,
  kMenu = 0x12,
  kPause = 0x13,
  kCapital = 0x14,
  kEscape = 0x1B,
  kSpace = 0x20,
  kPrior = 0x21,
  kNext = 0x22,
  kEnd = 0x23,
  kHome = 0x24,
  kLeft = 0x25,
  kUp = 0x26,
  kRight = 0x27,
  kDown = 0x28,
  kSnapshot = 0x2C,
  kInsert = 0x2D,
  kDelete = 0x2E,
  k0 = 0x30,
  k9 = 0x39,
  kA = 0x41,
  kZ = 0x5A,
  kLWin = 0x5B,
  kRWin = 0x5C,
  kApps = 0x5D,
  kNumpad0 = 0x60,
  kNumpad9 = 0x69,
  kMultiply = 0x6A,
  kAdd = 0x6B,
  kSubtract = 0x6D,
  kDecimal = 0x6E,
  kDivide = 0x6F,
  kF1 = 0x70,
  kF24 = 0x87,
  kNumLock = 0x90,
  kScroll = 0x91,
  kLShift = 0xA0,
  kRShift = 0xA1,
  kLControl = 0xA2,
  kRControl = 0xA3,
  kLMenu = 0xA4,
  kRMenu = 0xA5,
  kOem1 = 0xBA,  // ;
  kOemPlus = 0xBB,
  kOemComma = 0xBC,
  kOemMinus = 0xBD,
  kOemPeriod = 0xBE,
  kOem2 = 0xBF,  // /
  kOem3 = 0xC0,  // ` (the key left of 1)
  kOem4 = 0xDB,  // [
  kOem5 = 0xDC,  // backslash
  kOem6 = 0xDD,  // ]
  kOem7 = 0xDE,  // '
  kOem102 = 0xE2,
};

constexpr VirtualKey VirtualKeyFromCode(uint16_t code) { return static_cast<VirtualKey>(code); }
constexpr uint16_t VirtualKeyCode(VirtualKey key) { return static_cast<uint16_t>(key); }

// The virtual key at an SDL scancode's position; kNone for keys the layer does not name.
VirtualKey VirtualKeyFromSDLScancode(int scancode);

// Key names as binds give them ("F3", "Backtick", "A", "7", "Escape"...), compared without
// regard to case. Nothing for an unknown name.
std::optional<VirtualKey> VirtualKeyFromName(std::string_view name);

// The canonical name of a key, or an empty view for a key without one.
std::string_view VirtualKeyName(VirtualKey key);

}  // namespace loom::ui
