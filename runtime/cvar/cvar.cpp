/*
 * Free functions that forward to the registry returned by Registry::Default(), so callers can work
 * with flags without naming it. No state is kept here, and results come back unchanged.
 */
#include "runtime/cvar/cvar.h"

#include <utility>

namespace loom::cvar {

// The entry is taken by value and moved on, so a caller that passes a temporary pays for no copy.
std::optional<uint64_t> RegisterFlag(FlagEntry entry) {
  return Registry::Default().RegisterFlag(std::move(entry));
}

bool UnregisterFlag(std::string_view name) { return Registry::Default().UnregisterFlag(name); }

std::string GetFlagByName(std::string_view name) { return Registry::Default().GetFlagByName(name); }

bool SetFlagByName(std::string_view name, std::string_view text) {
  return Registry::Default().SetFlagByName(name, text);
}

bool HasNonDefaultValue(std::string_view name) {
  return Registry::Default().HasNonDefaultValue(name);
}

bool SetChangeNotification(std::string_view name, std::function<void(std::string_view)> notify) {
  return Registry::Default().SetChangeNotification(name, std::move(notify));
}

std::vector<std::string> Init(int argc, const char* const* argv) {
  return Registry::Default().Init(argc, argv);
}

void ApplyEnvironment() { Registry::Default().ApplyEnvironment(); }

// parser_text is handed on as given, null included; what a null means is for the registry to
// decide.
bool LoadConfig(const std::filesystem::path& path, std::string* parser_text) {
  return Registry::Default().LoadConfig(path, parser_text);
}

bool SaveConfig(const std::filesystem::path& path) { return Registry::Default().SaveConfig(path); }

}  // namespace loom::cvar
