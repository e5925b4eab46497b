// runtime/logging/logging.h: named log categories on spdlog, the sinks every line goes to, early
// console logging, the per-run log file, flushing before a hard exit.
//
// Every category is an spdlog logger whose only sink is one shared distribution sink; the console
// sink, the log file and every sink added with AddSink hang off that, so a sink added at any time
// gets every line of every category, including categories registered after it. Loggers are never
// destroyed once made: a logger pointer cached by a call site (the macros below do that) stays
// valid across ShutdownLogging and a later InitLogging.
//
// Lines logged before InitLogging reach the console as they are logged, and are kept (the first
// few hundred) for the sinks that come later: the log file and every sink added with AddSink are
// first handed them, with their own time, level and category. Unknown command-line flags and
// refused configuration values are logged that early, and must still reach the file.
//
// Flushing: the log file is flushed after every line at warning level and above, once a second by
// a background flusher, and by FlushLogging. Callers that end the process without running
// destructors (`_Exit`, `quick_exit`, a deliberate `abort`) call FlushLogging first; the lines at
// warning level and above are on disk even when they do not.
//
// A sink that fails (the log file on a full disk) never ends the process and never keeps a line
// from the other sinks: its first failure is said once on standard error, the lines it cannot take
// are lost, and it is handed every later line, so the file goes on once the disk takes it again.
//
// Categories are also registered with spdlog (spdlog::get finds them; "core" is spdlog's default
// logger, so spdlog::info lands in "core"). Formatters belong to the sinks: never call
// spdlog::set_pattern or a logger's set_pattern, which would replace the formatter of every sink.
//
// Nothing here depends on the flag system (which logs through this one): the framework reads the
// flags and hands their values to BuildLogConfig.
#pragma once

#include <spdlog/logger.h>
#include <spdlog/sinks/sink.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/logging/log_config.h"

namespace loom::logging {

// Console logging before the flags are known: a colour console sink, level info, and the "core"
// category. The console sink is there from the first line logged (static initialisers log before
// main), so this only makes sure of it; safe to call more than once. InitLogging keeps it.
void InitLoggingEarly();

// Applies the configuration: the default level, the per-category levels, and the log file (the
// explicit `log_file`, else a new file named `<log_name>_<time stamp>.log` in `log_directory`,
// created with its parents). The file first gets the lines logged before this call (see above);
// lines are no longer kept after it. Notes left by BuildLogConfig are logged to "core" once the
// file is open. An explicit file that cannot be opened (a folder, a path that cannot be written)
// gives way to the per-run file in `log_directory`, when one is given, with a warning naming both.
// Returns false when no log file could be opened; console logging and added sinks go on in that
// case. Calling it again replaces the file and the levels.
bool InitLogging(const LogConfig& config);

// The file InitLogging opened, empty when there is none.
std::filesystem::path GetLogFilePath();

// What a log line shows of a text it was given from outside (a flag's value, a key of the
// configuration file, a name on the command line): the text itself up to kEchoLimit bytes; a
// longer one is cut there, at the start of a UTF-8 character, and followed by "... (N bytes)"
// with its whole length, so one line never carries megabytes.
inline constexpr size_t kEchoLimit = 256;
std::string EchoText(std::string_view text);

// A name or path from outside (a folder's name, a file the user data holds) as a log line shows
// it: each control character (below 0x20, and 0x7F) written as \xNN, so that a name never breaks
// a line or forges one; every other byte as it is.
std::string LoggedName(std::string_view name);

// Sets the default level: categories without a level of their own follow it. Unknown text is
// logged and changes nothing (returns false).
bool SetLogLevel(std::string_view level_text);

// How the flag layer attaches a change notification to a flag by name (returns false when there
// is no such flag). Logging takes it as an argument so that it does not depend on the flag layer:
//   loom::logging::RegisterLogLevelCallback(&loom::cvar::SetChangeNotification);
using ChangeNotificationBinder =
    std::function<bool(std::string_view flag_name, std::function<void(std::string_view)> notify)>;

// After InitLogging: later changes of the `log_level` flag set the default level (SetLogLevel).
bool RegisterLogLevelCallback(const ChangeNotificationBinder& bind);

// Registers a category (or returns the one registered under that name) with the current sinks
// and level. The pointer lives until the process ends.
spdlog::logger* RegisterLogCategory(std::string_view name);

// The logger of a category, registered on first use. Never null.
spdlog::logger* GetLoggerRaw(std::string_view name);

// Whether a sink that joins is first handed the lines logged before InitLogging.
enum class EarlyLines {
  kReplay,  // it shows the whole run (the log file, the console overlay)
  kSkip,    // it watches from now on (a capture for a stretch of work)
};

// Adds a sink to every category, existing and later. The sink's own formatter is kept (the
// console and file sinks have theirs; an added sink without one gets spdlog's default pattern).
void AddSink(std::shared_ptr<spdlog::sinks::sink> sink, EarlyLines early = EarlyLines::kReplay);

// Takes a sink added with AddSink away again.
void RemoveSink(const std::shared_ptr<spdlog::sinks::sink>& sink);

// Where the console lines go. A tool whose standard output holds its own result lines sends them
// to standard error, as its first step in main; ShutdownLogging keeps the choice.
enum class ConsoleStream { kStdout, kStderr };
void SetConsoleStream(ConsoleStream stream);

// Writes everything buffered to the console and the log file.
void FlushLogging();

// Stops the flusher, flushes, closes the log file and drops every added sink, level and kept
// line: the state of a process that has not yet logged (console sink only). Categories stay
// registered (at the default level) so that cached logger pointers stay valid. For the process end
// and for tests.
void ShutdownLogging();

}  // namespace loom::logging

// Logging with the call site's file, line and function. `category` is a category name that does not
// change at that call site (a literal or a constant): its logger is looked up once per site. The
// arguments are evaluated only when the category logs at that level. Format strings use "{}"
// placeholders (fmt).
#define LOOM_LOG_AT(logger_ptr, log_level, ...)                                           \
  do {                                                                                    \
    ::spdlog::logger* const loom_log_at_logger_ = (logger_ptr);                           \
    if (loom_log_at_logger_->should_log(log_level)) {                                     \
      loom_log_at_logger_->log(::spdlog::source_loc{__FILE__, __LINE__, SPDLOG_FUNCTION}, \
                               (log_level), __VA_ARGS__);                                 \
    }                                                                                     \
  } while (false)

#define LOOM_LOG(category, log_level, ...)                             \
  LOOM_LOG_AT(([]() -> ::spdlog::logger* {                             \
                static ::spdlog::logger* const loom_log_site_logger_ = \
                    ::loom::logging::GetLoggerRaw(category);           \
                return loom_log_site_logger_;                          \
              }()),                                                    \
              log_level, __VA_ARGS__)

#define LOOM_LOG_TRACE(category, ...) LOOM_LOG(category, ::spdlog::level::trace, __VA_ARGS__)
#define LOOM_LOG_DEBUG(category, ...) LOOM_LOG(category, ::spdlog::level::debug, __VA_ARGS__)
#define LOOM_LOG_INFO(category, ...) LOOM_LOG(category, ::spdlog::level::info, __VA_ARGS__)
#define LOOM_LOG_WARN(category, ...) LOOM_LOG(category, ::spdlog::level::warn, __VA_ARGS__)
#define LOOM_LOG_ERROR(category, ...) LOOM_LOG(category, ::spdlog::level::err, __VA_ARGS__)
#define LOOM_LOG_CRITICAL(category, ...) LOOM_LOG(category, ::spdlog::level::critical, __VA_ARGS__)
