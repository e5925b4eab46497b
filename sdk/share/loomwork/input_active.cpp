/*
 * Decides who has the input: a capturing drawer comes first, ImGui's wishes count only with a
 * toggled overlay open, and without a drawer the game has it.
 */
#include "sdk/share/loomwork/input_active.h"

#include "runtime/ui/imgui_drawer.h"

namespace loom {

bool IsGameInputActive(const ui::ImGuiDrawer* imgui_drawer, bool toggled_overlay_open) {
  if (imgui_drawer && imgui_drawer->IsCapturingInput()) {
    return false;
  }
  if (toggled_overlay_open && imgui_drawer) {
    return !(imgui_drawer->WantCaptureKeyboard() || imgui_drawer->WantCaptureMouse());
  }
  return true;
}

}  // namespace loom
