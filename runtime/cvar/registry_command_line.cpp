// The command line and the environment, the two sources the process applies before anything else.
#include <fmt/format.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/cvar/registry.h"
#include "runtime/cvar/registry_record.h"
#include "runtime/cvar/report.h"
#include "runtime/logging/logging.h"

namespace loom::cvar {

namespace {

bool IsLongOption(std::string_view argument) { return argument.substr(0, 2) == "--"; }

std::string EnvironmentVariableOf(std::string_view flag_name) {
  std::string variable = "LOOM_";
  for (char c : flag_name) {
    // Only a to z change; digits and underscores stay, so `scale_2` becomes `LOOM_SCALE_2`.
    variable += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return variable;
}

std::optional<std::string> ReadEnvironmentVariable(const std::string& variable) {
#if defined(_MSC_VER)
  char* value = nullptr;
  size_t size = 0;
  // An unset variable can also return zero with a null pointer, hence both tests. The buffer
  // belongs to the caller and is freed once copied.
  if (_dupenv_s(&value, &size, variable.c_str()) != 0 || value == nullptr) {
    return std::nullopt;
  }
  std::string text(value);
  std::free(value);
  return text;
#else
  const char* value = std::getenv(variable.c_str());
  if (value == nullptr) {
    return std::nullopt;
  }
  return std::string(value);
#endif
}

}  // namespace

std::vector<std::string> Registry::Init(int argc, const char* const* argv) {
  std::vector<std::string> positional;
  if (argv == nullptr) {
    return positional;
  }
  bool flags_ended = false;
  for (int i = 1; i < argc; ++i) {
    // A null element is read as empty text and so ends up among the positional arguments.
    const std::string_view argument = argv[i] != nullptr ? argv[i] : "";
    if (flags_ended || !IsLongOption(argument)) {
      positional.emplace_back(argument);
      continue;
    }
    if (argument == "--") {
      flags_ended = true;
      continue;
    }
    const std::string_view body = argument.substr(2);
    const size_t equals = body.find('=');
    // Without "=", equals is npos and the name is the whole body. Only the first "=" splits:
    // `--a=b=c` gives `a` the text "b=c", and `--a=` gives it the empty text.
    const std::string_view name = body.substr(0, equals);
    const std::optional<FlagType> type = TypeOf(name);
    if (!type) {
      ReportWarning(fmt::format("Unknown command-line flag --{} ignored", logging::EchoText(name)));
      continue;
    }
    if (equals != std::string_view::npos) {
      SetAndReport(name, body.substr(equals + 1), Source::kCommandLine);
    } else if (*type == FlagType::kBool) {
      // The next argument is not consumed: `--flag false` sets "true" and leaves "false" as a
      // positional argument.
      SetAndReport(name, "true", Source::kCommandLine);
    } else if (i + 1 < argc && argv[i + 1] != nullptr && !IsLongOption(argv[i + 1])) {
      ++i;
      SetAndReport(name, argv[i], Source::kCommandLine);
    } else {
      ReportWarning(
          fmt::format("Command-line flag --{} has no value; ignored", logging::EchoText(name)));
    }
  }
  return positional;
}

void Registry::ApplyEnvironment() {
  // Works on a copy, because SetAndReport takes the registry lock itself and would deadlock if it
  // were held across the loop.
  for (const FlagSnapshot& flag : Snapshot()) {
    const std::optional<std::string> value =
        ReadEnvironmentVariable(EnvironmentVariableOf(flag.name));
    if (value) {
      SetAndReport(flag.name, *value, Source::kEnvironment);
    }
  }
}

}  // namespace loom::cvar
