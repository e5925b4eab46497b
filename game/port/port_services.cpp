#include "game/port/port_services.h"

#include <exception>
#include <utility>

#include "runtime/logging/logging.h"

namespace game {
namespace {

// Set at title start-up before the game's threads exist and cleared after they end, so the
// points read them unlocked.
DisplaySettingsHooks g_displayHooks;
LauncherActionHooks g_launcherHooks;
PromptLabelHooks g_labelHooks;
ScreenStateHooks g_screenHooks;

template <typename Result, typename... Params, typename... Args>
Result CallHook(Result (*hook)(Params...), Result fallback, std::string_view point,
                Args&&... args) {
  if (hook == nullptr) return fallback;
  try {
    return hook(std::forward<Args>(args)...);
  } catch (const std::exception& error) {
    LOOM_LOG_ERROR("core", "FWK: {} failed: {}", point, error.what());
  } catch (...) {
    LOOM_LOG_ERROR("core", "FWK: {} failed", point);
  }
  return fallback;
}

template <typename... Params, typename... Args>
void CallHook(void (*hook)(Params...), std::string_view point, Args&&... args) {
  if (hook == nullptr) return;
  try {
    hook(std::forward<Args>(args)...);
  } catch (const std::exception& error) {
    LOOM_LOG_ERROR("core", "FWK: {} failed: {}", point, error.what());
  } catch (...) {
    LOOM_LOG_ERROR("core", "FWK: {} failed", point);
  }
}

}  // namespace

void SetDisplaySettingsHooks(const DisplaySettingsHooks& hooks) { g_displayHooks = hooks; }
void SetLauncherActionHooks(const LauncherActionHooks& hooks) { g_launcherHooks = hooks; }
void SetPromptLabelHooks(const PromptLabelHooks& hooks) { g_labelHooks = hooks; }
void SetScreenStateHooks(const ScreenStateHooks& hooks) { g_screenHooks = hooks; }

bool GetFullscreen() { return CallHook(g_displayHooks.getFullscreen, false, "GetFullscreen"); }
bool GetVsync() { return CallHook(g_displayHooks.getVsync, false, "GetVsync"); }
bool GetShowFps() { return CallHook(g_displayHooks.getShowFps, false, "GetShowFps"); }

uint32_t GetResolutionIndex() {
  return CallHook(g_displayHooks.getResolutionIndex, 0u, "GetResolutionIndex");
}

std::string PortFlagText(std::string_view name) {
  return CallHook(g_displayHooks.flagText, std::string(), "reading a flag", name);
}

void SetPcFullscreen(bool fullscreen) {
  CallHook(g_displayHooks.setPcFullscreen, "SetPcFullscreen", fullscreen);
}

void SetResolutionOption(uint32_t width, uint32_t height) {
  CallHook(g_displayHooks.setResolutionOption, "SetResolutionOption", width, height);
}

void SetVsync(bool vsync) { CallHook(g_displayHooks.setVsync, "SetVsync", vsync); }
void SetShowFps(bool show) { CallHook(g_displayHooks.setShowFps, "SetShowFps", show); }

void SetPcGraphicsOption(uint32_t row, uint32_t choice) {
  CallHook(g_displayHooks.setPcGraphicsOption, "SetPcGraphicsOption", row, choice);
}

void RestoreDisplayDefaults() {
  CallHook(g_displayHooks.restoreDisplayDefaults, "RestoreDisplayDefaults");
}

void RunSetupAction() { CallHook(g_launcherHooks.runSetup, "RunSetupAction"); }
void CheckForUpdatesAction() { CallHook(g_launcherHooks.checkForUpdates, "CheckForUpdatesAction"); }
void DownloadContentAction() { CallHook(g_launcherHooks.downloadContent, "DownloadContentAction"); }

uint32_t GetPromptLabelMode(int32_t player, uint32_t fallback) {
  return CallHook(g_labelHooks.getMode, fallback, "GetPromptLabelMode", player);
}

void SetPromptLabelMode(int32_t player, uint32_t mode) {
  CallHook(g_labelHooks.setMode, "SetPromptLabelMode", player, mode);
}

bool GamepadConnected() {
  return CallHook(g_screenHooks.gamepadConnected, true, "GamepadConnected");
}

void SetTitleScreenActive(bool active) {
  CallHook(g_screenHooks.setTitleScreenActive, "SetTitleScreenActive", active);
}

void SetHudActive(bool active) { CallHook(g_screenHooks.setHudActive, "SetHudActive", active); }

}  // namespace game
