/*
 * Connects the game to its host through tables of function pointers. The setters copy in a whole
 * table, and the calls go through CallHook, which logs a hook's exception and goes on as if the
 * hook were unset, so callers need no error handling of their own. The gamepad, title screen and
 * HUD flags are kept here as atomics and use no hook.
 */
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
VisualiserPlayerHooks g_playerHooks;
MusicPlayerHooks g_musicHooks;

// Result is deduced from both the hook and the fallback, so their types must match exactly; that
// is why the unsigned getters pass 0u. The arguments are deduced apart from the hook's parameters
// and convert as in a direct call.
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
  // Reached only after the hook threw; the caller cannot tell this from an unset hook.
  return fallback;
}

// Chosen for hooks that return void, which have no fallback, so the point's name comes second.
// What a hook did before it threw is not undone.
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

// Each setter replaces its whole table, so a member left null turns that call off even if an
// earlier table had it.
void SetDisplaySettingsHooks(const DisplaySettingsHooks& hooks) { g_displayHooks = hooks; }
void SetLauncherActionHooks(const LauncherActionHooks& hooks) { g_launcherHooks = hooks; }
void SetPromptLabelHooks(const PromptLabelHooks& hooks) { g_labelHooks = hooks; }
void SetVisualiserPlayerHooks(const VisualiserPlayerHooks& hooks) { g_playerHooks = hooks; }

bool GetFullscreen() { return CallHook(g_displayHooks.getFullscreen, false, "GetFullscreen"); }
bool GetVsync() { return CallHook(g_displayHooks.getVsync, false, "GetVsync"); }
bool GetShowFps() { return CallHook(g_displayHooks.getShowFps, false, "GetShowFps"); }

uint32_t GetResolutionIndex() {
  return CallHook(g_displayHooks.getResolutionIndex, 0u, "GetResolutionIndex");
}

// The text is empty when the hook is unset or fails. No listed choice has an empty value, so
// FindChoice then gives the first one.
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

// The row is the pcRows index, 4 to 8, as ApplyOptionsItem passes it, not the position in the
// option table.
void SetPcGraphicsOption(uint32_t row, uint32_t choice) {
  CallHook(g_displayHooks.setPcGraphicsOption, "SetPcGraphicsOption", row, choice);
}

void RestoreDisplayDefaults() {
  CallHook(g_displayHooks.restoreDisplayDefaults, "RestoreDisplayDefaults");
}

void RunSetupAction() { CallHook(g_launcherHooks.runSetup, "RunSetupAction"); }
void CheckForUpdatesAction() { CallHook(g_launcherHooks.checkForUpdates, "CheckForUpdatesAction"); }
void DownloadContentAction() { CallHook(g_launcherHooks.downloadContent, "DownloadContentAction"); }

// The fallback is the caller's, so an unset hook leaves the caller's own mode in force.
uint32_t GetPromptLabelMode(int32_t player, uint32_t fallback) {
  return CallHook(g_labelHooks.getMode, fallback, "GetPromptLabelMode", player);
}

void SetPromptLabelMode(int32_t player, uint32_t mode) {
  CallHook(g_labelHooks.setMode, "SetPromptLabelMode", player, mode);
}

bool IsVisualiserActive() {
  return CallHook(g_playerHooks.isVisualiserActive, false, "IsVisualiserActive");
}

void OpenMusicPicker() { CallHook(g_playerHooks.openMusicPicker, "OpenMusicPicker"); }

uint32_t RefusedMusicCount() {
  return CallHook(g_playerHooks.refusedMusicCount, 0u, "RefusedMusicCount");
}

// Before the host's overlay first looks, a gamepad counts as there, as on the console.
std::atomic<uint8_t> g_gamepadConnected{1};
std::atomic<uint8_t> g_titleScreenActive{0};
std::atomic<uint8_t> g_hudActive{0};

// Relaxed order is enough for these flags: each is read by itself and announces no other data.
bool GamepadConnected() { return g_gamepadConnected.load(std::memory_order_relaxed) != 0; }
bool TitleScreenActive() { return g_titleScreenActive.load(std::memory_order_relaxed) != 0; }
bool HudActive() { return g_hudActive.load(std::memory_order_relaxed) != 0; }

void SetTitleScreenActive(bool active) {
  g_titleScreenActive.store(active ? 1 : 0, std::memory_order_relaxed);
}

void SetHudActive(bool active) { g_hudActive.store(active ? 1 : 0, std::memory_order_relaxed); }

void SetMusicPlayerHooks(const MusicPlayerHooks& hooks) { g_musicHooks = hooks; }

// False, also the result of an unset or failing hook, makes RequestBackgroundMusic send the
// request to the system player.
bool OverrideBackgroundMusic(uint32_t capture, uint32_t unused, uint32_t enable) {
  return CallHook(g_musicHooks.overrideBackgroundMusic, false, "OverrideBackgroundMusic", capture,
                  unused, enable);
}

void NoteMusicScreen(std::string_view name) {
  CallHook(g_musicHooks.noteScreen, "NoteScreen", name);
}

void PollMusicPickerHotkey() { CallHook(g_musicHooks.pollPickerHotkey, "PollMusicPickerHotkey"); }

// The fallback 0 differs from kSpectrumRoutineAddress, so MusicFrameHook feeds no samples without
// a hook.
uint32_t GetMusicCaptureAddress() {
  return CallHook(g_musicHooks.captureAddress, 0u, "GetMusicCaptureAddress");
}

bool IsOnVisualiserScreen() {
  return CallHook(g_musicHooks.onVisualiserScreen, false, "IsOnVisualiserScreen");
}

// The count is in blocks, so the buffer must hold count times kSpectrumBlockFloats floats. If the
// hook throws, the result is 0 and MusicFrameHook analyses none of what was written.
uint32_t FillVisualiserSamples(float* blocks, uint32_t count) {
  return CallHook(g_musicHooks.fillSamples, 0u, "FillVisualiserSamples", blocks, count);
}

}  // namespace game
