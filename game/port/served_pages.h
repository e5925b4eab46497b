// game/port/served_pages.h: the port's own screen pages, served as Lua source in place of the
// game's compiled option screens, and the guards that decide whether the running module is the
// one whose screens they replace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace loom::memory {
class Memory;
}

namespace game {

inline constexpr std::string_view kHelpAndOptionsScript = "Options\\Main.lua";
inline constexpr std::string_view kKeyboardScript = "Options\\Keyboard.lua";
inline constexpr std::string_view kCalibrationScript = "Options\\Calibration.lua";
inline constexpr std::string_view kFirstTimePlayScript = "Main\\FirstTimePlay.lua";
inline constexpr std::string_view kGraphicsScript = "Options\\Graphics.lua";

// The page text served for a requested script name (compared whole), or empty.
std::string_view ServedPageText(std::string_view name);

// The CRC register after `bytes`, from `start`: reflected 0xEDB88320, no final inversion.
uint32_t GuardRegister(std::span<const uint8_t> bytes, uint32_t start = 0xFFFFFFFFu);
// The register over `length` image bytes from `address`, or none when any of them is not mapped.
std::optional<uint32_t> ImageGuardRegister(const loom::memory::Memory& memory, uint32_t address,
                                           uint32_t length);
// Whether both option-screen ranges, or the first-play range, hold the supported bytes.
bool OptionsGuardHolds(const loom::memory::Memory& memory);
bool FirstPlayGuardHolds(const loom::memory::Memory& memory);

// BeginUiScript over the image in `memory` (null: no image, so no guard holds).
std::optional<std::string> BeginUiScriptIn(const loom::memory::Memory* memory,
                                           std::string_view name);
// How often the graphics page's title key was replaced in the load under way.
uint32_t GraphicsTitleSwapCount();

}  // namespace game
