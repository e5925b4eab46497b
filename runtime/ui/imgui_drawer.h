// runtime/ui: Dear ImGui over the game. One ImGui context per drawer, fed by its window's SDL
// events, drawn by the presenter above the guest output; the overlays are ImGuiDialogs
// registered with it and drawn every frame in the order they were made.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <vector>

#include "runtime/ui/presenter.h"
#include "runtime/ui/window_listener.h"
#include "runtime/ui/window_sdl.h"

struct ImFontAtlas;
struct ImGuiContext;
struct ImGuiIO;

namespace loom::ui {

class ImGuiDialog;
class ImmediateDrawer;
class Window;

class ImGuiDrawer final : public UIDrawer,
                          public WindowListener,
                          public WindowInputListener,
                          public SDLEventObserver {
 public:
  // Receives the font atlas once, after the default font is in it and before it is built; the
  // place to add TrueType fonts.
  using FontAtlasCallback = std::function<void(ImFontAtlas& atlas)>;

  // UI thread. `z_order` places the drawer among the window's input listeners and among the
  // presenter's drawers.
  ImGuiDrawer(Window* window, size_t z_order, FontAtlasCallback font_atlas_callback = {});
  ImGuiDrawer(const ImGuiDrawer&) = delete;
  ImGuiDrawer& operator=(const ImGuiDrawer&) = delete;
  ~ImGuiDrawer() override;

  Window* window() const { return window_; }
  void SetPresenter(Presenter* presenter) { AttachToPresenter(presenter, z_order_); }
  void SetImmediateDrawer(ImmediateDrawer* immediate_drawer) {
    immediate_drawer_ = immediate_drawer;
  }
  ImmediateDrawer* immediate_drawer() const { return immediate_drawer_; }

  // UI thread. The drawer's ImGui state.
  ImGuiIO& GetIO();
  ImGuiContext* imgui_context() const { return context_; }

  // Any thread: what ImGui asked for in the last frame drawn.
  bool WantCaptureKeyboard() const { return want_capture_keyboard_.load(); }
  bool WantCaptureMouse() const { return want_capture_mouse_.load(); }
  // The drawer's input-capture state: an overlay field is taking typed text, so no key belongs
  // to the game.
  bool IsCapturingInput() const { return want_text_input_.load(); }

  // For ImGuiDialog.
  void AddDialog(ImGuiDialog* dialog);
  void RemoveDialog(ImGuiDialog* dialog);
  size_t dialog_count() const { return dialogs_.size(); }
  // UI thread, while drawing: the drawing changes with time, so another frame is wanted soon
  // even if nothing else asks for one.
  void RequestAnimationFrame() { animation_frame_requested_ = true; }

  void Draw(const UIDrawContext& context) override;
  void ReleaseGraphicsResources() override;

  void OnClosing(Window& window) override;

  void OnKeyDown(KeyEvent& e) override;
  void OnKeyUp(KeyEvent& e) override;
  void OnKeyChar(KeyEvent& e) override;
  void OnMouseDown(MouseEvent& e) override;
  void OnMouseMove(MouseEvent& e) override;
  void OnMouseUp(MouseEvent& e) override;
  void OnMouseWheel(MouseEvent& e) override;

  void OnSDLEvent(const SDL_Event& event) override;

 private:
  class ScopedContext;

  void DetachFromWindow();
  void RequestFrames(int count);

  Window* window_;
  WindowSDL* window_sdl_;
  size_t z_order_;
  ImmediateDrawer* immediate_drawer_ = nullptr;
  ImGuiContext* context_ = nullptr;
  bool platform_initialised_ = false;
  bool renderer_initialised_ = false;
  bool renderer_failed_ = false;
  std::vector<ImGuiDialog*> dialogs_;
  // ImGui settles a change of input over a frame or two after the event.
  int frames_requested_ = 0;
  bool animation_frame_requested_ = false;

  std::atomic<bool> want_capture_keyboard_{false};
  std::atomic<bool> want_capture_mouse_{false};
  std::atomic<bool> want_text_input_{false};
};

}  // namespace loom::ui
