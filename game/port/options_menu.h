// game/port/options_menu.h: what the port keeps of the options pages the game's script builds:
// which page is up, the spinners it recognises as they are created, the rows it adds, where the
// focus is, and the edits not yet saved. Also the row layout and the PC option table the rows
// are built from and applied with.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace game {

class SpinnerElement;

constexpr uint32_t kMaxConsoleSpinners = 4;
constexpr uint32_t kPcRowCount = 12;

// Rows of pcRows by index: 0 display mode, 1 resolution, 2 VSync, 3 show FPS, 4..8 the PC option
// table, 9 reset; 10 Run Setup and 11 Check for Updates on the options page.
constexpr int32_t kResetDisplayRow = 9;
constexpr int32_t kRunSetupRow = 10;
constexpr int32_t kCheckUpdatesRow = 11;

// Element references are the elements of the screen that created them. They are compared, never
// followed, until the element has been found again in a live layer: the page can be left or a
// popup closed between two uses.
struct OptionsMenuState {
  bool optionsPageActive = false;
  bool graphicsPageActive = false;
  SpinnerElement* labelsSpinner = nullptr;
  std::array<SpinnerElement*, kMaxConsoleSpinners> consoleSpinners{};
  uint32_t consoleSpinnerCount = 0;
  SpinnerElement* timingSpinner = nullptr;
  SpinnerElement* anchorSpinner = nullptr;
  std::array<SpinnerElement*, kPcRowCount> pcRows{};
  int32_t focusedRow = -1;  // -1: one of the game's own rows has the focus
  int32_t editedTimingOffsetMs = 0;
  int32_t editedPlayer = 0;
  std::optional<uint32_t> pendingLabelMode;  // a label choice shown but not yet saved
  // The page's last confirmed setting could not be written to the configuration file; what the
  // page's script asks before it leaves, so that it can tell the player.
  bool settingNotSaved = false;
};

// g_optionsMenuState.
OptionsMenuState& OptionsMenu();

// The options part of the reset at every script load by name. A popup's script keeps the page it
// opens over; any other sets the page flags from the name and forgets the page's elements.
void ResetOptionsMenuForScript(std::string_view scriptName);

// A timing offset as the port keeps it: clamped to -200..200 ms and rounded half away from zero
// to a multiple of 10.
int32_t NormaliseTimingOffsetMs(int32_t ms);

// Every running frame on the graphics page: the hidden console rows never keep the focus, and
// the first PC row takes it.
void KeepGraphicsPageFocus();
// The options pages' handling of a posted message (labels, timing offset, PC rows' focus and
// actions); true when the message must not be queued.
bool HandleOptionsMessage(std::string_view name);
// After the display defaults were restored: the graphics rows show the defaults.
void ResetPcRowDisplay();

// Vertical position of graphics-page row i (rows past 9 stay on row 9's line).
float OptionsItemY(uint32_t i);
// The two action rows under the options page's anchor at `y`; a home outside the screen's rows
// puts them at fixed lines.
float SetupRowY(float y);
float UpdatesRowY(float y);

struct PcOptionChoice {
  uint32_t textId = 0;
  std::string_view value;
};

struct PcOptionRow {
  std::string_view flag;
  uint32_t titleTextId = 0;
  uint32_t choiceCount = 0;
  std::array<PcOptionChoice, 5> choices{};

  // The choice a flag text stands for: numbers compare as numbers ("04" is "4"), other texts
  // exactly; the first choice when none matches.
  uint32_t FindChoice(std::string_view text) const;
};

constexpr uint32_t kFirstPcOptionRow = 4;
constexpr uint32_t kPcOptionRowCount = 5;

// g_pcOptionRows: rows 4..8.
const std::array<PcOptionRow, kPcOptionRowCount>& PcOptionRows();
// The table's row for pcRows index `row`; null outside 4..8.
const PcOptionRow* FindPcOptionRow(uint32_t row);

uint32_t PcOptionTextId(uint32_t row);
uint32_t PcOptionChoiceCount(uint32_t row);
uint32_t PcOptionChoiceTextId(uint32_t row, uint32_t choice);
// The choice the row's flag holds now.
uint32_t PcOptionCurrentChoice(uint32_t row);

}  // namespace game
