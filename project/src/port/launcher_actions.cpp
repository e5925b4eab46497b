/*
 * Each launcher action passes the "port" tag and its own name to game::NotBuiltYet and does
 * nothing else.
 */
#include "project/src/port/launcher_actions.h"

#include "game/foundation/not_built_yet.h"

namespace fwk {

void RunSetupAction() { game::NotBuiltYet("port", "RunSetupAction"); }
void CheckForUpdatesAction() { game::NotBuiltYet("port", "CheckForUpdatesAction"); }
void DownloadContentAction() { game::NotBuiltYet("port", "DownloadContentAction"); }

}  // namespace fwk
