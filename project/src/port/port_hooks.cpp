/*
 * Fills the game's three hook records with this application's functions: display settings,
 * launcher actions and screen state. Calls then run from the game through those records into the
 * display and launcher functions, or to the small adapters here that read and set shared atomics.
 * Removal puts empty records in place of all three.
 */
#include "project/src/port/port_hooks.h"

#include <string>

#include "game/port/port_services.h"
#include "project/src/port/display_options.h"
#include "project/src/port/launcher_actions.h"
#include "project/src/port_adaptations.h"
#include "project/src/title_version.h"
#include "runtime/cvar/cvar.h"

namespace fwk {
namespace {

std::string FlagText(std::string_view name) { return loom::cvar::GetFlagByName(name); }

bool AnyGamepad() { return g_gamepadConnected.load() != 0; }
void SetTitleScreen(bool active) { g_titleScreenActive.store(active ? 1 : 0); }
// The menu mouse reads this value in its update to decide whether the mouse is allowed.
void SetHud(bool active) { g_hudActive.store(active ? 1 : 0); }

}  // namespace

void InstallPortHooks() {
  // Designated initialisers must follow the order in which the record declares its members, so a
  // new hook goes in at its declared place.
  game::SetDisplaySettingsHooks({
      .getFullscreen = &GetFullscreen,
      .getVsync = &GetVsync,
      .getShowFps = &GetShowFps,
      .getResolutionIndex = &GetResolutionIndex,
      .flagText = &FlagText,
      .setPcFullscreen = &SetPcFullscreen,
      .setResolutionOption = &SetResolutionOption,
      .setVsync = &SetVsync,
      .setShowFps = &SetShowFps,
      .setPcGraphicsOption = &SetPcGraphicsOption,
      .restoreDisplayDefaults = &RestoreDisplayDefaults,
  });
  game::SetLauncherActionHooks({
      .runSetup = &RunSetupAction,
      .checkForUpdates = &CheckForUpdatesAction,
      .downloadContent = &DownloadContentAction,
  });
  game::SetScreenStateHooks({
      .gamepadConnected = &AnyGamepad,
      .setTitleScreenActive = &SetTitleScreen,
      .setHudActive = &SetHud,
  });
}

// A record added to InstallPortHooks needs its empty counterpart here, or its pointers stay
// installed.
void RemovePortHooks() {
  game::SetDisplaySettingsHooks({});
  game::SetLauncherActionHooks({});
  game::SetScreenStateHooks({});
}

}  // namespace fwk
