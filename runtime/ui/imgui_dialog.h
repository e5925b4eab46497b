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

  // Begins a small window that shows something and takes no input (the frame counter, the
  // achievement note), placed with its pivot (0 to 1 across each side) at (x, y). End it with
  // ImGui::End() whatever this returns.
  static bool BeginNoticeWindow(const char* id, float x, float y, float pivot_x, float pivot_y,
                                float background_alpha);

 private:
  ImGuiDrawer* imgui_drawer_;
};

}  // namespace loom::ui
