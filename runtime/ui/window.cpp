/*
 * Holds the part of a window that does not depend on SDL: its listener lists and the way events
 * reach them. State changes go to window listeners in order of registration; input goes to input
 * listeners from the highest z-order down and stops once one marks it handled. Both walks run over
 * a copy of the list and check the live list before each call, so a listener may add or remove
 * listeners, itself included, from inside a callback.
 */
#include "runtime/ui/window.h"

#include <algorithm>

#include "runtime/ui/window_sdl.h"

namespace loom::ui {

std::unique_ptr<Window> Window::Create(WindowedAppContext& app_context, std::string_view title,
                                       uint32_t logical_width, uint32_t logical_height) {
  return WindowSDL::Create(app_context, title, logical_width, logical_height);
}

Window::Window(WindowedAppContext& app_context, std::string_view title)
    : app_context_(app_context), title_(title) {}

Window::~Window() = default;

// A single refusal keeps the window open. The quit request in SDLWindowedAppContext comes through
// here too, so listeners can refuse that as well.
void Window::RequestClose() {
  if (!AskCanClose()) {
    return;
  }
  Close();
}

// Null and duplicates are ignored, so a listener added twice is called once and needs one removal.
void Window::AddListener(WindowListener* listener) {
  if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) {
    listeners_.push_back(listener);
  }
}

void Window::RemoveListener(WindowListener* listener) {
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void Window::AddInputListener(WindowInputListener* listener, size_t z_order) {
  if (!listener) {
    return;
  }
  // Adding a listener again moves it to the new z-order instead of listing it twice.
  RemoveInputListener(listener);
  // Kept from the highest z-order down, so dispatch walks the list in order.
  auto position = std::upper_bound(
      input_listeners_.begin(), input_listeners_.end(), z_order,
      [](size_t order, const InputListenerEntry& entry) { return order > entry.z_order; });
  // The search stops at the first entry with a lower z-order, so equals keep their order of
  // arrival: adding 3 to 5, 3, 1 places it between the old 3 and the 1.
  input_listeners_.insert(position, InputListenerEntry{listener, z_order});
}

void Window::RemoveInputListener(WindowInputListener* listener) {
  input_listeners_.erase(
      std::remove_if(input_listeners_.begin(), input_listeners_.end(),
                     [&](const InputListenerEntry& entry) { return entry.listener == listener; }),
      input_listeners_.end());
}

template <typename Call>
void Window::NotifyListeners(Call call) {
  // A listener added during the walk is not in the copy and first hears the next notification.
  std::vector<WindowListener*> snapshot = listeners_;
  for (WindowListener* listener : snapshot) {
    if (std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end()) {
      call(*listener);
    }
  }
}

template <typename Event, typename Call>
void Window::DispatchInput(Event& e, Call call) {
  e.window = this;
  std::vector<InputListenerEntry> snapshot = input_listeners_;
  for (const InputListenerEntry& entry : snapshot) {
    // Tested before each call, so an event that arrives already handled reaches no listener.
    if (e.handled) {
      return;
    }
    bool still_listening = std::any_of(
        input_listeners_.begin(), input_listeners_.end(),
        [&](const InputListenerEntry& current) { return current.listener == entry.listener; });
    if (still_listening) {
      call(*entry.listener, e);
    }
  }
}

void Window::NotifyOpened() {
  NotifyListeners([this](WindowListener& l) { l.OnOpened(*this); });
}

bool Window::AskCanClose() {
  bool can_close = true;
  // CanClose stands left of the && so that each listener is asked even after an earlier one
  // refused. With no listeners the answer stays true.
  NotifyListeners([&](WindowListener& l) { can_close = l.CanClose(*this) && can_close; });
  return can_close;
}

void Window::NotifyClosing() {
  NotifyListeners([this](WindowListener& l) { l.OnClosing(*this); });
}

void Window::NotifyClosed() {
  NotifyListeners([this](WindowListener& l) { l.OnClosed(*this); });
}

void Window::NotifyResize() {
  NotifyListeners([this](WindowListener& l) { l.OnResize(*this); });
}

void Window::NotifyDpiChanged() {
  NotifyListeners([this](WindowListener& l) { l.OnDpiChanged(*this); });
}

void Window::NotifyFocus(bool gained) {
  // Set before the listeners run, so they see the new focus state.
  has_focus_ = gained;
  NotifyListeners([&](WindowListener& l) {
    if (gained) {
      l.OnFocusGained(*this);
    } else {
      l.OnFocusLost(*this);
    }
  });
}

void Window::DispatchKeyDown(KeyEvent& e) {
  DispatchInput(e, [](WindowInputListener& l, KeyEvent& ev) { l.OnKeyDown(ev); });
}
void Window::DispatchKeyUp(KeyEvent& e) {
  DispatchInput(e, [](WindowInputListener& l, KeyEvent& ev) { l.OnKeyUp(ev); });
}
void Window::DispatchKeyChar(KeyEvent& e) {
  DispatchInput(e, [](WindowInputListener& l, KeyEvent& ev) { l.OnKeyChar(ev); });
}
void Window::DispatchMouseDown(MouseEvent& e) {
  DispatchInput(e, [](WindowInputListener& l, MouseEvent& ev) { l.OnMouseDown(ev); });
}
void Window::DispatchMouseMove(MouseEvent& e) {
  DispatchInput(e, [](WindowInputListener& l, MouseEvent& ev) { l.OnMouseMove(ev); });
}
void Window::DispatchMouseUp(MouseEvent& e) {
  DispatchInput(e, [](WindowInputListener& l, MouseEvent& ev) { l.OnMouseUp(ev); });
}
void Window::DispatchMouseWheel(MouseEvent& e) {
  DispatchInput(e, [](WindowInputListener& l, MouseEvent& ev) { l.OnMouseWheel(ev); });
}

}  // namespace loom::ui
