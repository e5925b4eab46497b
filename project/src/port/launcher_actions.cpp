#include "project/src/port/launcher_actions.h"

#include "project/src/flarewick_app.h"
#include "project/src/launcher.h"
#include "project/src/string_tables.h"
#include "runtime/filesystem/folders.h"

namespace fwk {

void RunSetupAction() {
  LaunchPortableLauncher(kRunSetup.option, kRunSetup.caption, kRunSetup.keep_running);
}

void CheckForUpdatesAction() {
  LaunchPortableLauncher(kCheckForUpdates.option, kCheckForUpdates.caption,
                         kCheckForUpdates.keep_running);
}

void DownloadContentAction() {
  FlarewickApp* app = g_flarewickApp;
  if (!app || !app->window()) return;
  DownloadContentFromExecutableFolder(loom::filesystem::GetExecutableFolder(), g_dlcInstalled != 0,
                                      CurrentProcessId(), StartProcess);
}

}  // namespace fwk
