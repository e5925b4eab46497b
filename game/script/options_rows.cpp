// The port's rows on the game's options pages. The game's compiled options script builds its page
// as usual; when it creates the spinner the port recognises as the anchor, the port adds its own
// rows as spinners loaded from the same table, so they look and behave as the game's own. The
// calibration page's spinner shows the saved timing offset and saves it when the page reads it.
#include "game/script/options_rows.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "game/gameplay/timing_offset_hooks.h"
#include "game/module_data.h"
#include "game/port/options_menu.h"
#include "game/port/port_services.h"
#include "game/port/text_ids.h"
#include "game/ui/spinner_element.h"
#include "game/ui/text_renderer.h"
#include "game/ui/ui_element_manager.h"

namespace game {
namespace {

constexpr int32_t kLabelsTitle = text_ids::kButtonLabels;
constexpr int32_t kAnchorTitle = text_ids::kVibration;
constexpr int32_t kTimingTitle = text_ids::kTimingOffset;
constexpr int32_t kTimingStepMs = 10;
constexpr int32_t kTimingLimitMs = 200;  // the spinner's first choice is -200 ms
constexpr float kOffScreenY = -1000.0f;
constexpr int32_t kOneChoiceText = text_ids::kSelect;

// Titles of rows 0 to 3 and 9; rows 4 to 8, 10 and 11 take theirs from the PC option table.
constexpr int32_t kDisplayModeTitle = text_ids::kDisplayMode;
constexpr int32_t kResolutionTitle = text_ids::kResolution;
constexpr int32_t kVsyncTitle = text_ids::kVsync;
constexpr int32_t kFrameLimitTitle = text_ids::kShowFps;
constexpr int32_t kResetDisplayTitle = text_ids::kResetDisplay;
constexpr int32_t kFirstResolutionText = text_ids::kFirstResolution;
constexpr uint32_t kResolutionCount = 4;

struct TwoChoices {
  int32_t title;
  int32_t texts[2];
  int32_t values[2];
};

// Rows 0, 2 and 3: (text: value) pairs as the apply step reads them.
TwoChoices TwoChoiceRow(int32_t row) {
  switch (row) {
    case 0:
      return {kDisplayModeTitle, {text_ids::kFullscreen, text_ids::kWindowed}, {1, 0}};
    case 2:
      return {kVsyncTitle, {text_ids::kOn, text_ids::kOff}, {1, 0}};
    default:
      return {kFrameLimitTitle, {text_ids::kOff, text_ids::kOn}, {0, 1}};
  }
}

int32_t TwoChoiceSelection(int32_t row) {
  switch (row) {
    case 0:
      return GetFullscreen() ? 0 : 1;
    case 2:
      return GetVsync() ? 0 : 1;
    default:
      return GetShowFps() ? 1 : 0;
  }
}

int32_t RowTitle(int32_t row) {
  switch (row) {
    case 0:
    case 2:
    case 3:
      return TwoChoiceRow(row).title;
    case 1:
      return kResolutionTitle;
    case kResetDisplayRow:
      return kResetDisplayTitle;
    default:
      return static_cast<int32_t>(PcOptionTextId(static_cast<uint32_t>(row)));
  }
}

float RowY(int32_t row, float anchorHomeY) {
  if (row == kRunSetupRow) return SetupRowY(anchorHomeY);
  if (row == kCheckUpdatesRow) return UpdatesRowY(anchorHomeY);
  return OptionsItemY(static_cast<uint32_t>(row));
}

// A new array of `count` items, each a copy of the row's first loaded item; the row keeps what it
// loaded when there is no first item to copy.
std::unique_ptr<UIMenuItem[]> CopiesOfFirstItem(const SpinnerElement& row, uint32_t count) {
  if (row.items == nullptr || row.itemCount <= 0) return nullptr;
  auto items = std::make_unique<UIMenuItem[]>(count);
  for (uint32_t j = 0; j < count; ++j) items[j] = row.items[0];
  return items;
}

void SetChoices(SpinnerElement& row, int32_t index) {
  if (row.items == nullptr || row.itemCount <= 0) return;
  if (index == 0 || index == 2 || index == 3) {
    // The two choices are written into the loaded array; an anchor with fewer than two items
    // gets an array of its own rather than a write past its end.
    if (row.itemCount < 2) {
      row.items = CopiesOfFirstItem(row, 2);
    }
    const TwoChoices choices = TwoChoiceRow(index);
    for (size_t j = 0; j < 2; ++j) {
      row.items[j].textRef = choices.texts[j];
      row.items[j].value = choices.values[j];
    }
    row.itemCount = 2;
    row.selection = TwoChoiceSelection(index);
  } else if (index == 1) {
    auto items = CopiesOfFirstItem(row, kResolutionCount);
    for (uint32_t j = 0; j < kResolutionCount; ++j) {
      items[j].textRef = kFirstResolutionText + static_cast<int32_t>(j);
      items[j].value = static_cast<int32_t>(j);
    }
    row.items = std::move(items);
    row.itemCount = static_cast<int32_t>(kResolutionCount);
    row.selection = static_cast<int32_t>(std::min(GetResolutionIndex(), kResolutionCount - 1));
  } else if (index >= static_cast<int32_t>(kFirstPcOptionRow) &&
             index < static_cast<int32_t>(kFirstPcOptionRow + kPcOptionRowCount)) {
    const auto pcRow = static_cast<uint32_t>(index);
    const uint32_t count = PcOptionChoiceCount(pcRow);
    if (count == 0) return;
    auto items = CopiesOfFirstItem(row, count);
    for (uint32_t j = 0; j < count; ++j) {
      items[j].textRef = static_cast<int32_t>(PcOptionChoiceTextId(pcRow, j));
      items[j].value = static_cast<int32_t>(j);
    }
    row.items = std::move(items);
    row.itemCount = static_cast<int32_t>(count);
    row.selection = static_cast<int32_t>(std::min(PcOptionCurrentChoice(pcRow), count - 1));
  } else {
    // Action rows: one choice the player confirms.
    row.itemCount = 1;
    row.selection = 0;
    row.items[0].textRef = kOneChoiceText;
    row.items[0].value = 0;
  }
  row.valueWidth = row.MeasureSelectedText();
}

void AddPcRows(OptionsMenuState& menu, SpinnerElement& anchor, lua_State* state) {
  const md::ModuleData& data = md::Data();
  menu.anchorSpinner = &anchor;
  menu.pcRows.fill(nullptr);
  menu.focusedRow = -1;
  const bool graphics = menu.graphicsPageActive;
  const int32_t first = graphics ? 0 : kRunSetupRow;
  const int32_t last = graphics ? kResetDisplayRow : kCheckUpdatesRow;
  for (int32_t index = first; index <= last; ++index) {
    auto* row = static_cast<SpinnerElement*>(ElementManager().CreateElement(kSpinnerElementType));
    if (row == nullptr) continue;
    row->LoadCommonProperties(state, kSpinnerElementType);
    row->LoadFromTable(state);
    const float y = RowY(index, anchor.homePosition.y);
    row->position.y = y;
    row->homePosition.y = y;
    row->titleRef = RowTitle(index);
    row->titleWidth =
        Text().MeasureTextById(row->titleRef, 0, row->textHeight, data.kUseDefaultLineSpacing);
    SetChoices(*row, index);
    menu.pcRows[static_cast<size_t>(index)] = row;
    row->SetSelected(false);
  }
}

}  // namespace

void OnElementCreated(UIElement& element, uint32_t type, lua_State* state) {
  if (type != kSpinnerElementType) return;
  auto& spinner = static_cast<SpinnerElement&>(element);
  OptionsMenuState& menu = OptionsMenu();
  if (menu.optionsPageActive && spinner.titleRef == kLabelsTitle) menu.labelsSpinner = &spinner;
  if (menu.optionsPageActive && menu.consoleSpinnerCount < kMaxConsoleSpinners) {
    menu.consoleSpinners[menu.consoleSpinnerCount++] = &spinner;
    if (menu.graphicsPageActive) {
      spinner.position.y = kOffScreenY;
      spinner.homePosition.y = kOffScreenY;
    }
  }
  if (spinner.titleRef == kTimingTitle) {
    menu.timingSpinner = &spinner;
    menu.editedTimingOffsetMs = NormaliseTimingOffsetMs(GetTimingOffsetMs());
    spinner.selection = menu.editedTimingOffsetMs / kTimingStepMs + kTimingLimitMs / kTimingStepMs;
    spinner.valueWidth = spinner.MeasureSelectedText();
  }
  if (menu.optionsPageActive && spinner.titleRef == kAnchorTitle) AddPcRows(menu, spinner, state);
}

void OnSelectionRead(const UIElement& element) {
  OptionsMenuState& menu = OptionsMenu();
  if (menu.timingSpinner == nullptr || &element != menu.timingSpinner) return;
  // The offset saved is the one the spinner shows, as the page's apply step keeps it.
  if (const UIMenuItem* shown = menu.timingSpinner->SelectedItem()) {
    menu.editedTimingOffsetMs = NormaliseTimingOffsetMs(shown->value);
  }
  menu.settingNotSaved = !SetTimingOffsetMs(menu.editedTimingOffsetMs);
}

}  // namespace game
