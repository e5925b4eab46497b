// LoomApp: the environment step (roots, configuration file, logging, console capture).
#include <map>
#include <string>
#include <system_error>

#include "runtime/cvar/cvar.h"
#include "runtime/cvar/runtime_flags.h"
#include "runtime/filesystem/atomic_file.h"
#include "runtime/filesystem/folders.h"
#include "runtime/logging/log_config.h"
#include "runtime/logging/logging.h"
#include "sdk/share/loomwork/log_capture_sink.h"
#include "sdk/share/loomwork/loom_app.h"
#include "sdk/share/loomwork/path_text.h"

namespace loom {
namespace {

// Whether the configuration file is there. A check that fails for another reason than absence
// (a folder that may not be read) is logged, and start-up goes on as without the file.
bool ConfigFileExists(const std::filesystem::path& config_file) {
  std::error_code error;
  const bool exists = std::filesystem::exists(config_file, error);
  if (error) {
    LOOM_LOG_WARN("core", "Cannot check the config file {}: {}", Utf8FromPath(config_file),
                  error.message());
    return false;
  }
  return exists;
}

}  // namespace

void LoomApp::OpenLogFile(const std::map<std::string, std::string>& category_levels) {
  const std::string log_file = cvar::flags::LogFile();
  std::string log_level = cvar::flags::LogLevel();
  if (cvar::flags::LogVerbose() && log_level == "info") {
    log_level = "trace";
  }
  logging::LogConfig log_config = logging::BuildLogConfig(
      log_file.empty() ? nullptr : log_file.c_str(), log_level, category_levels);
  // The per-run file in "logs" is the log without a log_file, and where the log goes when the
  // file log_file names cannot be opened (a folder, a path that cannot be written).
  log_config.log_name = GetName();
  log_config.log_directory = Utf8FromPath(filesystem::GetExecutableFolder() / "logs");
  logging::InitLogging(log_config);
}

bool LoomApp::SetupEnvironment() {
  const std::filesystem::path executable_folder = filesystem::GetExecutableFolder();

  // The roots come from the command line and the environment only: the configuration file is
  // read after them, so a root given only there does not move them.
  PathConfig paths;
  if (const std::string text = cvar::flags::GameDataRoot(); !text.empty()) {
    paths.game_data_root = PathFromUtf8(text);
  }
  if (const std::string text = cvar::flags::UserDataRoot(); !text.empty()) {
    paths.user_data_root = PathFromUtf8(text);
  } else {
    paths.user_data_root = filesystem::GetUserFolder() / PathFromUtf8(GetName());
  }
  if (const std::string text = cvar::flags::UpdateDataRoot(); !text.empty()) {
    paths.update_data_root = PathFromUtf8(text);
  }
  if (const std::string text = cvar::flags::CacheRoot(); !text.empty()) {
    paths.cache_root = PathFromUtf8(text);
  } else {
    paths.cache_root = paths.user_data_root / "cache";
  }
  if (const std::string text = cvar::flags::MetadataRoot(); !text.empty()) {
    paths.metadata_root = PathFromUtf8(text);
  }
  paths.config_file = executable_folder / PathFromUtf8(GetName() + ".toml");

  OnConfigurePaths(paths);

  in_effect_ = paths;
  path_config_ = std::move(paths);
  const std::filesystem::path& config_file = in_effect_.config_file;

  // A save of the configuration that a crash or a kill ended midway left its temporary file.
  if (filesystem::RemoveLeftoverTemporaryFile(config_file)) {
    LOOM_LOG_WARN("core", "Removed {}, left by a save of the configuration that did not finish",
                  Utf8FromPath(filesystem::AtomicWriteTemporaryPath(config_file)));
  }
  // Read once: the flags and the per-category log levels parse the text the loader checked.
  const bool config_exists = ConfigFileExists(config_file);
  std::string config_text;
  bool config_loaded = false;
  if (config_exists) {
    const std::string root_before = cvar::flags::GameDataRoot();
    config_loaded = cvar::LoadConfig(config_file, &config_text);
    // The roots are fixed above, so a root the file alone gives is never used; say so, or the
    // player is only told that none was provided.
    if (const std::string root = cvar::flags::GameDataRoot(); root != root_before) {
      LOOM_LOG_WARN("core",
                    "game_data_root \"{}\" in {} has no effect: give it on the command line "
                    "(--game_data_root)",
                    root, Utf8FromPath(config_file));
    }
  }

  OpenLogFile(config_loaded
                  ? logging::ParseCategoryLevelsFromConfig(config_text, Utf8FromPath(config_file))
                  : std::map<std::string, std::string>{});
  logging::RegisterLogLevelCallback(&cvar::SetChangeNotification);

  log_capture_sink_ = std::make_shared<LogCaptureSink>();
  logging::AddSink(log_capture_sink_);

  OnLoggingReady();

  if (config_loaded) {
    LOOM_LOG_INFO("core", "Loaded config: {}", Utf8FromPath(config_file));
  }
  LOOM_LOG_INFO("core", "{} starting", GetName());
  if (!in_effect_.game_data_root.empty()) {
    LOOM_LOG_INFO("core", "  Game directory: {}", Utf8FromPath(in_effect_.game_data_root));
  }
  if (!in_effect_.user_data_root.empty()) {
    LOOM_LOG_INFO("core", "  User data:      {}", Utf8FromPath(in_effect_.user_data_root));
  }
  if (!in_effect_.update_data_root.empty()) {
    LOOM_LOG_INFO("core", "  Update data:    {}", Utf8FromPath(in_effect_.update_data_root));
  }
  LOOM_LOG_INFO("core", "  Cache root:     {}", Utf8FromPath(in_effect_.cache_root));
  if (!in_effect_.metadata_root.empty()) {
    LOOM_LOG_INFO("core", "  Metadata root:  {}", Utf8FromPath(in_effect_.metadata_root));
  }
  return true;
}

}  // namespace loom
