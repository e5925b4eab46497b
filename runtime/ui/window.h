// runtime/ui: an application window, its listeners and its presenter. All of it is used on the
// UI thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/ui/window_listener.h"

namespace loom::ui {

class Presenter;
class WindowedAppContext;

class Window {
 public:
  // The DPI at which one logical unit is one physical pixel.
  static constexpr uint32_t kBaseDpi = 96;

  // Makes the native window (hidden until Open) with a title and a logical client size.
  // Nothing, with a log line saying why, when the context is not an initialised SDL context,
  // a size is 0 or the system refuses the window.
  static std::unique_ptr<Window> Create(WindowedAppContext& app_context, std::string_view title,
                                        uint32_t logical_width, uint32_t logical_height);

  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  virtual ~Window();

  WindowedAppContext& app_context() const { return app_context_; }

  // Shows the window and tells the listeners. False when it cannot be shown (already closed).
  virtual bool Open() = 0;
  // The road of a user's close request: listeners may refuse (CanClose), then Close.
  void RequestClose();
  // Closes at once: OnClosing, the presenter loses its surface, the native window goes, OnClosed.
  // A closed window stays closed.
  virtual void Close() = 0;
  bool IsOpen() const { return is_open_; }

  const std::string& title() const { return title_; }
  virtual bool SetTitle(std::string_view title) = 0;
  // `data` is an icon file of PNG images or one PNG image; the largest image is used.
  virtual bool SetIcon(const void* data, size_t size) = 0;
  bool IsFullscreen() const { return is_fullscreen_; }
  // May be called before Open; the window then opens in the asked-for state.
  virtual void SetFullscreen(bool fullscreen) = 0;
  bool HasFocus() const { return has_focus_; }

  // Client size in physical pixels and in logical units; all 0 while the window is not open.
  virtual uint32_t GetActualPhysicalWidth() const = 0;
  virtual uint32_t GetActualPhysicalHeight() const = 0;
  virtual uint32_t GetActualLogicalWidth() const = 0;
  virtual uint32_t GetActualLogicalHeight() const = 0;
  // kBaseDpi times the physical pixels per logical unit.
  virtual uint32_t GetDpi() const = 0;

  // Listeners are not owned; a listener removes itself before it goes away. Adding or removing
  // listeners while the window notifies is allowed: a removed listener is not called again.
  void AddListener(WindowListener* listener);
  void RemoveListener(WindowListener* listener);
  // Higher z-orders see input first; equal orders in the order added.
  void AddInputListener(WindowInputListener* listener, size_t z_order);
  void RemoveInputListener(WindowInputListener* listener);

  Presenter* presenter() const { return presenter_; }
  // The presenter (not owned) paints into this window from now on; null detaches it.
  virtual void SetPresenter(Presenter* presenter) = 0;

 protected:
  Window(WindowedAppContext& app_context, std::string_view title);

  void NotifyOpened();
  bool AskCanClose();
  void NotifyClosing();
  void NotifyClosed();
  void NotifyResize();
  void NotifyDpiChanged();
  void NotifyFocus(bool gained);

  void DispatchKeyDown(KeyEvent& e);
  void DispatchKeyUp(KeyEvent& e);
  void DispatchKeyChar(KeyEvent& e);
  void DispatchMouseDown(MouseEvent& e);
  void DispatchMouseMove(MouseEvent& e);
  void DispatchMouseUp(MouseEvent& e);
  void DispatchMouseWheel(MouseEvent& e);

  WindowedAppContext& app_context_;
  std::string title_;
  bool is_open_ = false;
  bool is_fullscreen_ = false;
  bool has_focus_ = false;
  Presenter* presenter_ = nullptr;

 private:
  struct InputListenerEntry {
    WindowInputListener* listener;
    size_t z_order;
  };

  template <typename Call>
  void NotifyListeners(Call call);
  template <typename Event, typename Call>
  void DispatchInput(Event& e, Call call);

  std::vector<WindowListener*> listeners_;
  std::vector<InputListenerEntry> input_listeners_;
};

}  // namespace loom::ui
