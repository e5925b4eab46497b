// project/src/user_data_paths.h: the portable installation. The game data, the user data (saves,
// downloadable content, achievements, cache) and the logs live below the executable's folder:
//   logs/                   log files, "flarewick_" + time + ".log"; the five newest are kept
//   userdata/               the default user data ("resources\userdata" to the player)
//   userdata/cache/         the cache
//   userdata/flarewick.lock held by the running game: one game at a time on a user-data folder
//   assets/                 the game data, with default.xex and UI/Text/<language>.ini
//   userdata-location.txt   optional: its first line names another user-data folder
#pragma once

#include <cstdint>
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

// The file in the user-data folder whose lock a running game holds.
inline constexpr std::string_view kUserDataLockFile = "flarewick.lock";

enum class PortablePaths : uint8_t {
  kReady,
  kNoGameFiles,    // the game module is missing
  kUserDataInUse,  // another running game holds the user-data folder
};

// The exit status of a run refused because another running game holds its user-data folder.
inline constexpr int kUserDataInUseStatus = 2;

// Holds the user-data folder `folder` for this process until it ends (again for a folder it
// already holds). False when another process holds it; a lock that cannot be taken at all (a
// read-only folder) is logged and does not stop the game.
bool LockUserData(const std::filesystem::path& folder);

// The path step for an executable in `executable_folder`: log rotation, the user-data folder
// (redirected when the redirection names an existing folder, else the default with a warning
// box) and its lock, its README, the game-module check and the language files. Sets the game
// data, user data and cache roots of `paths`. kUserDataInUse, after a box that says so, when
// another running game holds the user-data folder; kNoGameFiles, after the "Game files required"
// box, when the game module is missing. Nothing else is done then.
PortablePaths ConfigurePortablePaths(FlarewickApp* app,
                                     const std::filesystem::path& executable_folder,
                                     loom::PathConfig& paths);

}  // namespace fwk
