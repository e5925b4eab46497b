/*
 * Starts the launcher found one folder above the executable and tells the user when that fails.
 * LaunchPortableLauncher supplies the running application's folder, process id and close request,
 * while DownloadContentFromExecutableFolder first rules out an installed pack; both then pass
 * through LaunchFromExecutableFolder. That function checks for the launcher, starts it and only
 * then closes the game, with the starter and the close step passed in by the caller.
 */
#include "project/src/launcher.h"

#include <system_error>

#include "project/src/flarewick_app.h"
#include "runtime/filesystem/folders.h"
#include "runtime/logging/logging.h"
#include "runtime/ui/message_box.h"
#include "runtime/ui/window.h"
#include "runtime/ui/windowed_app_context.h"
#include "sdk/share/loomwork/path_text.h"

namespace fwk {

LaunchResult LaunchFromExecutableFolder(const std::filesystem::path& executable_folder,
                                        std::string_view option, std::string_view caption,
                                        bool keep_running, uint32_t process_id,
                                        const ProcessStarter& starter,
                                        const std::function<void()>& close_game) {
  // parent_path works on the text alone, so the folder must come without a trailing separator,
  // which would make it return the same folder.
  const std::filesystem::path root = executable_folder.parent_path();
  const std::filesystem::path launcher = root / loom::PathFromUtf8(kLauncherName);
  std::error_code error;
  // With the error_code overload a failed lookup does not throw; it returns false and counts as a
  // missing launcher.
  if (!std::filesystem::exists(launcher, error)) {
    loom::ui::ShowMessageBox(loom::ui::SimpleMessageBoxType::kHelp, caption,
                             "Use the complete single-launcher portable build for this option.");
    return LaunchResult::kNoLauncher;
  }
  const std::vector<std::string> arguments = {
      std::string(option),
      (keep_running ? "--game-pid=" : "--wait-pid=") + std::to_string(process_id)};
  // An empty starter is handled like a failed start, and the game keeps running in both cases.
  if (!starter || !starter(launcher, arguments, root)) {
    loom::ui::ShowMessageBox(loom::ui::SimpleMessageBoxType::kError, caption,
                             "Could not open the portable launcher.");
    return LaunchResult::kFailed;
  }
  LOOM_LOG_INFO("core", "FWK: portable launcher started: {} {}", arguments[0], arguments[1]);
  if (!keep_running && close_game) {
    close_game();
  }
  return LaunchResult::kStarted;
}

LaunchResult DownloadContentFromExecutableFolder(const std::filesystem::path& executable_folder,
                                                 bool installed, uint32_t process_id,
                                                 const ProcessStarter& starter) {
  if (installed) {
    loom::ui::ShowMessageBox(loom::ui::SimpleMessageBoxType::kHelp, kDownloadContent.caption,
                             "Glimmerset DLC is already installed.");
    return LaunchResult::kAlreadyInstalled;
  }
  // The close callback can be empty because this action keeps the game running, so it would not be
  // called.
  return LaunchFromExecutableFolder(executable_folder, kDownloadContent.option,
                                    kDownloadContent.caption, kDownloadContent.keep_running,
                                    process_id, starter, {});
}

void LaunchPortableLauncher(std::string_view option, std::string_view caption, bool keep_running) {
  FlarewickApp* app = g_flarewickApp;
  if (!app || !app->window()) return;
  const std::filesystem::path executable_folder = loom::filesystem::GetExecutableFolder();
  // An empty folder would reduce the launcher path to a bare file name, looked up in the current
  // directory.
  if (executable_folder.empty()) return;
  LaunchFromExecutableFolder(executable_folder, option, caption, keep_running, CurrentProcessId(),
                             StartProcess, [app] {
                               // The window is checked again inside the deferred call because it
                               // may have gone by the time the UI thread runs it.
                               app->app_context().CallInUIThreadDeferred([app] {
                                 if (app->window()) app->window()->RequestClose();
                               });
                             });
}

}  // namespace fwk
