// runtime/ui: the SDL2 window. Made with OpenGL when the video driver offers it (the presenter
// needs that); without it (the dummy driver) the window still exists, events and all, but has
// nothing to present into.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "runtime/ui/window.h"

struct SDL_Window;
union SDL_Event;

namespace loom::ui {

class SDLWindowedAppContext;

// A rectangle of the desktop in screen coordinates.
struct ScreenRect {
  int32_t x = 0, y = 0, width = 0, height = 0;
};
// How far a window's frame (title bar, borders) reaches past its client area on each side.
struct FrameEdges {
  int32_t top = 0, left = 0, bottom = 0, right = 0;
};
// Where the client area of a window of `width` x `height` goes so that the window, frame and
// all, stands centred in `usable` (a display's usable area); a window larger than the area keeps
// its frame's top-left corner at the area's.
ScreenRect CentredWindowPlace(const ScreenRect& usable, int32_t width, int32_t height,
                              const FrameEdges& frame);

// Sees the window's SDL events before they become listener events (the ImGui back end needs
// them as they are).
class SDLEventObserver {
 public:
  virtual ~SDLEventObserver() = default;
  virtual void OnSDLEvent(const SDL_Event& event) = 0;
};

class WindowSDL final : public Window {
 public:
  static std::unique_ptr<WindowSDL> Create(WindowedAppContext& app_context, std::string_view title,
                                           uint32_t logical_width, uint32_t logical_height);
  ~WindowSDL() override;

  bool Open() override;
  void Close() override;
  bool SetTitle(std::string_view title) override;
  bool SetIcon(const void* data, size_t size) override;
  void SetFullscreen(bool fullscreen) override;
  uint32_t GetActualPhysicalWidth() const override;
  uint32_t GetActualPhysicalHeight() const override;
  uint32_t GetActualLogicalWidth() const override;
  uint32_t GetActualLogicalHeight() const override;
  uint32_t GetDpi() const override;
  void SetPresenter(Presenter* presenter) override;

  // The client size in logical units; in full screen it is the size the window returns to.
  // Outside full screen the window is then centred again on its display (CentredWindowPlace).
  void SetLogicalSize(uint32_t width, uint32_t height);

  SDL_Window* sdl_window() const { return sdl_window_; }
  uint32_t sdl_window_id() const { return sdl_window_id_; }
  bool has_opengl() const { return has_opengl_; }

  void AddSDLEventObserver(SDLEventObserver* observer);
  void RemoveSDLEventObserver(SDLEventObserver* observer);

  // For the context: the window an SDL event belongs to (0 for none), and its handling.
  static uint32_t EventWindowId(const SDL_Event& event);
  void HandleSDLEvent(const SDL_Event& event);

  // The context attributes windows and presenters agree on: OpenGL 4.5 core, double-buffered.
  static void SetOpenGLAttributes();

 private:
  WindowSDL(SDLWindowedAppContext& sdl_context, std::string_view title);

  void HandleWindowEvent(const SDL_Event& event);
  void HandleKeyEvent(const SDL_Event& event);
  void HandleTextEvent(const SDL_Event& event);
  void HandleMouseEvent(const SDL_Event& event);
  void CheckDpi();
  // Centres the window, `width` x `height`, on the display it is on; false when SDL cannot say
  // where that display's usable area is.
  bool CentreOnDisplay(int width, int height);
  void GetPhysicalSize(int& width, int& height) const;

  SDLWindowedAppContext& sdl_context_;
  SDL_Window* sdl_window_ = nullptr;
  uint32_t sdl_window_id_ = 0;
  bool has_opengl_ = false;
  bool closing_ = false;
  uint32_t last_dpi_ = kBaseDpi;
  std::vector<SDLEventObserver*> sdl_event_observers_;
};

}  // namespace loom::ui
