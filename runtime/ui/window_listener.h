// runtime/ui: what a window tells the objects that listen to it.
#pragma once

#include "runtime/ui/ui_event.h"

namespace loom::ui {

class Window;

// Window state changes, on the UI thread. Every operation has an empty default.
class WindowListener {
 public:
  virtual ~WindowListener() = default;

  virtual void OnOpened(Window& window) { (void)window; }
  // Asked before a user's close request is carried out; any listener answering false keeps the
  // window open. A close the program asks for itself is not asked about.
  virtual bool CanClose(Window& window) {
    (void)window;
    return true;
  }
  // The window is about to go away; its native window, presenter surface and sizes still exist.
  virtual void OnClosing(Window& window) { (void)window; }
  virtual void OnClosed(Window& window) { (void)window; }
  virtual void OnResize(Window& window) { (void)window; }
  virtual void OnDpiChanged(Window& window) { (void)window; }
  virtual void OnFocusGained(Window& window) { (void)window; }
  virtual void OnFocusLost(Window& window) { (void)window; }
};

// Input, on the UI thread, offered to listeners from the highest z-order down until one sets
// the event's `handled`.
class WindowInputListener {
 public:
  virtual ~WindowInputListener() = default;

  virtual void OnKeyDown(KeyEvent& e) { (void)e; }
  virtual void OnKeyUp(KeyEvent& e) { (void)e; }
  virtual void OnKeyChar(KeyEvent& e) { (void)e; }
  virtual void OnMouseDown(MouseEvent& e) { (void)e; }
  virtual void OnMouseMove(MouseEvent& e) { (void)e; }
  virtual void OnMouseUp(MouseEvent& e) { (void)e; }
  virtual void OnMouseWheel(MouseEvent& e) { (void)e; }
};

}  // namespace loom::ui
