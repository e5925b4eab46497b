#include "game/port/options_menu.h"

#include <algorithm>
#include <charconv>

#include "game/port/port_services.h"

namespace game {
namespace {

OptionsMenuState g_optionsMenuState;

constexpr std::string_view kOptionsPageScript = "Options\\Options.lua";
constexpr std::string_view kGraphicsPageScript = "Options\\Graphics.lua";
constexpr std::string_view kPopupScriptPrefix = "Popups\\";

// Text ids are the port's lines of the language files and the game's own "off" (74) and "2x"
// (369), which the choices share with the console rows.
constexpr std::array<PcOptionRow, kPcOptionRowCount> g_pcOptionRows{{
    {"fwk_render_scale", 366, 3, {{{368, "1"}, {369, "2"}, {370, "3"}}}},
    {"present_effect", 371, 3, {{{372, "bilinear"}, {373, "fsr"}, {374, "cas"}}}},
    {"swap_post_effect", 375, 3, {{{74, "none"}, {376, "fxaa"}, {377, "fxaa_extreme"}}}},
    {"anisotropic_override", 378, 5, {{{379, "-1"}, {369, "2"}, {380, "3"}, {381, "4"}, {382, "5"}}}},
    {"fwk_aspect_ratio", 383, 2, {{{384, "16:9"}, {385, "4:3"}}}},
}};

// A whole base-10 integer: an optional sign, digits, nothing after them.
std::optional<int64_t> WholeInteger(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

OptionsMenuState& OptionsMenu() { return g_optionsMenuState; }

void ResetOptionsMenuForScript(std::string_view scriptName) {
  if (scriptName.starts_with(kPopupScriptPrefix)) return;
  OptionsMenuState& state = g_optionsMenuState;
  state.graphicsPageActive = scriptName == kGraphicsPageScript;
  state.optionsPageActive = state.graphicsPageActive || scriptName == kOptionsPageScript;
  state.labelsSpinner = nullptr;
  state.consoleSpinners.fill(nullptr);
  state.consoleSpinnerCount = 0;
  state.timingSpinner = nullptr;
  state.anchorSpinner = nullptr;
  state.pcRows.fill(nullptr);
  state.focusedRow = -1;
  state.pendingLabelMode.reset();
}

float OptionsItemY(uint32_t i) { return 116.0f + 30.0f * static_cast<float>(std::min(i, 9u)); }

float SetupRowY(float y) { return y > 0.0f && y < 400.0f ? y + 30.0f : 236.0f; }

float UpdatesRowY(float y) { return y > 0.0f && y < 400.0f ? y + 60.0f : 266.0f; }

uint32_t PcOptionRow::FindChoice(std::string_view text) const {
  const uint32_t count = std::min<uint32_t>(choiceCount, choices.size());
  if (const std::optional<int64_t> number = WholeInteger(text)) {
    for (uint32_t i = 0; i < count; ++i) {
      if (WholeInteger(choices[i].value) == number) return i;
    }
    return 0;
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (choices[i].value == text) return i;
  }
  return 0;
}

const std::array<PcOptionRow, kPcOptionRowCount>& PcOptionRows() { return g_pcOptionRows; }

const PcOptionRow* FindPcOptionRow(uint32_t row) {
  if (row < kFirstPcOptionRow || row >= kFirstPcOptionRow + kPcOptionRowCount) return nullptr;
  return &g_pcOptionRows[row - kFirstPcOptionRow];
}

uint32_t PcOptionTextId(uint32_t row) {
  if (const PcOptionRow* option = FindPcOptionRow(row)) return option->titleTextId;
  if (row == kRunSetupRow) return 390;
  if (row == kCheckUpdatesRow) return 391;
  return 1;
}

uint32_t PcOptionChoiceCount(uint32_t row) {
  const PcOptionRow* option = FindPcOptionRow(row);
  return option != nullptr ? option->choiceCount : 0;
}

uint32_t PcOptionChoiceTextId(uint32_t row, uint32_t choice) {
  const PcOptionRow* option = FindPcOptionRow(row);
  if (option == nullptr || choice >= option->choiceCount) return 1;
  return option->choices[choice].textId;
}

uint32_t PcOptionCurrentChoice(uint32_t row) {
  const PcOptionRow* option = FindPcOptionRow(row);
  return option != nullptr ? option->FindChoice(PortFlagText(option->flag)) : 0;
}

}  // namespace game
