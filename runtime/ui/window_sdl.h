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
