// project/src/launcher.h: handing work to the portable launcher. The port's executable lives in a
// sub-folder of the portable root, whose "Flarewick.exe" installs the downloadable content, runs
// the set-up (which chooses the save folder) and checks for updates. It gets the action's option
// and this process's id: " --game-pid=" when the game keeps running beside it, " --wait-pid="
// when it should wait for the game to end (the set-up, after which the game closes).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace fwk {

inline constexpr std::string_view kLauncherName = "Flarewick.exe";

// Starts `program` with `arguments` in `working_folder`, with no shell between; false when it
// could not be started. The default starts a process that runs on its own.
using ProcessStarter = std::function<bool(const std::filesystem::path& program,
                                          const std::vector<std::string>& arguments,
                                          const std::filesystem::path& working_folder)>;
bool StartProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                  const std::filesystem::path& working_folder);

// This process's id, as the launcher is told it.
uint32_t CurrentProcessId();

enum class LaunchResult { kNoLauncher, kFailed, kStarted, kAlreadyInstalled };

// The menus' three hand-offs: the launcher's option, the caption of its boxes, and whether the
// game keeps running beside the launcher.
struct LauncherAction {
  std::string_view option;
  std::string_view caption;
  bool keep_running;
};
inline constexpr LauncherAction kRunSetup{"--setup", "Run Setup", false};
inline constexpr LauncherAction kCheckForUpdates{"--updates", "Check for Updates", true};
inline constexpr LauncherAction kDownloadContent{"--dlc", "Download Content", true};

// The hand-off for an executable in `executable_folder`: the launcher one level up, started with
// the option and the id, the boxes for a missing launcher and a failed start, and `close_game`
// after a successful start that does not keep the game running.
LaunchResult LaunchFromExecutableFolder(const std::filesystem::path& executable_folder,
                                        std::string_view option, std::string_view caption,
                                        bool keep_running, uint32_t process_id,
                                        const ProcessStarter& starter,
                                        const std::function<void()>& close_game);

// The song-pack download: with the pack installed an information box says so and nothing
// starts; otherwise the launcher's "--dlc" hand-off, the game running on.
LaunchResult DownloadContentFromExecutableFolder(const std::filesystem::path& executable_folder,
                                                 bool installed, uint32_t process_id,
                                                 const ProcessStarter& starter);

// The menu actions' entry: nothing without the application and its window; the close request
// goes to the window on the UI thread, so a save in flight gets the window close's wait.
void LaunchPortableLauncher(std::string_view option, std::string_view caption, bool keep_running);

}  // namespace fwk
