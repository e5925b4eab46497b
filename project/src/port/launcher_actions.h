// project/src/port/launcher_actions.h: the menus' launcher actions: the options page's Run Setup
// and Check for Updates rows and the game's Download Content binding.
#pragma once

namespace fwk {

void RunSetupAction();
void CheckForUpdatesAction();
void DownloadContentAction();

}  // namespace fwk
