// runtime/cvar/cvar.h: flags: named configuration values kept by their registrants, set from the
// command line, the environment, the TOML configuration file and the program, read and set as
// text, saved back to the file. These functions work on Registry::Default(); see registry.h for
// precedence, the environment's names, the file's layout and the threading rules.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/cvar/flag_entry.h"
#include "runtime/cvar/flag_registrar.h"
#include "runtime/cvar/registry.h"

namespace loom::cvar {

std::optional<uint64_t> RegisterFlag(FlagEntry entry);
bool UnregisterFlag(std::string_view name);
std::string GetFlagByName(std::string_view name);
bool SetFlagByName(std::string_view name, std::string_view text);
bool HasNonDefaultValue(std::string_view name);
bool SetChangeNotification(std::string_view name, std::function<void(std::string_view)> notify);

// The process entry's order: Init, then ApplyEnvironment; LoadConfig once the paths are known.
std::vector<std::string> Init(int argc, const char* const* argv);
void ApplyEnvironment();
bool LoadConfig(const std::filesystem::path& path, std::string* parser_text = nullptr);
bool SaveConfig(const std::filesystem::path& path);

}  // namespace loom::cvar
