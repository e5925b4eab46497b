// runtime/ui: the base of every overlay: registered with an ImGui drawer while it lives and
// asked to draw itself in each of its frames.
#pragma once

struct ImGuiIO;

namespace loom::ui {

class ImGuiDrawer;

class ImGuiDialog {
 public:
  ImGuiDialog(const ImGuiDialog&) = delete;
  ImGuiDialog& operator=(const ImGuiDialog&) = delete;
  virtual ~ImGuiDialog();

  ImGuiDrawer* imgui_drawer() const { return imgui_drawer_; }

  // For the drawer: one frame, with the drawer's ImGui context current and a frame begun.
  void Draw(ImGuiIO& io) { OnDraw(io); }
  // For the drawer: it is going away before the dialog.
  void DetachFromDrawer() { imgui_drawer_ = nullptr; }

 protected:
  explicit ImGuiDialog(ImGuiDrawer* imgui_drawer);

  virtual void OnDraw(ImGuiIO& io) = 0;

 private:
  ImGuiDrawer* imgui_drawer_;
};

}  // namespace loom::ui
