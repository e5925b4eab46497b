#include "project/src/port/display_options.h"

#include "project/src/display_settings.h"
#include "project/src/flarewick_app.h"

namespace fwk {

bool GetFullscreen() { return FlagIsOn("fullscreen"); }
bool GetVsync() { return FlagIsOn("vsync"); }
bool GetShowFps() { return FlagIsOn("show_fps"); }
uint32_t GetResolutionIndex() { return CurrentResolutionIndex(); }

void SetPcFullscreen(bool fullscreen) { FlarewickApp::SetPcFullscreen(fullscreen); }

void SetResolutionOption(uint32_t width, uint32_t height) {
  FlarewickApp::ResizeWindow(width, static_cast<int32_t>(height));
}

void SetVsync(bool vsync) { FlarewickApp::SetPcVsync(vsync); }

void SetShowFps(bool show) {
  if (g_flarewickApp) SetFlagAndSave("show_fps", show ? "true" : "false");
}

void SetPcGraphicsOption(uint32_t row, uint32_t choice) {
  FlarewickApp::SetPcGraphicsChoice(row, choice);
}

void RestoreDisplayDefaults() {
  FlarewickApp::SetGraphicsDefaults();
  if (!g_flarewickApp) return;
  // Each step saves the whole configuration when its own flag changed, which also writes the
  // defaults set above.
  SetPcFullscreen(false);
  FlarewickApp::ResizeWindow(1280, 720);
  FlarewickApp::SetPcVsync(true);
  SetFlagAndSave("show_fps", "false");
}

}  // namespace fwk
