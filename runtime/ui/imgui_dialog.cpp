/*
 * Ties a dialog's lifetime to its drawer's list: construction registers it and destruction removes
 * it, unless the drawer went first and cleared the pointer. A dialog made with a null drawer is
 * never registered.
 */
#include "runtime/ui/imgui_dialog.h"

#include <imgui.h>

#include "runtime/ui/imgui_drawer.h"

namespace loom::ui {

ImGuiDialog::ImGuiDialog(ImGuiDrawer* imgui_drawer) : imgui_drawer_(imgui_drawer) {
  if (imgui_drawer_) {
    imgui_drawer_->AddDialog(this);
  }
}

bool ImGuiDialog::BeginNoticeWindow(const char* id, float x, float y, float pivot_x, float pivot_y,
                                    float background_alpha) {
  // Placed anew every frame, so the notice follows a resized window.
  ImGui::SetNextWindowPos(ImVec2(x, y), ImGuiCond_Always, ImVec2(pivot_x, pivot_y));
  ImGui::SetNextWindowBgAlpha(background_alpha);
  constexpr ImGuiWindowFlags kFlags =
      ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs |
      ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
      ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoMove;
  return ImGui::Begin(id, nullptr, kFlags);
}

ImGuiDialog::~ImGuiDialog() {
  if (imgui_drawer_) {
    imgui_drawer_->RemoveDialog(this);
  }
}

}  // namespace loom::ui
