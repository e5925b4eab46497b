// runtime/logging/log_config.h: what the logging set-up is given (levels, the log file or the
// folder and name of per-run files) and how it is built from the flags' values and the
// configuration file.
#pragma once

#include <spdlog/common.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace loom::logging {

struct LogConfig {
  // An explicit log file (the `log_file` flag); empty for a per-run file in `log_directory`.
  std::string log_file;
  // Per-run files are named `<log_name>_<time stamp>.log` in this folder. The port's rotation
  // relies on that form: the name, an underscore, anything, ".log". With an explicit file that
  // cannot be opened, the log goes to a per-run file here instead (when the folder is given).
  std::string log_name;
  std::string log_directory;
  // The default level, and the levels of categories that have their own.
  spdlog::level::level_enum level = spdlog::level::info;
  std::map<std::string, spdlog::level::level_enum, std::less<>> category_levels;
  // Problems found while building the configuration (unknown level texts); InitLogging logs them
  // once its sinks are in place.
  std::vector<std::string> notes;
};

// "trace", "debug", "info", "warn" or "warning", "error" or "err", "critical", "off", in any case.
// Anything else is no level: spdlog's own parser would turn it into "off" and silence the log.
std::optional<spdlog::level::level_enum> ParseLogLevel(std::string_view text);

// Reads the table `[log_categories]` of the TOML configuration file: category name = level text,
// e.g. `cpu = "warn"`. It is given the file's text as the flag loader read it (the
// `parser_text` of loom::cvar::LoadConfig), so the file is read once, with its size cap and its
// screen for the packaged parser, which misbehaves on characters outside ASCII; text that still
// holds one is refused here too. A missing table gives an empty map. Text that does not parse, and
// values that are not text, are reported in the log (naming `origin`) and left out.
std::map<std::string, std::string> ParseCategoryLevelsFromConfig(std::string_view config_text,
                                                                 std::string_view origin);

// `log_file` is null when the flag is empty; `level_text` is the `log_level` flag (already "trace"
// when `log_verbose` asked for it). An unknown level text leaves that level at info (or the
// category at the default level) and leaves a note.
LogConfig BuildLogConfig(const char* log_file, std::string_view level_text,
                         const std::map<std::string, std::string>& category_levels);

// `<name>_<YYYYMMDD>_<HHMMSS>.log` in local time; a name that is empty becomes "loom".
std::string MakeLogFileName(std::string_view name, std::chrono::system_clock::time_point when);

// The per-run file in `directory`: MakeLogFileName, or, when a file of that name already exists
// (two runs in one second), the same name with "_2", "_3"... before ".log", so no run appends to
// another's file.
std::filesystem::path ChooseLogFilePath(const std::filesystem::path& directory,
                                        std::string_view name,
                                        std::chrono::system_clock::time_point when);

}  // namespace loom::logging
