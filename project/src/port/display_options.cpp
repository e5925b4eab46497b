/*
 * Answers the graphics page's reads from two sources: the on/off settings come from the runtime's
 * flags by name, while the resolution index comes from the current window height. The setters pass
 * their own name to game::NotBuiltYet.
 */
#include "project/src/port/display_options.h"

#include <string>

#include "game/foundation/not_built_yet.h"
#include "project/src/flarewick_app.h"
#include "runtime/cvar/cvar.h"

namespace fwk {
namespace {

// The match is exact, so "True", "yes" or an empty text reads as off.
bool FlagIsOn(std::string_view name) {
  const std::string text = loom::cvar::GetFlagByName(name);
  return text == "1" || text == "true";
}

}  // namespace

bool GetFullscreen() { return FlagIsOn("fullscreen"); }
bool GetVsync() { return FlagIsOn("vsync"); }
bool GetShowFps() { return FlagIsOn("show_fps"); }

// A height of 1440 gives 2, while an unlisted one such as 900 gives 1, the same index as 1080.
uint32_t GetResolutionIndex() {
  switch (FlarewickApp::GetCurrentWindowHeight()) {
    case 720: return 0;
    case 1080: return 1;
    case 1440: return 2;
    case 2160: return 3;
    default: return 1;
  }
}

void SetPcFullscreen(bool /*fullscreen*/) { game::NotBuiltYet("port", "SetPcFullscreen"); }

void SetResolutionOption(uint32_t /*width*/, uint32_t /*height*/) {
  game::NotBuiltYet("port", "SetResolutionOption");
}

void SetVsync(bool /*vsync*/) { game::NotBuiltYet("port", "SetVsync"); }
void SetShowFps(bool /*show*/) { game::NotBuiltYet("port", "SetShowFps"); }

void SetPcGraphicsOption(uint32_t /*row*/, uint32_t /*choice*/) {
  game::NotBuiltYet("port", "SetPcGraphicsOption");
}

void RestoreDisplayDefaults() { game::NotBuiltYet("port", "RestoreDisplayDefaults"); }

}  // namespace fwk
