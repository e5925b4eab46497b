#include "project/src/port/port_hooks.h"

#include <string>

#include "game/port/port_services.h"
#include "project/src/port/display_options.h"
#include "project/src/port/launcher_actions.h"
#include "project/src/port/prompt_labels.h"
#include "runtime/cvar/cvar.h"

namespace fwk {
namespace {

std::string FlagText(std::string_view name) { return loom::cvar::GetFlagByName(name); }

}  // namespace

void InstallPortHooks() {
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
  game::SetPromptLabelHooks({
      .getMode = &GetPromptLabelMode,
      .setMode = &SetPromptLabelMode,
  });
}

void RemovePortHooks() {
  game::SetDisplaySettingsHooks({});
  game::SetLauncherActionHooks({});
  game::SetPromptLabelHooks({});
}

}  // namespace fwk
