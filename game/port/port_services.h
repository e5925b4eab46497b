// game/port/port_services.h: what the game's port points need of the port's application: the
// display settings the graphics page shows and changes, the launcher actions, the prompt-label
// settings and the screen bytes the host threads share. The application installs these records
// at title start-up; a null member is the console's behaviour (windowed, no VSync, no frame-rate
// display, 1280x720, no PC options, no launcher, the game's own label choice, a gamepad present).
//
// Every call below is safe to make from the game's points: an exception from the application
// ends there with one "FWK: " error line, and the point goes on as without the port.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace game {

struct DisplaySettingsHooks {
  bool (*getFullscreen)() = nullptr;
  bool (*getVsync)() = nullptr;
  bool (*getShowFps)() = nullptr;
  uint32_t (*getResolutionIndex)() = nullptr;  // 0..3: 720, 1080, 1440, 2160 lines
  std::string (*flagText)(std::string_view name) = nullptr;
  void (*setPcFullscreen)(bool fullscreen) = nullptr;
  void (*setResolutionOption)(uint32_t width, uint32_t height) = nullptr;
  void (*setVsync)(bool vsync) = nullptr;
  void (*setShowFps)(bool show) = nullptr;
  void (*setPcGraphicsOption)(uint32_t row, uint32_t choice) = nullptr;
  void (*restoreDisplayDefaults)() = nullptr;
};

struct LauncherActionHooks {
  void (*runSetup)() = nullptr;
  void (*checkForUpdates)() = nullptr;
  void (*downloadContent)() = nullptr;
};

struct PromptLabelHooks {
  uint32_t (*getMode)(int32_t player) = nullptr;  // 0 none, 1 arrows, 2 face buttons
  void (*setMode)(int32_t player, uint32_t mode) = nullptr;
};

// The bytes the host's UI thread shares with the game's screens.
struct ScreenStateHooks {
  bool (*gamepadConnected)() = nullptr;
  void (*setTitleScreenActive)(bool active) = nullptr;
  void (*setHudActive)(bool active) = nullptr;
};

// Installed before the game's threads start and cleared after they end.
void SetDisplaySettingsHooks(const DisplaySettingsHooks& hooks);
void SetLauncherActionHooks(const LauncherActionHooks& hooks);
void SetPromptLabelHooks(const PromptLabelHooks& hooks);
void SetScreenStateHooks(const ScreenStateHooks& hooks);

bool GetFullscreen();
bool GetVsync();
bool GetShowFps();
uint32_t GetResolutionIndex();
// A runtime flag's text; empty without the application.
std::string PortFlagText(std::string_view name);
void SetPcFullscreen(bool fullscreen);
void SetResolutionOption(uint32_t width, uint32_t height);
void SetVsync(bool vsync);
void SetShowFps(bool show);
void SetPcGraphicsOption(uint32_t row, uint32_t choice);
void RestoreDisplayDefaults();

void RunSetupAction();
void CheckForUpdatesAction();
void DownloadContentAction();

// The mode the game's prompt labels use for player 0 or 1; `fallback` (the record's own field)
// without the port.
uint32_t GetPromptLabelMode(int32_t player, uint32_t fallback);
void SetPromptLabelMode(int32_t player, uint32_t mode);

// g_gamepadConnected; the screen bytes g_titleScreenActive and g_hudActive.
bool GamepadConnected();
void SetTitleScreenActive(bool active);
void SetHudActive(bool active);

}  // namespace game
