/*
 * Turns a launch command line into the guest's argc and argv. The splitter walks the text once,
 * with one flag for being inside quotes and one for having an argument open; the writer measures
 * everything before it stores anything, so a refusal leaves guest memory untouched.
 */
#include "runtime/system/launch_arguments.h"

#include <cstring>

#include "runtime/memory/memory.h"

namespace loom::system {

std::vector<std::string> SplitLaunchCommandLine(std::string_view command_line) {
  std::vector<std::string> arguments;
  std::string current;
  bool in_argument = false;
  bool quoted = false;
  for (const char c : command_line) {
    if (c == '"') {
      quoted = !quoted;
      // Opens an argument even if no character follows. Quotes may also sit mid-word: a "b c"d
      // gives a and b cd.
      in_argument = true;
      continue;
    }
    if (!quoted && (c == ' ' || c == '\t')) {
      if (in_argument) {
        arguments.push_back(std::move(current));
        current.clear();
        in_argument = false;
      }
      continue;
    }
    current.push_back(c);
    in_argument = true;
  }
  // The last argument has no blank after it to close it; an unclosed quote ends here too.
  if (in_argument) {
    arguments.push_back(std::move(current));
  }
  if (arguments.size() > kMaxLaunchArguments) {
    arguments.resize(kMaxLaunchArguments);
  }
  return arguments;
}

std::optional<GuestArguments> WriteGuestArguments(const memory::Memory& memory, uint32_t address,
                                                  uint32_t size,
                                                  const std::vector<std::string>& arguments) {
  if (arguments.size() > kMaxLaunchArguments || !memory.IsMapped(address, size)) {
    return std::nullopt;
  }
  const uint64_t vector_bytes = (arguments.size() + 1) * 4;
  // Summed in 64 bits so that long texts cannot wrap past the size check. For "ab" and "c": 12
  // bytes of pointers plus 3 and 2 of text, 17 in all, with texts at offsets 12 and 15.
  uint64_t needed = vector_bytes;
  for (const std::string& argument : arguments) {
    needed += argument.size() + 1;
  }
  if (needed > size) {
    return std::nullopt;
  }
  uint32_t text = address + static_cast<uint32_t>(vector_bytes);
  for (size_t i = 0; i < arguments.size(); ++i) {
    memory.Write32(address + static_cast<uint32_t>(i * 4), text);
    std::memcpy(memory.Translate(text), arguments[i].c_str(), arguments[i].size() + 1);
    text += static_cast<uint32_t>(arguments[i].size() + 1);
  }
  memory.Write32(address + static_cast<uint32_t>(arguments.size() * 4), 0);
  return GuestArguments{static_cast<uint32_t>(arguments.size()), address};
}

}  // namespace loom::system
