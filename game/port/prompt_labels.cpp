/*
 * Copies each player's label mode from the port's setting into that player's record, then moves
 * the options page's label spinner to match. The copy waits while the start-up job runs, and skips
 * the edited player while a choice is pending. Without the port the mode falls back to the
 * record's own field, so nothing changes.
 */
#include "game/port/prompt_labels.h"

#include "game/flow/game_main.h"
#include "game/online/player_record.h"
#include "game/port/element_refs.h"
#include "game/port/options_menu.h"
#include "game/port/port_services.h"
#include "game/ui/spinner_element.h"

namespace game {
namespace {

constexpr int32_t kMaxLabelItems = 3;

void FollowLabelRow(const OptionsMenuState& state, uint32_t mode) {
  SpinnerElement* row = state.labelsSpinner;
  if (row == nullptr || !ElementInLiveLayers(row) || row->items == nullptr) return;
  if (row->itemCount < 1 || row->itemCount > kMaxLabelItems) return;
  for (int32_t i = 0; i < row->itemCount; ++i) {
    // Items are matched by value, not position: with values 2, 0, 1, mode 1 selects index 2. A
    // mode no item holds leaves the selection alone.
    if (static_cast<uint32_t>(row->items[static_cast<size_t>(i)].value) == mode &&
        row->selection != i) {
      row->selection = i;
      row->valueWidth = row->MeasureSelectedText();
    }
  }
}

}  // namespace

void StepPromptLabels() {
  // The start-up job resets the records on its own thread while the loading frames run.
  if (StartupJobRunning()) return;
  const OptionsMenuState& state = OptionsMenu();
  auto& records = PlayerRecords();
  for (int32_t player = 0; player < 2; ++player) {
    const bool editing = state.optionsPageActive && state.editedPlayer == player;
    if (editing && state.pendingLabelMode) continue;
    ProfileSave& save = records[static_cast<size_t>(player)].save;
    const uint32_t mode = GetPromptLabelMode(player, save.promptLabelMode);
    save.promptLabelMode = mode;
    if (editing) FollowLabelRow(state, mode);
  }
}

void NoteOptionsBindingPlayer(int32_t player) {
  OptionsMenuState& state = OptionsMenu();
  // Keeps the index as given, so one other than 0 or 1 makes StepPromptLabels treat neither player
  // as edited.
  if (state.optionsPageActive) state.editedPlayer = player;
  ProfileSave& save = PlayerRecords()[player == 1 ? 1 : 0].save;
  save.promptLabelMode = GetPromptLabelMode(player, save.promptLabelMode);
}

}  // namespace game
