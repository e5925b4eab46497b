// game/port/port_services.h: what the game's port points need of the port's application: the
// display settings the graphics page shows and changes, the launcher actions, the prompt-label
// settings, the Visualiser's music player, and the screen bytes the host threads share. The
// application installs these records at title start-up; a null member is the console's behaviour
// (windowed, no VSync, no frame-rate display, 1280x720, no PC options, no launcher, the game's own
// label choice, no music of the user's).
//
// Every call below is safe to make from the game's points: an exception from the application
// ends there with one "FWK: " error line, and the point goes on as without the port.
#pragma once

#include <atomic>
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

// The Visualiser's music player as the menus see it.
struct VisualiserPlayerHooks {
  bool (*isVisualiserActive)() = nullptr;  // the user's music is chosen for the Visualiser
  void (*openMusicPicker)() = nullptr;
  uint32_t (*refusedMusicCount)() = nullptr;  // chosen files found unplayable so far
};

// Bytes shared with the host's UI thread: written by one side, read by the other, one byte each.
// The host's overlay sets g_gamepadConnected; the screen changes set the other two.
extern std::atomic<uint8_t> g_gamepadConnected;
extern std::atomic<uint8_t> g_titleScreenActive;
extern std::atomic<uint8_t> g_hudActive;

// Installed before the game's threads start and cleared after they end.
void SetDisplaySettingsHooks(const DisplaySettingsHooks& hooks);
void SetLauncherActionHooks(const LauncherActionHooks& hooks);
void SetPromptLabelHooks(const PromptLabelHooks& hooks);
void SetVisualiserPlayerHooks(const VisualiserPlayerHooks& hooks);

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

bool IsVisualiserActive();
void OpenMusicPicker();
// The chosen music files the player has found it cannot play; 0 without the port.
uint32_t RefusedMusicCount();

bool GamepadConnected();
bool TitleScreenActive();
bool HudActive();
void SetTitleScreenActive(bool active);
void SetHudActive(bool active);

// The Visualiser's music player, in place of the console's: it answers the background-music
// request, hears of every screen and popup entered, and hands over the samples it has played.
struct MusicPlayerHooks {
  bool (*overrideBackgroundMusic)(uint32_t capture, uint32_t unused, uint32_t enable) = nullptr;
  void (*noteScreen)(std::string_view name) = nullptr;
  void (*pollPickerHotkey)() = nullptr;
  uint32_t (*captureAddress)() = nullptr;
  bool (*onVisualiserScreen)() = nullptr;
  // Up to `count` blocks of 256 interleaved stereo frames into `blocks`; the number filled.
  uint32_t (*fillSamples)(float* blocks, uint32_t count) = nullptr;
};

void SetMusicPlayerHooks(const MusicPlayerHooks& hooks);

// False without the port: the request then goes to the system.
bool OverrideBackgroundMusic(uint32_t capture, uint32_t unused, uint32_t enable);
void NoteMusicScreen(std::string_view name);
void PollMusicPickerHotkey();
// 0 (no capture), and nothing is fed, without the port.
uint32_t GetMusicCaptureAddress();
bool IsOnVisualiserScreen();
uint32_t FillVisualiserSamples(float* blocks, uint32_t count);

}  // namespace game
