#include "runtime/ui/imgui_dialog.h"

#include "runtime/ui/imgui_drawer.h"

namespace loom::ui {

ImGuiDialog::ImGuiDialog(ImGuiDrawer* imgui_drawer) : imgui_drawer_(imgui_drawer) {
  if (imgui_drawer_) {
    imgui_drawer_->AddDialog(this);
  }
}

ImGuiDialog::~ImGuiDialog() {
  if (imgui_drawer_) {
    imgui_drawer_->RemoveDialog(this);
  }
}

}  // namespace loom::ui
