/*
 * Turns flag values and configuration text into logging settings, and picks names for per-run log
 * files. Category levels read from TOML stay plain text until BuildLogConfig passes them, like the
 * default level, through ParseLogLevel. Unknown level texts become notes for later, whereas
 * trouble with the TOML itself is logged at once.
 */
#include "runtime/logging/log_config.h"

#include <fmt/chrono.h>
#include <fmt/core.h>
#include <toml++/toml.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <system_error>

#include "runtime/ascii_case.h"
#include "runtime/logging/local_time.h"
#include "runtime/logging/logging.h"

namespace loom::logging {

std::optional<spdlog::level::level_enum> ParseLogLevel(std::string_view text) {
  struct Name {
    std::string_view text;
    spdlog::level::level_enum level;
  };
  static constexpr std::array<Name, 9> kNames{{
      {"trace", spdlog::level::trace},
      {"debug", spdlog::level::debug},
      {"info", spdlog::level::info},
      {"warn", spdlog::level::warn},
      {"warning", spdlog::level::warn},
      {"error", spdlog::level::err},
      {"err", spdlog::level::err},
      {"critical", spdlog::level::critical},
      {"off", spdlog::level::off},
  }};
  for (const Name& name : kNames) {
    if (EqualsIgnoringAsciiCase(text, name.text)) {
      return name.level;
    }
  }
  return std::nullopt;
}

std::map<std::string, std::string> ParseCategoryLevelsFromConfig(std::string_view config_text,
                                                                 std::string_view origin) {
  std::map<std::string, std::string> levels;
  // The cast matters where char is signed: a byte such as 0xC3 would be negative there and never
  // compare as 0x80 or above.
  if (std::any_of(config_text.begin(), config_text.end(),
                  [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    LOOM_LOG_WARN("core", "Log category levels not read from {}: text outside ASCII", origin);
    return levels;
  }
  toml::table document;
  try {
    document = toml::parse(config_text, origin);
  } catch (const toml::parse_error& parse_error) {
    LOOM_LOG_WARN("core", "Log category levels not read from {}: {} (line {})", origin,
                  parse_error.description(), parse_error.source().begin.line);
    return levels;
  }
  const toml::table* categories = document["log_categories"].as_table();
  if (categories == nullptr) {
    // An absent table is normal and passes silently; only a key of the wrong kind, such as
    // log_categories = "warn", earns a warning.
    if (document.contains("log_categories")) {
      LOOM_LOG_WARN("core", "log_categories in {} is not a table", origin);
    }
    return levels;
  }
  for (const auto& [key, value] : *categories) {
    // A value that is not text costs only its own entry. Whether the text names a real level is
    // not checked here.
    if (const auto* text = value.as_string()) {
      levels.emplace(std::string(key.str()), text->get());
    } else {
      LOOM_LOG_WARN("core", "log_categories.{} in {} is not a level text", key.str(), origin);
    }
  }
  return levels;
}

// Leaves log_name and log_directory empty; InitLogging opens no per-run file unless the caller
// fills in log_directory.
LogConfig BuildLogConfig(const char* log_file, std::string_view level_text,
                         const std::map<std::string, std::string>& category_levels) {
  LogConfig config;
  if (log_file != nullptr) {
    config.log_file = log_file;
  }
  // On failure config.level keeps its initial value, info, which is what the note promises.
  if (const auto level = ParseLogLevel(level_text)) {
    config.level = *level;
  } else {
    config.notes.push_back(fmt::format("Unknown log level '{}'; using info", level_text));
  }
  for (const auto& [category, text] : category_levels) {
    // An unknown text is left out of the map instead of stored as some level, so the category's
    // lookup in LevelOfLocked finds nothing and falls back to the default level.
    if (const auto level = ParseLogLevel(text)) {
      config.category_levels.emplace(category, *level);
    } else {
      config.notes.push_back(
          fmt::format("Unknown log level '{}' for category '{}'; it follows the default level",
                      text, category));
    }
  }
  return config;
}

std::string MakeLogFileName(std::string_view name, std::chrono::system_clock::time_point when) {
  // The name resolves only whole seconds, so two calls within one second give the same name;
  // ChooseLogFilePath deals with that.
  const std::tm local = HostLocalTime(std::chrono::system_clock::to_time_t(when));
  return fmt::format("{}_{:%Y%m%d_%H%M%S}.log", name.empty() ? std::string_view("loom") : name,
                     local);
}

std::filesystem::path ChooseLogFilePath(const std::filesystem::path& directory,
                                        std::string_view name,
                                        std::chrono::system_clock::time_point when) {
  const std::string file_name = MakeLogFileName(name, when);
  std::filesystem::path candidate = directory / file_name;
  const std::string stem = file_name.substr(0, file_name.size() - 4);  // without ".log"
  std::error_code error;
  // The error_code overload reports trouble as "does not exist" instead of throwing, so an
  // unreadable folder ends the loop with the current candidate.
  for (int suffix = 2; std::filesystem::exists(candidate, error); ++suffix) {
    // Built from the stem each time, so suffixes do not pile up: a second clash gives "_3", not
    // "_2_3".
    candidate = directory / fmt::format("{}_{}.log", stem, suffix);
  }
  return candidate;
}

}  // namespace loom::logging
