/*
 * Keeps one shared state for the options pages and turns posted messages and item changes into
 * port settings. A script load that is not a popup's clears the recorded spinners, and later calls
 * work on those recorded since. HandleOptionsMessage moves the focus over the added rows and runs
 * their actions; ApplyOptionsItem matches a changed menu by address and either holds its value as
 * an edit or passes it to the port services. A recorded spinner is followed only through Live,
 * which gives null once it has left both layers.
 */
#include "game/port/options_menu.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <utility>

#include "game/module_data.h"
#include "game/port/element_refs.h"
#include "game/port/port_services.h"
#include "game/port/text_ids.h"
#include "game/port/ui_hooks.h"
#include "game/ui/spinner_element.h"

namespace game {
namespace {

OptionsMenuState g_optionsMenuState;

constexpr std::string_view kOptionsPageScript = "Options\\Options.lua";
constexpr std::string_view kGraphicsPageScript = "Options\\Graphics.lua";
constexpr std::string_view kPopupScriptPrefix = "Popups\\";

// Text ids are the port's lines of the language files and the game's own "off", which the
// anti-aliasing row shares with the console rows; "2x" serves two rows.
namespace ids = text_ids;
// The order is fixed by its users: entry 0 is row 4 and entry 4 is row 8, and a choice's position
// is the item its spinner shows. With anisotropic_override at "3", FindChoice gives 2, the 8x...
// item's neighbour 4x being index 2. The count must equal the choices filled in, as the rest of
// the five are empty.
constexpr std::array<PcOptionRow, kPcOptionRowCount> g_pcOptionRows{{
    {"fwk_render_scale",
     ids::kRenderScale,
     3,
     {{{ids::kScale1x, "1"}, {ids::kScale2x, "2"}, {ids::kScale3x, "3"}}}},
    {"present_effect",
     ids::kUpscaling,
     3,
     {{{ids::kBilinear, "bilinear"}, {ids::kFsr, "fsr"}, {ids::kCas, "cas"}}}},
    {"swap_post_effect",
     ids::kAntiAliasing,
     3,
     {{{ids::kOff, "none"}, {ids::kFxaa, "fxaa"}, {ids::kFxaaHigh, "fxaa_extreme"}}}},
    {"anisotropic_override",
     ids::kTextureFilter,
     5,
     {{{ids::kFilterDefault, "-1"},
       {ids::kScale2x, "2"},
       {ids::kScale4x, "3"},
       {ids::kScale8x, "4"},
       {ids::kScale16x, "5"}}}},
    {"fwk_aspect_ratio",
     ids::kAspectRatio,
     2,
     {{{ids::kAspect16x9, "16:9"}, {ids::kAspect4x3, "4:3"}}}},
}};

// A whole base-10 integer: an optional sign, digits, nothing after them.
std::optional<int64_t> WholeInteger(std::string_view text) {
  // from_chars accepts a minus sign but no plus, so a leading plus is removed first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Parsing stops at the first character that is not a digit, so "16:9" ends early and is refused
  // here, which leaves it to be compared as text. A number too large for int64_t is refused as
  // well.
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

OptionsMenuState& OptionsMenu() { return g_optionsMenuState; }

void ResetOptionsMenuForScript(std::string_view scriptName) {
  if (scriptName.starts_with(kPopupScriptPrefix)) return;
  OptionsMenuState& state = g_optionsMenuState;
  state.graphicsPageActive = scriptName == kGraphicsPageScript;
  // The graphics page sets both flags, so optionsPageActive alone does not tell the two pages
  // apart.
  state.optionsPageActive = state.graphicsPageActive || scriptName == kOptionsPageScript;
  state.labelsSpinner = nullptr;
  state.consoleSpinners.fill(nullptr);
  state.consoleSpinnerCount = 0;
  state.timingSpinner = nullptr;
  state.anchorSpinner = nullptr;
  state.pcRows.fill(nullptr);
  state.focusedRow = -1;
  state.pendingLabelMode.reset();
  state.settingNotSaved = false;
}

// Rows are 30 apart from 116: row 3 is at 206, row 9 at 386, and row 12 also at 386.
float OptionsItemY(uint32_t i) { return 116.0f + 30.0f * static_cast<float>(std::min(i, 9u)); }

float SetupRowY(float y) { return y > 0.0f && y < 400.0f ? y + 30.0f : 236.0f; }

// Tests the same range as SetupRowY, so the two rows stay 30 apart: a y of 300 gives 330 and 360,
// a y of 0 gives 236 and 266.
float UpdatesRowY(float y) { return y > 0.0f && y < 400.0f ? y + 60.0f : 266.0f; }

uint32_t PcOptionRow::FindChoice(std::string_view text) const {
  const uint32_t count = std::min<uint32_t>(choiceCount, choices.size());
  if (const std::optional<int64_t> number = WholeInteger(text)) {
    for (uint32_t i = 0; i < count; ++i) {
      // A choice that is not a number gives an empty optional here, which never equals the parsed
      // number. A numeric text without a match ends at 0 and is not tried again as text.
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
  // The range test has to come before the subtraction below: the row is unsigned, and 0 - 4 would
  // wrap to a huge index.
  if (row < kFirstPcOptionRow || row >= kFirstPcOptionRow + kPcOptionRowCount) return nullptr;
  return &g_pcOptionRows[row - kFirstPcOptionRow];
}

uint32_t PcOptionTextId(uint32_t row) {
  if (const PcOptionRow* option = FindPcOptionRow(row)) return option->titleTextId;
  if (row == kRunSetupRow) return text_ids::kRunSetup;
  if (row == kCheckUpdatesRow) return text_ids::kCheckUpdates;
  return text_ids::kSelect;
}

uint32_t PcOptionChoiceCount(uint32_t row) {
  const PcOptionRow* option = FindPcOptionRow(row);
  return option != nullptr ? option->choiceCount : 0;
}

uint32_t PcOptionChoiceTextId(uint32_t row, uint32_t choice) {
  const PcOptionRow* option = FindPcOptionRow(row);
  // Checked against the row's own count, not the array's five places, because a row with two
  // choices has three empty ones after them.
  if (option == nullptr || choice >= option->choiceCount) return text_ids::kSelect;
  return option->choices[choice].textId;
}

uint32_t PcOptionCurrentChoice(uint32_t row) {
  const PcOptionRow* option = FindPcOptionRow(row);
  return option != nullptr ? option->FindChoice(PortFlagText(option->flag)) : 0;
}

}  // namespace game

namespace game {
namespace {

constexpr int32_t kMaxTimingOffsetMs = 200;
// Items 0..40 of the calibration spinner stand for -200..200 ms.
constexpr int32_t kTimingZeroItem = 20;

// Address and length are compared, not characters, so the view must have been made from the
// constant's own buffer.
bool IsGameMessage(std::string_view name, const std::string& constant) {
  // The port answers the game's own message constants, not a script's message of the same text.
  return name.data() == constant.data() && name.size() == constant.size();
}

// The reference when its element is still in a live layer, else null.
SpinnerElement* Live(SpinnerElement* ref) {
  return ref != nullptr && ElementInLiveLayers(ref) ? ref : nullptr;
}

void SetSelected(SpinnerElement* spinner, bool selected) {
  if (SpinnerElement* live = Live(spinner)) live->SetSelected(selected);
}

// Changes only what the spinner shows and applies no setting. The width is measured after the
// selection is written, so that it belongs to the new choice.
void ShowChoice(SpinnerElement* spinner, int32_t selection) {
  SpinnerElement* live = Live(spinner);
  if (live == nullptr) return;
  live->selection = selection;
  live->valueWidth = live->MeasureSelectedText();
}

bool IsPcActionRow(int32_t row) {
  return row == kResetDisplayRow || row == kRunSetupRow || row == kCheckUpdatesRow;
}

void ResetTimingEdit(OptionsMenuState& state) {
  state.editedTimingOffsetMs = 0;
  ShowChoice(state.timingSpinner, kTimingZeroItem);
}

// Back drops the pending label choice and Next saves it for the edited player. Next on an action
// row does neither, since that press runs the row's action and the choice stays pending.
void HandlePromptLabelMessage(OptionsMenuState& state, std::string_view name) {
  const md::ModuleData& data = md::Data();
  if (IsGameMessage(name, data.kMessageBack)) {
    state.pendingLabelMode.reset();
  } else if (IsGameMessage(name, data.kMessageNext) && !IsPcActionRow(state.focusedRow)) {
    if (state.pendingLabelMode) SetPromptLabelMode(state.editedPlayer, *state.pendingLabelMode);
    state.pendingLabelMode.reset();
  }
}

// Focus and actions of the PC rows; true when the message is the port's.
bool HandlePcRowMessage(OptionsMenuState& state, std::string_view name) {
  // The graphics page moves over rows 0 to 9, the options page over rows 10 and 11.
  const int32_t first = state.graphicsPageActive ? 0 : kRunSetupRow;
  const int32_t last = state.graphicsPageActive ? kResetDisplayRow : kCheckUpdatesRow;
  SpinnerElement* anchor = Live(state.anchorSpinner);
  if (anchor == nullptr || Live(state.pcRows[first]) == nullptr) return false;
  const md::ModuleData& data = md::Data();
  const auto row = [&state](int32_t index) { return state.pcRows[static_cast<size_t>(index)]; };
  if (IsGameMessage(name, data.kMessageBack)) {
    state.anchorSpinner = nullptr;
    state.pcRows.fill(nullptr);
    state.focusedRow = -1;
    // The references are dropped, but the message is left to the game, which still has to act on
    // Back.
    return false;
  }
  if (name == "BUTTON_NEXT") {
    switch (state.focusedRow) {
      case kRunSetupRow:
        RunSetupAction();
        return true;
      case kCheckUpdatesRow:
        CheckForUpdatesAction();
        return true;
      case kResetDisplayRow:
        RestoreDisplayDefaults();
        // Runs after the restore because rows 4 to 8 are read back from their flags; the other
        // order would show the old choices.
        ResetPcRowDisplay();
        return true;
      default:
        return false;
    }
  }
  const bool down = IsGameMessage(name, data.kMessageDown);
  const bool up = IsGameMessage(name, data.kMessageUp);
  if (state.focusedRow < 0) {
    // The focus enters the port's rows only by Down from the selected anchor; other moves stay
    // with the game.
    if (!down || anchor->selected == 0) return false;
    anchor->SetSelected(false);
    SetSelected(row(first), true);
    state.focusedRow = first;
    return true;
  }
  if (up) {
    // Nothing lies above the first graphics row, so Up is swallowed there and cannot give the
    // focus to the hidden console rows.
    if (state.graphicsPageActive && state.focusedRow == 0) return true;
    SetSelected(row(state.focusedRow), false);
    if (state.focusedRow == first) {
      anchor->SetSelected(true);
      state.focusedRow = -1;
    } else {
      --state.focusedRow;
      SetSelected(row(state.focusedRow), true);
    }
    return true;
  }
  if (down) {
    // On the last row the index stays, so the same row is deselected and selected again, and the
    // message is still consumed.
    SetSelected(row(state.focusedRow), false);
    if (state.focusedRow < last) ++state.focusedRow;
    SetSelected(row(state.focusedRow), true);
    return true;
  }
  return false;
}

}  // namespace

int32_t NormaliseTimingOffsetMs(int32_t ms) {
  const double tens = std::clamp(ms, -kMaxTimingOffsetMs, kMaxTimingOffsetMs) / 10.0;
  // The added number is the largest double below 0.5. For 14 ms, 1.4 becomes about 1.9 and is cut
  // to 1, giving 10; for 15 ms, the sum rounds to 2.0, giving 20; -15 gives -20. A value of 250
  // has already been clamped to 200.
  const double rounded = tens < 0 ? tens - 0.49999999999999994 : tens + 0.49999999999999994;
  return static_cast<int32_t>(std::trunc(rounded)) * 10;
}

// The label row keeps its choice pending until NEXT, the timing row the edited offset; the
// graphics rows apply theirs at once.
void ApplyOptionsItem(UIMenu& menu) {
  // Ensures that the selection names an existing item before it is used as an index; an empty menu
  // changes nothing.
  if (menu.items == nullptr || menu.selection < 0 || menu.selection >= menu.itemCount) return;
  const int32_t value = menu.items[static_cast<size_t>(menu.selection)].value;
  OptionsMenuState& state = g_optionsMenuState;
  const UIElement* element = &menu;
  const auto is = [element](const SpinnerElement* ref) {
    return ref != nullptr && static_cast<const UIElement*>(ref) == element;
  };
  if (state.optionsPageActive && is(state.labelsSpinner)) {
    // A value outside 0 to 2 leaves an earlier pending choice as it was.
    if (value >= 0 && value <= 2) state.pendingLabelMode = static_cast<uint32_t>(value);
    return;
  }
  if (is(state.timingSpinner)) {
    state.editedTimingOffsetMs = NormaliseTimingOffsetMs(value);
    return;
  }
  static constexpr std::array<std::pair<uint32_t, uint32_t>, 4> kResolutions = {
      {{1280, 720}, {1920, 1080}, {2560, 1440}, {3840, 2160}}};
  if (is(state.pcRows[0])) {
    SetPcFullscreen(value != 0);
  } else if (is(state.pcRows[1])) {
    if (value >= 0 && value < static_cast<int32_t>(kResolutions.size())) {
      const auto [width, height] = kResolutions[static_cast<size_t>(value)];
      SetResolutionOption(width, height);
    }
  } else if (is(state.pcRows[2])) {
    SetVsync(value != 0);
  } else if (is(state.pcRows[3])) {
    SetShowFps(value != 0);
  } else {
    // Rows 9 to 11 are not looked for: they hold no setting and act on BUTTON_NEXT instead.
    for (uint32_t row = kFirstPcOptionRow; row < kFirstPcOptionRow + kPcOptionRowCount; ++row) {
      if (is(state.pcRows[row])) {
        SetPcGraphicsOption(row, static_cast<uint32_t>(value));
        return;
      }
    }
  }
}

void KeepGraphicsPageFocus() {
  OptionsMenuState& state = g_optionsMenuState;
  if (!state.graphicsPageActive || PopupOpen()) return;
  SpinnerElement* first = Live(state.pcRows[0]);
  if (first == nullptr) return;
  // The count may include slots emptied since they were recorded; Live returns null for those.
  for (uint32_t i = 0; i < state.consoleSpinnerCount && i < kMaxConsoleSpinners; ++i) {
    SpinnerElement* spinner = Live(state.consoleSpinners[i]);
    if (spinner != nullptr && spinner->selected != 0) spinner->SetSelected(false);
  }
  // Taken only while no port row has the focus, so the player's place is kept from frame to frame.
  if (state.focusedRow < 0) {
    first->SetSelected(true);
    state.focusedRow = 0;
  }
}

bool HandleOptionsMessage(std::string_view name) {
  if (PopupOpen()) return false;
  OptionsMenuState& state = g_optionsMenuState;
  if (state.timingSpinner != nullptr && name == "BUTTON_X") {
    ResetTimingEdit(state);
    return true;
  }
  // This call returns nothing, so the rows see the same message. Next on one of the game's own
  // rows therefore saves the label and is still queued for the game.
  if (state.optionsPageActive) HandlePromptLabelMessage(state, name);
  return HandlePcRowMessage(state, name);
}

// The numbers are item positions, not the item values that ApplyOptionsItem passes on.
void ResetPcRowDisplay() {
  OptionsMenuState& state = g_optionsMenuState;
  // Windowed, 1280x720, VSync on, no frame rate: the rows' items for the defaults.
  ShowChoice(state.pcRows[0], 1);
  ShowChoice(state.pcRows[1], 0);
  ShowChoice(state.pcRows[2], 0);
  ShowChoice(state.pcRows[3], 0);
  for (uint32_t row = kFirstPcOptionRow; row < kFirstPcOptionRow + kPcOptionRowCount; ++row) {
    ShowChoice(state.pcRows[row], static_cast<int32_t>(PcOptionCurrentChoice(row)));
  }
}

}  // namespace game
