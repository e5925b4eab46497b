#include "runtime/logging/logging.h"

#include <spdlog/details/log_msg_buffer.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

namespace loom::logging {

namespace {

constexpr std::string_view kDefaultCategory = "core";
constexpr auto kLogFlushInterval = std::chrono::seconds(1);
constexpr spdlog::level::level_enum kLogFlushLevel = spdlog::level::warn;
constexpr char kConsolePattern[] = "[%H:%M:%S.%e] [%n] [%^%l%$] %v";
// `%*` is the call site: " [file:line function]", nothing for lines logged without one.
constexpr char kFilePattern[] = "[%Y-%m-%d %H:%M:%S.%e] [%t] [%n] [%l]%* %v";
// What is kept of the lines logged before InitLogging; a command line of unknown flags or a
// configuration file of refused values gives a few dozen.
constexpr size_t kMaxEarlyLines = 512;
constexpr size_t kMaxEarlyBytes = 256u << 10;

class SourceSiteFlag final : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& msg, const std::tm&,
              spdlog::memory_buf_t& dest) override {
    if (msg.source.empty()) {
      return;
    }
    std::string_view file(msg.source.filename);
    if (const size_t slash = file.find_last_of("/\\"); slash != std::string_view::npos) {
      file.remove_prefix(slash + 1);
    }
    fmt::format_to(std::back_inserter(dest), " [{}:{} {}]", file, msg.source.line,
                   msg.source.funcname != nullptr ? msg.source.funcname : "");
  }

  std::unique_ptr<custom_flag_formatter> clone() const override {
    return std::make_unique<SourceSiteFlag>();
  }
};

// The console sink, which on its own never says that a write failed (a closed pipe, a full
// disk behind a redirection): a failed write becomes the error the distributor reports.
template <typename Base>
class CheckedConsoleSink final : public Base {
 public:
  explicit CheckedConsoleSink(std::FILE* stream) : stream_(stream) {}

  void log(const spdlog::details::log_msg& msg) override {
    errno = 0;
    Base::log(msg);
    ThrowOnError();
  }
  void flush() override {
    errno = 0;
    Base::flush();
    ThrowOnError();
  }

 private:
  void ThrowOnError() {
    if (std::ferror(stream_) == 0) return;
    const int error = errno;
    std::clearerr(stream_);
    throw std::runtime_error(
        std::string(stream_ == stderr ? "standard error: " : "standard output: ") +
        (error != 0 ? std::strerror(error) : "write failed"));
  }

  std::FILE* const stream_;
};

std::unique_ptr<spdlog::formatter> MakeFileFormatter() {
  auto formatter = std::make_unique<spdlog::pattern_formatter>();
  formatter->add_flag<SourceSiteFlag>('*').set_pattern(kFilePattern);
  return formatter;
}

// The one sink of every category: it hands each line to the console, the file and the added
// sinks. Until logging is set up (InitLogging) it also keeps the lines, up to a limit, because
// only the console is there to show them: unknown command-line flags, refused configuration
// values and an unreadable configuration file are logged before the log file is open. Every sink
// that joins later is first handed those lines, with their own time, level and category, so the
// log file and the console overlay hold them too. One lock covers the sinks and the kept lines,
// so a joining sink gets each line exactly once.
class LineDistributor final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  void Add(std::shared_ptr<spdlog::sinks::sink> sink, EarlyLines early) {
    std::lock_guard lock(mutex_);
    if (early == EarlyLines::kReplay) {
      ReplayLocked(*sink);
    }
    sinks_.push_back(std::move(sink));
  }

  void Remove(const std::shared_ptr<spdlog::sinks::sink>& sink) {
    std::lock_guard lock(mutex_);
    sinks_.erase(std::remove(sinks_.begin(), sinks_.end(), sink), sinks_.end());
    reported_.erase(std::remove(reported_.begin(), reported_.end(), sink.get()), reported_.end());
  }

  // Logging is set up: lines from now on reach every sink as they are logged. The kept lines
  // stay for sinks added later.
  void StopKeeping() {
    std::lock_guard lock(mutex_);
    keeping_ = false;
  }

  // The state of a process that has logged nothing: no sinks, nothing kept, keeping again.
  void Reset() {
    std::lock_guard lock(mutex_);
    sinks_.clear();
    early_.clear();
    early_bytes_ = 0;
    early_dropped_ = 0;
    keeping_ = true;
    reported_.clear();
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    if (keeping_) {
      Keep(msg);
    }
    for (const auto& sink : sinks_) {
      if (sink->should_log(msg.level)) {
        Guarded(*sink, [&] { sink->log(msg); });
      }
    }
  }

  void flush_() override {
    for (const auto& sink : sinks_) {
      Guarded(*sink, [&] { sink->flush(); });
    }
  }

 private:
  void Keep(const spdlog::details::log_msg& msg) {
    const size_t bytes = msg.payload.size() + msg.logger_name.size();
    if (early_.size() >= kMaxEarlyLines || early_bytes_ + bytes > kMaxEarlyBytes) {
      ++early_dropped_;
      return;
    }
    early_.emplace_back(msg);
    early_bytes_ += bytes;
  }

  // A sink that cannot write (the log file on a full disk, a closed stream) never ends the
  // process nor keeps the line from the other sinks: the first failure of each sink is said on
  // standard error, straight (the console may be the sink that fails), and the sink is asked again
  // with every later line, so the file goes on as soon as the disk takes it.
  template <typename Work>
  void Guarded(spdlog::sinks::sink& sink, Work&& work) {
    try {
      work();
    } catch (const std::exception& error) {
      ReportOnce(sink, error.what());
    } catch (...) {
      ReportOnce(sink, "unknown error");
    }
  }

  void ReportOnce(const spdlog::sinks::sink& sink, const char* what) {
    if (std::find(reported_.begin(), reported_.end(), &sink) != reported_.end()) {
      return;
    }
    reported_.push_back(&sink);
    std::fprintf(stderr,
                 "Log output failed: %s; the game goes on, the lines that cannot be written are "
                 "lost, and this is not said again\n",
                 what);
    std::fflush(stderr);
  }

  void ReplayLocked(spdlog::sinks::sink& sink) {
    for (const spdlog::details::log_msg_buffer& line : early_) {
      if (sink.should_log(line.level)) {
        Guarded(sink, [&] { sink.log(line); });
      }
    }
    if (early_dropped_ != 0 && sink.should_log(spdlog::level::warn)) {
      const std::string note =
          fmt::format("{} more lines were logged before the log was set up; they were not kept",
                      early_dropped_);
      Guarded(sink, [&] {
        sink.log(spdlog::details::log_msg(kDefaultCategory, spdlog::level::warn, note));
      });
    }
  }

  std::vector<std::shared_ptr<spdlog::sinks::sink>> sinks_;
  bool keeping_ = true;
  std::vector<spdlog::details::log_msg_buffer> early_;
  size_t early_bytes_ = 0;
  size_t early_dropped_ = 0;
  // The sinks whose failure has been said.
  std::vector<const spdlog::sinks::sink*> reported_;
};

struct LogState {
  std::mutex mutex;  // everything below but the flusher's own fields
  std::shared_ptr<LineDistributor> dist = std::make_shared<LineDistributor>();
  std::map<std::string, std::shared_ptr<spdlog::logger>, std::less<>> categories;
  spdlog::level::level_enum level = spdlog::level::info;
  std::map<std::string, spdlog::level::level_enum, std::less<>> category_levels;
  std::shared_ptr<spdlog::sinks::sink> console;
  ConsoleStream console_stream = ConsoleStream::kStdout;
  std::shared_ptr<spdlog::sinks::sink> file;
  std::filesystem::path file_path;

  std::mutex flusher_mutex;
  std::condition_variable flusher_wake;
  bool flusher_stop = false;
  std::thread flusher;

  // "core" exists from the start, so that spdlog's default logger is it before anything logs.
  LogState() {
    AddConsoleLocked();
    RegisterLocked(kDefaultCategory);
  }

  spdlog::logger* RegisterLocked(std::string_view name) {
    if (const auto found = categories.find(name); found != categories.end()) {
      return found->second.get();
    }
    auto logger = std::make_shared<spdlog::logger>(std::string(name), dist);
    logger->set_level(LevelOfLocked(name));
    logger->flush_on(kLogFlushLevel);
    categories.emplace(std::string(name), logger);
    // Code that asks spdlog itself (spdlog::get, spdlog::info) reaches the same loggers; a name
    // that something else registered with spdlog first stays theirs there.
    try {
      spdlog::register_logger(logger);
    } catch (const spdlog::spdlog_ex&) {
    }
    if (name == kDefaultCategory) {
      spdlog::set_default_logger(logger);
    }
    return logger.get();
  }

  void AddConsoleLocked() {
    if (console_stream == ConsoleStream::kStderr) {
      console = std::make_shared<CheckedConsoleSink<spdlog::sinks::stderr_color_sink_mt>>(stderr);
    } else {
      console = std::make_shared<CheckedConsoleSink<spdlog::sinks::stdout_color_sink_mt>>(stdout);
    }
    console->set_formatter(std::make_unique<spdlog::pattern_formatter>(kConsolePattern));
    // The console is there from the first line: it has seen every kept line already.
    dist->Add(console, EarlyLines::kSkip);
  }

  spdlog::level::level_enum LevelOfLocked(std::string_view name) const {
    const auto found = category_levels.find(name);
    return found != category_levels.end() ? found->second : level;
  }

  void ApplyLevelsLocked() {
    for (auto& [name, logger] : categories) {
      logger->set_level(LevelOfLocked(name));
    }
  }
};

// Made once and never destroyed: call sites keep logger pointers, and lines may be logged while
// the process's static objects are being destroyed.
LogState& State() {
  static LogState* const state = new LogState();
  return *state;
}

void FlusherLoop(LogState& state) {
  std::unique_lock lock(state.flusher_mutex);
  while (!state.flusher_wake.wait_for(lock, kLogFlushInterval,
                                      [&state] { return state.flusher_stop; })) {
    lock.unlock();
    state.dist->flush();
    lock.lock();
  }
}

void StartFlusher(LogState& state) {
  std::lock_guard lock(state.flusher_mutex);
  if (state.flusher.joinable()) {
    return;
  }
  state.flusher_stop = false;
  state.flusher = std::thread(FlusherLoop, std::ref(state));
}

void StopFlusher(LogState& state) {
  std::thread flusher;
  {
    std::lock_guard lock(state.flusher_mutex);
    state.flusher_stop = true;
    flusher = std::move(state.flusher);
  }
  state.flusher_wake.notify_all();
  if (flusher.joinable()) {
    flusher.join();
  }
}

std::filesystem::path LogFilePathFor(const LogConfig& config, bool explicit_file,
                                     std::error_code& error) {
  if (explicit_file) {
    std::filesystem::path path(config.log_file);
    if (path.has_parent_path()) {
      std::filesystem::create_directories(path.parent_path(), error);
    }
    return path;
  }
  if (config.log_directory.empty()) {
    return {};
  }
  const std::filesystem::path directory(config.log_directory);
  std::filesystem::create_directories(directory, error);
  return ChooseLogFilePath(directory, config.log_name, std::chrono::system_clock::now());
}

}  // namespace

void InitLoggingEarly() {
  LogState& state = State();
  {
    std::lock_guard lock(state.mutex);
    if (state.console == nullptr) {
      state.AddConsoleLocked();
    }
  }
  RegisterLogCategory("core");
}

bool InitLogging(const LogConfig& config) {
  LogState& state = State();
  std::string failure;
  bool has_file = false;
  std::filesystem::path opened;
  {
    std::lock_guard lock(state.mutex);
    state.level = config.level;
    state.category_levels = config.category_levels;
    state.ApplyLevelsLocked();

    if (state.file != nullptr) {
      state.dist->Remove(state.file);
      try {
        state.file->flush();
      } catch (const std::exception&) {
        // What the old file cannot take is lost with it; its failure was said when it first came.
      }
      state.file = nullptr;
      state.file_path.clear();
    }
    // An explicit file that cannot be opened leaves the per-run file in the log folder, so the
    // run still has a log; the line that says so is the first the file gets after the early ones.
    for (const bool explicit_file : {true, false}) {
      if (explicit_file && config.log_file.empty()) {
        continue;
      }
      std::error_code error;
      const std::filesystem::path path = LogFilePathFor(config, explicit_file, error);
      if (path.empty()) {
        break;
      }
      try {
        // An explicit file is rewritten by each run; per-run files are new by construction.
        auto file = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path.string(), true);
        file->set_formatter(MakeFileFormatter());
        state.dist->Add(file, EarlyLines::kReplay);
        state.file = std::move(file);
        state.file_path = path;
        opened = path;
        has_file = true;
        break;
      } catch (const spdlog::spdlog_ex& open_error) {
        failure += fmt::format("{}Cannot open log file {}: {}{}", failure.empty() ? "" : "; ",
                               path.string(), open_error.what(),
                               error ? fmt::format(" ({})", error.message()) : std::string());
      }
    }
    state.dist->StopKeeping();
  }
  if (has_file) {
    StartFlusher(state);
  }
  spdlog::logger* core = RegisterLogCategory("core");
  for (const std::string& note : config.notes) {
    core->warn("{}", note);
  }
  if (!failure.empty() && has_file) {
    core->warn("{}; the log is written to {} instead", failure, opened.string());
  } else if (!failure.empty()) {
    core->error("{}", failure);
    return false;
  }
  return true;
}

std::filesystem::path GetLogFilePath() {
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  return state.file_path;
}

bool SetLogLevel(std::string_view level_text) {
  const auto level = ParseLogLevel(level_text);
  if (!level) {
    GetLoggerRaw("core")->warn("Unknown log level '{}'; level unchanged", level_text);
    return false;
  }
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  state.level = *level;
  state.ApplyLevelsLocked();
  return true;
}

bool RegisterLogLevelCallback(const ChangeNotificationBinder& bind) {
  if (!bind) {
    return false;
  }
  return bind("log_level", [](std::string_view text) { SetLogLevel(text); });
}

spdlog::logger* RegisterLogCategory(std::string_view name) {
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  return state.RegisterLocked(name);
}

spdlog::logger* GetLoggerRaw(std::string_view name) { return RegisterLogCategory(name); }

void AddSink(std::shared_ptr<spdlog::sinks::sink> sink, EarlyLines early) {
  if (sink != nullptr) {
    State().dist->Add(std::move(sink), early);
  }
}

void RemoveSink(const std::shared_ptr<spdlog::sinks::sink>& sink) { State().dist->Remove(sink); }

void SetConsoleStream(ConsoleStream stream) {
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  state.console_stream = stream;
  if (state.console != nullptr) {
    state.dist->Remove(state.console);
  }
  state.AddConsoleLocked();
}

void FlushLogging() { State().dist->flush(); }

void ShutdownLogging() {
  LogState& state = State();
  StopFlusher(state);
  state.dist->flush();
  std::lock_guard lock(state.mutex);
  state.dist->Reset();
  state.AddConsoleLocked();
  state.file = nullptr;
  state.file_path.clear();
  state.level = spdlog::level::info;
  state.category_levels.clear();
  state.ApplyLevelsLocked();
}

std::string EchoText(std::string_view text) {
  if (text.size() <= kEchoLimit) {
    return std::string(text);
  }
  size_t cut = kEchoLimit;
  // Continuation bytes (10xxxxxx) belong to the character before them.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
    --cut;
  }
  return fmt::format("{}... ({} bytes)", text.substr(0, cut), text.size());
}

std::string LoggedName(std::string_view name) {
  std::string shown;
  shown.reserve(name.size());
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      fmt::format_to(std::back_inserter(shown), "\\x{:02X}", byte);
    } else {
      shown.push_back(c);
    }
  }
  return shown;
}

}  // namespace loom::logging
