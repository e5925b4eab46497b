// runtime/system: the launch arguments the module start-up hands the title's entry: the launch
// command line split as the console's C run time splits it, and laid out in guest memory as the
// entry's argument vector.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace loom::memory {
class Memory;
}

namespace loom::system {

// The console's C run time hands the entry at most this many arguments.
inline constexpr size_t kMaxLaunchArguments = 16;

// Where the argument vector and its texts lie in guest memory: below the game image, away from
// anything the module maps.
inline constexpr uint32_t kLaunchArgumentsAddress = 0x70000000u;  // stand-in address
inline constexpr uint32_t kLaunchArgumentsSize = 0x10000u;

// Blanks and tabs separate arguments; a double quote starts or ends a quoted part in which blanks
// belong to the argument, and is itself dropped (so `""` is an empty argument). Backslashes are
// plain characters, as console paths need. Arguments after the 16th are dropped.
std::vector<std::string> SplitLaunchCommandLine(std::string_view command_line);

struct GuestArguments {
  uint32_t argc = 0;
  uint32_t argv = 0;  // console address of argc pointers and a terminating 0
};

// Writes `arguments` (at most kMaxLaunchArguments) into the committed region at `address` of
// `size` bytes: the pointer vector first, then the NUL-terminated texts. Nothing when they do not
// fit or the region is not mapped.
std::optional<GuestArguments> WriteGuestArguments(const memory::Memory& memory, uint32_t address,
                                                  uint32_t size,
                                                  const std::vector<std::string>& arguments);

}  // namespace loom::system
