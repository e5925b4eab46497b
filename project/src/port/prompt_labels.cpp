/*
 * Reads and stores each player's prompt-label mode as flag text, falling back to the gamepad state
 * when the text names no fixed mode. A stored mode is written to the configuration file at once.
 */
#include "project/src/port/prompt_labels.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>

#include "game/port/port_services.h"
#include "project/src/flarewick_app.h"
#include "project/src/port_flags.h"
#include "runtime/cvar/cvar.h"

namespace fwk {
namespace {

constexpr uint32_t kHighestLabelMode = 2;

std::string_view LabelFlag(int32_t player) {
  return player == 1 ? "fwk_player_two_redaro_labels" : "fwk_redaro_labels";
}

}  // namespace

uint32_t GetPromptLabelMode(int32_t player) {
  const std::string text = loom::cvar::GetFlagByName(LabelFlag(player));
  char* end = nullptr;
  // strtol leaves errno alone on success, so an old error would otherwise make a good value look
  // out of range.
  errno = 0;
  const long value = std::strtol(text.c_str(), &end, 10);
  const bool whole = end != text.c_str() && *end == '\0' && errno == 0;
  // strtol takes leading blanks but not a text of blanks alone, which leaves `end` at the start.
  if (whole && value >= 0 && value <= static_cast<long>(kHighestLabelMode)) {
    return static_cast<uint32_t>(value);
  }
  // "-1", "7", "2x" and an empty text all end here.
  return game::GamepadConnected() ? 2 : 1;
}

void SetPromptLabelMode(int32_t player, uint32_t mode) {
  if (mode > kHighestLabelMode) return;
  // The flag is set before the save so that the file receives the new mode.
  loom::cvar::SetFlagByName(LabelFlag(player), FormatFlagInteger(static_cast<int32_t>(mode)));
  SavePortConfig();
}

bool SavePortConfig() {
  FlarewickApp* app = g_flarewickApp;
  // Having no file to write counts as success.
  if (app == nullptr || app->config_path().empty()) return true;
  return loom::cvar::SaveConfig(app->config_path());
}

}  // namespace fwk
