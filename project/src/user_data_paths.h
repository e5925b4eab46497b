// project/src/user_data_paths.h: the portable installation. The game data, the user data (saves,
// downloadable content, achievements, cache) and the logs live below the executable's folder:
//   logs/                   log files, "flarewick_" + time + ".log"; the five newest are kept
//   userdata/               the default user data ("resources\userdata" to the player)
//   userdata/cache/         the cache
//   assets/                 the game data, with default.xex and UI/Text/<language>.ini
//   userdata-location.txt   optional: its first line names another user-data folder
#pragma once

#include <filesystem>
#include <string_view>

#include "runtime/runtime.h"

namespace fwk {

class FlarewickApp;

inline constexpr std::string_view kUserDataLocationFile = "userdata-location.txt";
inline constexpr std::string_view kUserDataReadme = "README - SAVE AND DLC LOCATIONS.txt";

// Deletes all but the `keep` newest files "flarewick_*.log" (by last-write time) in `logs_folder`.
// Anything unreadable is passed over.
void RotateLogs(const std::filesystem::path& logs_folder, size_t keep = 5);

// The redirection's first line (after a UTF-8 byte order mark, without surrounding blanks and
// tabs) as an absolute path in normal form; empty when it is empty or not absolute.
std::filesystem::path ParseUserDataLocation(std::string_view text);
// The redirection named by "userdata-location.txt" in `executable_folder`; empty for none.
std::filesystem::path ReadUserDataLocation(const std::filesystem::path& executable_folder);

// Writes the README that explains the user-data layout into `user_data_folder`; `redirected`
// picks the closing for a save folder chosen with the redirection file.
void WriteUserDataReadme(const std::filesystem::path& user_data_folder, bool redirected);

// The path step for an executable in `executable_folder`: log rotation, the user-data folder
// (redirected when the redirection names an existing folder, else the default with a warning
// box), its README, the game-module check and the language files. Sets the game data, user data
// and cache roots of `paths`. False, after the "Game files required" box, when the game module
// is missing; nothing else is done then.
bool ConfigurePortablePaths(FlarewickApp* app, const std::filesystem::path& executable_folder,
                            loom::PathConfig& paths);

}  // namespace fwk
