/*
 * Runs one ImGui context over a window: SDL events feed it, and Draw builds a frame from the
 * registered dialogs and renders it through OpenGL. The SDL back end starts in the constructor,
 * the OpenGL one at the first Draw, and each is shut down separately. After each frame ImGui's
 * wish for keyboard and mouse is stored, and the input handlers use it to mark events handled
 * before the next frame. Painting happens on request, so input, dialog changes and animation each
 * ask for further paints.
 */
#include "runtime/ui/imgui_drawer.h"

#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include <algorithm>

#include "runtime/ui/imgui_dialog.h"
#include "runtime/ui/ui_log.h"

namespace loom::ui {

namespace {

// About one display refresh: how soon an animating overlay is drawn again when no guest frame
// comes to draw it.
constexpr uint32_t kAnimationFrameDelayMs = 16;

void ApplyOverlayStyle(ImGuiStyle& style) {
  ImGui::StyleColorsDark(&style);
  style.WindowRounding = 4.0f;
  style.FrameRounding = 2.0f;
  style.WindowBorderSize = 1.0f;
  style.Colors[ImGuiCol_WindowBg].w = 0.92f;
}

}  // namespace

// ImGui keeps one current context per process; every entry into the drawer's context saves
// and restores the caller's.
class ImGuiDrawer::ScopedContext {
 public:
  // The previous context is read in the initialiser, before the switch; nested scopes therefore
  // unwind correctly.
  explicit ScopedContext(ImGuiContext* context) : previous_(ImGui::GetCurrentContext()) {
    ImGui::SetCurrentContext(context);
  }
  ~ScopedContext() { ImGui::SetCurrentContext(previous_); }
  ScopedContext(const ScopedContext&) = delete;
  ScopedContext& operator=(const ScopedContext&) = delete;

 private:
  ImGuiContext* previous_;
};

// A window that is not a WindowSDL leaves window_sdl_ null; the platform back end then never
// starts and Draw returns at once.
ImGuiDrawer::ImGuiDrawer(Window* window, size_t z_order, FontAtlasCallback font_atlas_callback)
    : window_(window), window_sdl_(dynamic_cast<WindowSDL*>(window)), z_order_(z_order) {
  IMGUI_CHECKVERSION();
  // Taken before CreateContext, which makes the new context current when there was none. Saving it
  // later would leave the drawer's context current after construction.
  ImGuiContext* previous = ImGui::GetCurrentContext();
  context_ = ImGui::CreateContext();
  {
    ScopedContext scoped(context_);
    ImGuiIO& io = ImGui::GetIO();
    // Nothing of the overlays' layout is written to the working folder.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    ApplyOverlayStyle(ImGui::GetStyle());
    // Added first because ImGui uses the atlas's first font as its default.
    io.Fonts->AddFontDefault();
    if (font_atlas_callback) {
      font_atlas_callback(*io.Fonts);
    }
    if (!io.Fonts->Build()) {
      UiLogger().error("The overlay font atlas could not be built");
    }
    if (window_sdl_ && window_sdl_->sdl_window()) {
      platform_initialised_ = ImGui_ImplSDL2_InitForOpenGL(window_sdl_->sdl_window(), nullptr);
    }
  }
  ImGui::SetCurrentContext(previous);
  if (!platform_initialised_) {
    UiLogger().error("The overlays have no window to take input from");
  }
  if (window_) {
    window_->AddListener(this);
    window_->AddInputListener(this, z_order_);
  }
  if (window_sdl_) {
    window_sdl_->AddSDLEventObserver(this);
  }
}

ImGuiDrawer::~ImGuiDrawer() {
  // Dialogs that outlive the drawer lose their pointer here, so their destructors do not call back
  // into it.
  for (ImGuiDialog* dialog : dialogs_) {
    dialog->DetachFromDrawer();
  }
  dialogs_.clear();
  SetPresenter(nullptr);
  DetachFromWindow();
  // Comes last, since the back-end shutdowns need the context alive.
  ImGui::DestroyContext(context_);
}

// Runs on window closing and again from the destructor; the cleared flag and pointers make the
// second run do nothing.
void ImGuiDrawer::DetachFromWindow() {
  if (platform_initialised_) {
    ScopedContext scoped(context_);
    ImGui_ImplSDL2_Shutdown();
    platform_initialised_ = false;
  }
  if (window_sdl_) {
    window_sdl_->RemoveSDLEventObserver(this);
  }
  if (window_) {
    window_->RemoveInputListener(this);
    window_->RemoveListener(this);
  }
  window_ = nullptr;
  window_sdl_ = nullptr;
}

void ImGuiDrawer::OnClosing(Window& window) {
  (void)window;
  DetachFromWindow();
}

ImGuiIO& ImGuiDrawer::GetIO() {
  ScopedContext scoped(context_);
  // The reference outlives the scope because the state belongs to context_, not to whichever
  // context is current.
  return ImGui::GetIO();
}

void ImGuiDrawer::AddDialog(ImGuiDialog* dialog) {
  if (dialog && std::find(dialogs_.begin(), dialogs_.end(), dialog) == dialogs_.end()) {
    dialogs_.push_back(dialog);
    RequestFrames(1);
  }
}

void ImGuiDrawer::RemoveDialog(ImGuiDialog* dialog) {
  auto it = std::find(dialogs_.begin(), dialogs_.end(), dialog);
  if (it != dialogs_.end()) {
    dialogs_.erase(it);
    RequestFrames(1);
  }
}

void ImGuiDrawer::RequestFrames(int count) {
  // Takes the larger count rather than the sum, so a burst of events does not queue up a long run
  // of paints.
  frames_requested_ = std::max(frames_requested_, count);
  if (presenter()) {
    presenter()->RequestPaint();
  }
}

void ImGuiDrawer::Draw(const UIDrawContext& context) {
  (void)context;
  if (renderer_failed_ || !platform_initialised_) {
    return;
  }
  ScopedContext scoped(context_);
  if (!renderer_initialised_) {
    if (!ImGui_ImplOpenGL3_Init("#version 450 core")) {
      UiLogger().error("The overlays cannot draw: ImGui's OpenGL back end did not start");
      // Remembered so that later draws neither retry nor log again.
      renderer_failed_ = true;
      return;
    }
    renderer_initialised_ = true;
  }
  // Both back ends must start their frame before ImGui::NewFrame, which uses the display size and
  // input they supply.
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGui::NewFrame();
  // Cleared before the dialogs draw, so a dialog that wants to keep animating has to ask in every
  // frame.
  animation_frame_requested_ = false;
  ImGuiIO& io = ImGui::GetIO();
  // A dialog may close itself or another while drawing; draw from a copy.
  std::vector<ImGuiDialog*> dialogs = dialogs_;
  for (ImGuiDialog* dialog : dialogs) {
    // Only the pointer is compared, so a dialog destroyed earlier in this loop is never
    // dereferenced. One added meanwhile is first drawn in the next frame.
    if (std::find(dialogs_.begin(), dialogs_.end(), dialog) != dialogs_.end()) {
      dialog->Draw(io);
    }
  }
  ImGui::Render();
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());

  want_capture_keyboard_ = io.WantCaptureKeyboard;
  want_capture_mouse_ = io.WantCaptureMouse;
  want_text_input_ = io.WantTextInput;

  if (presenter()) {
    // Owed frames are painted straight away and take precedence over the delayed animation paint.
    // After an input event asks for 2, the next two draws each request another paint, counting 2
    // to 1 to 0.
    if (frames_requested_ > 0) {
      --frames_requested_;
      presenter()->RequestPaint();
    } else if (animation_frame_requested_) {
      presenter()->RequestPaintAfter(kAnimationFrameDelayMs);
    }
  }
}

void ImGuiDrawer::ReleaseGraphicsResources() {
  if (!renderer_initialised_) {
    return;
  }
  ScopedContext scoped(context_);
  ImGui_ImplOpenGL3_Shutdown();
  // Lets a later Draw start the OpenGL back end afresh.
  renderer_initialised_ = false;
}

void ImGuiDrawer::OnSDLEvent(const SDL_Event& event) {
  if (!platform_initialised_) {
    return;
  }
  ScopedContext scoped(context_);
  // The back end reads the pointer position when a frame begins, so motion counts as input too.
  if (ImGui_ImplSDL2_ProcessEvent(&event) || event.type == SDL_MOUSEMOTION) {
    RequestFrames(2);
  }
}

void ImGuiDrawer::OnKeyDown(KeyEvent& e) {
  // Reflects the last drawn frame, so the key that follows a change of focus is judged by the
  // state before it until a paint happens.
  if (WantCaptureKeyboard()) {
    e.handled = true;
  }
}
// Releases always go on down: whoever saw the press must see the release, or its key sticks.
void ImGuiDrawer::OnKeyUp(KeyEvent& e) { (void)e; }
void ImGuiDrawer::OnKeyChar(KeyEvent& e) {
  if (WantCaptureKeyboard()) {
    e.handled = true;
  }
}
void ImGuiDrawer::OnMouseDown(MouseEvent& e) {
  if (WantCaptureMouse()) {
    e.handled = true;
  }
}
void ImGuiDrawer::OnMouseMove(MouseEvent& e) {
  if (WantCaptureMouse()) {
    e.handled = true;
  }
}
void ImGuiDrawer::OnMouseUp(MouseEvent& e) { (void)e; }
void ImGuiDrawer::OnMouseWheel(MouseEvent& e) {
  if (WantCaptureMouse()) {
    e.handled = true;
  }
}

}  // namespace loom::ui
