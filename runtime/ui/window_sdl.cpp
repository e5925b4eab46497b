/*
 * Wraps one SDL2 window as a Window and turns SDL events into listener calls. Create makes the
 * hidden native window and registers it with the SDL context; HandleSDLEvent then passes each
 * event to the raw observers first and afterwards to the window, key, text or mouse handler. Sizes
 * and DPI are asked from SDL on demand and read as closed until Open sets `is_open_`; only the
 * last reported DPI is remembered. Close runs once, ends the native window for good and leaves
 * later calls with a null `sdl_window_` to check.
 */
#include "runtime/ui/window_sdl.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <string>

#include "runtime/ui/icon_image.h"
#include "runtime/ui/presenter.h"
#include "runtime/ui/sdl_windowed_app_context.h"
#include "runtime/ui/ui_log.h"

namespace loom::ui {

namespace {

// One UTF-8 sequence at `text`; advances `text`. Damaged bytes give U+FFFD.
char32_t NextCodePoint(const char*& text) {
  auto byte = [](const char* p) { return static_cast<unsigned char>(*p); };
  unsigned char lead = byte(text);
  // The lead byte's high bits give the length. Continuation bytes and leads of 0xF8 and up fit no
  // pattern, get 0 and are skipped one byte at a time.
  int length = lead < 0x80           ? 1
               : (lead >> 5) == 0x6  ? 2
               : (lead >> 4) == 0xE  ? 3
               : (lead >> 3) == 0x1E ? 4
                                     : 0;
  if (length == 0) {
    ++text;
    return 0xFFFD;
  }
  // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes. For C3 A9 the
  // lead leaves 3, and (3 << 6) | 0x29 gives 0xE9.
  char32_t code = length == 1 ? lead : lead & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    // A byte that does not continue the sequence is left unread, so it starts the next one. The
    // terminating NUL fails this test too, which keeps a cut-off sequence from reading past the
    // end of the string.
    if ((byte(text + i) & 0xC0) != 0x80) {
      text += i;
      return 0xFFFD;
    }
    code = (code << 6) | (byte(text + i) & 0x3F);
  }
  text += length;
  return code;
}

MouseButton MouseButtonFromSDL(uint8_t button) {
  switch (button) {
    case SDL_BUTTON_LEFT:
      return MouseButton::kLeft;
    case SDL_BUTTON_RIGHT:
      return MouseButton::kRight;
    case SDL_BUTTON_MIDDLE:
      return MouseButton::kMiddle;
    case SDL_BUTTON_X1:
      return MouseButton::kX1;
    case SDL_BUTTON_X2:
      return MouseButton::kX2;
    default:
      return MouseButton::kNone;
  }
}

}  // namespace

// Works on each axis alone: half the spare room, then the frame edge, because the result is the
// client area's corner and not the frame's. With 1920 usable from x 0, a width of 1280 and side
// edges of 8, spare is 624 and x is 312 + 8 = 320. With a width of 2000 spare is negative, counts
// as 0, and x is 8.
ScreenRect CentredWindowPlace(const ScreenRect& usable, int32_t width, int32_t height,
                              const FrameEdges& frame) {
  const auto start = [](int32_t origin, int32_t room, int32_t size, int32_t before, int32_t after) {
    // 64-bit arithmetic, since a size near INT32_MAX plus the frame would overflow 32 bits.
    const int64_t spare = int64_t{room} - size - before - after;
    return static_cast<int32_t>(origin + std::max<int64_t>(spare / 2, 0) + before);
  };
  return ScreenRect{start(usable.x, usable.width, width, frame.left, frame.right),
                    start(usable.y, usable.height, height, frame.top, frame.bottom), width, height};
}

// SDL reads these attributes when a window or context is created, so they must be set before
// SDL_CreateWindow; setting them later does not change an existing window.
void WindowSDL::SetOpenGLAttributes() {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
}

std::unique_ptr<WindowSDL> WindowSDL::Create(WindowedAppContext& app_context,
                                             std::string_view title, uint32_t logical_width,
                                             uint32_t logical_height) {
  auto* sdl_context = dynamic_cast<SDLWindowedAppContext*>(&app_context);
  if (!sdl_context || !sdl_context->IsInitialized()) {
    UiLogger().error("Cannot create the window '{}': the SDL context is not initialised", title);
    return nullptr;
  }
  if (!app_context.IsInUIThread()) {
    UiLogger().error("Cannot create the window '{}' outside the UI thread", title);
    return nullptr;
  }
  // SDL takes sizes as int, so anything above INT32_MAX would turn negative in the casts below.
  if (logical_width == 0 || logical_height == 0 || logical_width > INT32_MAX ||
      logical_height > INT32_MAX) {
    UiLogger().error("Cannot create the window '{}' with a size of {}x{}", title, logical_width,
                     logical_height);
    return nullptr;
  }
  // The constructor is private, which rules out make_unique. From here on a failure may simply
  // return: the destructor's Close does nothing while `sdl_window_` is null.
  std::unique_ptr<WindowSDL> window(new WindowSDL(*sdl_context, title));
  uint32_t flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (sdl_context->has_opengl()) {
    window->has_opengl_ = true;
    flags |= SDL_WINDOW_OPENGL;
    SetOpenGLAttributes();
  }
  std::string title_text(title);
  window->sdl_window_ =
      SDL_CreateWindow(title_text.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                       int(logical_width), int(logical_height), flags);
  if (!window->sdl_window_) {
    UiLogger().error("Cannot create the window '{}': {}", title, SDL_GetError());
    return nullptr;
  }
  window->sdl_window_id_ = SDL_GetWindowID(window->sdl_window_);
  // SDL centres it on the whole display, past the edges when it is larger: the usable area
  // rules, as after every resize.
  window->CentreOnDisplay(int(logical_width), int(logical_height));
  // Registered last, so the context never holds a window whose creation failed. Close takes the
  // registration back; the context gets a plain pointer while the caller owns the window.
  sdl_context->RegisterWindow(window.get());
  return window;
}

WindowSDL::WindowSDL(SDLWindowedAppContext& sdl_context, std::string_view title)
    : Window(sdl_context, title), sdl_context_(sdl_context) {}

// Listeners still get OnClosing and OnClosed when an open window is destroyed. The call has to be
// made here, while this class's members still exist.
WindowSDL::~WindowSDL() { Close(); }

bool WindowSDL::Open() {
  if (!sdl_window_) {
    return false;
  }
  if (is_open_) {
    return true;
  }
  SDL_ShowWindow(sdl_window_);
  // Must precede GetDpi and NotifyOpened: the size getters answer 0 until this is set, so the DPI
  // would come out as kBaseDpi and listeners would see an empty window.
  is_open_ = true;
  has_focus_ = (SDL_GetWindowFlags(sdl_window_) & SDL_WINDOW_INPUT_FOCUS) != 0;
  // The starting point for CheckDpi, so the DPI the window opens with is not announced as a
  // change.
  last_dpi_ = GetDpi();
  int x = 0, y = 0, width = 0, height = 0;
  SDL_GetWindowPosition(sdl_window_, &x, &y);
  SDL_GetWindowSize(sdl_window_, &width, &height);
  UiLogger().info("Window '{}' open: {}x{} at {},{}", title_, width, height, x, y);
  NotifyOpened();
  if (presenter_) {
    presenter_->RequestPaint();
  }
  return true;
}

void WindowSDL::Close() {
  if (!sdl_window_ || closing_) {
    return;
  }
  // Never reset. It stops a listener that calls Close from within OnClosing from starting the
  // teardown a second time.
  closing_ = true;
  // Comes before any teardown because listeners are promised that the native window, the
  // presenter's surface and the sizes still exist. The presenter then lets go before
  // SDL_DestroyWindow takes away what it draws into.
  NotifyClosing();
  if (presenter_) {
    // A closed window stays closed, so it has nothing more to present.
    presenter_->DisconnectFromWindowFromUIThread();
    presenter_ = nullptr;
  }
  sdl_context_.UnregisterWindow(this);
  SDL_DestroyWindow(sdl_window_);
  // Cleared before NotifyClosed, so a listener that calls back in finds a closed window: Open and
  // SetTitle answer false and the sizes are 0.
  sdl_window_ = nullptr;
  sdl_window_id_ = 0;
  is_open_ = false;
  has_focus_ = false;
  NotifyClosed();
}

// The title is stored even after the window is closed; the result only tells whether a native
// window received it.
bool WindowSDL::SetTitle(std::string_view title) {
  title_ = title;
  if (sdl_window_) {
    SDL_SetWindowTitle(sdl_window_, title_.c_str());
  }
  return sdl_window_ != nullptr;
}

bool WindowSDL::SetIcon(const void* data, size_t size) {
  if (!sdl_window_ || !data || size == 0) {
    return false;
  }
  std::optional<image::RgbaImage> image =
      DecodeIconImage(std::span<const uint8_t>(static_cast<const uint8_t*>(data), size));
  if (!image) {
    UiLogger().warn("The window icon was not set: its image could not be read");
    return false;
  }
  // The surface borrows the pixels in `image` and does not copy them, so `image` must outlive it.
  // The pitch is 4 bytes a pixel: 256 pixels make rows of 1024 bytes.
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormatFrom(image->rgba.data(), int(image->width), int(image->height),
                                         32, int(image->width * 4), SDL_PIXELFORMAT_RGBA32);
  if (!surface) {
    UiLogger().warn("The window icon was not set: {}", SDL_GetError());
    return false;
  }
  // SDL keeps its own copy of the icon, so the surface and the decoded pixels can both go
  // afterwards.
  SDL_SetWindowIcon(sdl_window_, surface);
  SDL_FreeSurface(surface);
  return true;
}

void WindowSDL::SetFullscreen(bool fullscreen) {
  // The desktop variant keeps the display's current mode. When SDL refuses, `is_fullscreen_` keeps
  // its former value.
  if (sdl_window_ &&
      SDL_SetWindowFullscreen(sdl_window_, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
    UiLogger().warn("Could not {} full screen: {}", fullscreen ? "enter" : "leave", SDL_GetError());
    return;
  }
  is_fullscreen_ = fullscreen;
}

void WindowSDL::SetLogicalSize(uint32_t width, uint32_t height) {
  if (!sdl_window_ || width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) {
    return;
  }
  // In full screen SDL keeps this as the size the window returns to.
  SDL_SetWindowSize(sdl_window_, int(width), int(height));
  if (!is_fullscreen_) CentreOnDisplay(int(width), int(height));
}

// The size is passed in by the caller rather than read back from SDL. The caller must make sure
// `sdl_window_` is not null.
bool WindowSDL::CentreOnDisplay(int width, int height) {
  const int display = SDL_GetWindowDisplayIndex(sdl_window_);
  SDL_Rect area;
  if (display < 0 || SDL_GetDisplayUsableBounds(display, &area) != 0) {
    UiLogger().warn("The window stays where it is: its display's area is unknown ({})",
                    SDL_GetError());
    return false;
  }
  FrameEdges frame;
  if (SDL_GetWindowBordersSize(sdl_window_, &frame.top, &frame.left, &frame.bottom, &frame.right) !=
      0) {
    frame = FrameEdges{};  // not known before the window is shown, nor on every system
  }
  const ScreenRect place =
      CentredWindowPlace(ScreenRect{area.x, area.y, area.w, area.h}, width, height, frame);
  // SDL positions the client area, not the frame, which is why the frame edges are already part of
  // `place`.
  SDL_SetWindowPosition(sdl_window_, place.x, place.y);
  UiLogger().info("Window '{}' placed: {}x{} at {},{} on display {} ({}x{} at {},{} usable)",
                  title_, width, height, place.x, place.y, display, area.w, area.h, area.x, area.y);
  return true;
}

// Both sizes are 0 unless the window is open. An OpenGL window is measured by its drawable, the
// surface the presenter paints.
void WindowSDL::GetPhysicalSize(int& width, int& height) const {
  width = height = 0;
  if (!is_open_ || !sdl_window_) {
    return;
  }
  if (has_opengl_) {
    SDL_GL_GetDrawableSize(sdl_window_, &width, &height);
  } else {
    SDL_GetWindowSizeInPixels(sdl_window_, &width, &height);
  }
}

uint32_t WindowSDL::GetActualPhysicalWidth() const {
  int width, height;
  GetPhysicalSize(width, height);
  return uint32_t(std::max(width, 0));
}

uint32_t WindowSDL::GetActualPhysicalHeight() const {
  int width, height;
  GetPhysicalSize(width, height);
  return uint32_t(std::max(height, 0));
}

uint32_t WindowSDL::GetActualLogicalWidth() const {
  if (!is_open_ || !sdl_window_) {
    return 0;
  }
  int width = 0, height = 0;
  SDL_GetWindowSize(sdl_window_, &width, &height);
  return uint32_t(std::max(width, 0));
}

uint32_t WindowSDL::GetActualLogicalHeight() const {
  if (!is_open_ || !sdl_window_) {
    return 0;
  }
  int width = 0, height = 0;
  SDL_GetWindowSize(sdl_window_, &width, &height);
  return uint32_t(std::max(height, 0));
}

// Derived from the widths alone: 1920 physical over 1280 logical pixels gives 96 * 1.5 = 144. A
// window that is closed or has no width counts as kBaseDpi, which also avoids dividing by 0.
uint32_t WindowSDL::GetDpi() const {
  uint32_t logical = GetActualLogicalWidth();
  uint32_t physical = GetActualPhysicalWidth();
  if (logical == 0 || physical == 0) {
    return kBaseDpi;
  }
  return uint32_t(std::lround(double(kBaseDpi) * physical / logical));
}

// The old presenter is disconnected before the new one connects, so two never hold the window at
// once. Setting the same presenter again, or any after Close, does nothing.
void WindowSDL::SetPresenter(Presenter* presenter) {
  if (presenter_ == presenter || !sdl_window_) {
    return;
  }
  if (presenter_) {
    presenter_->DisconnectFromWindowFromUIThread();
  }
  presenter_ = presenter;
  if (presenter_) {
    presenter_->ConnectToWindowFromUIThread(*this);
  }
}

// Null and an observer already listed are ignored, so each sees an event once. Observers are not
// owned and must be removed before they go away.
void WindowSDL::AddSDLEventObserver(SDLEventObserver* observer) {
  if (observer && std::find(sdl_event_observers_.begin(), sdl_event_observers_.end(), observer) ==
                      sdl_event_observers_.end()) {
    sdl_event_observers_.push_back(observer);
  }
}

void WindowSDL::RemoveSDLEventObserver(SDLEventObserver* observer) {
  sdl_event_observers_.erase(
      std::remove(sdl_event_observers_.begin(), sdl_event_observers_.end(), observer),
      sdl_event_observers_.end());
}

// Each SDL event type keeps its window id in its own union member, so the type has to be checked
// first. 0 is never a valid SDL window id.
uint32_t WindowSDL::EventWindowId(const SDL_Event& event) {
  switch (event.type) {
    case SDL_WINDOWEVENT:
      return event.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      return event.key.windowID;
    case SDL_TEXTINPUT:
      return event.text.windowID;
    case SDL_MOUSEMOTION:
      return event.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      return event.button.windowID;
    case SDL_MOUSEWHEEL:
      return event.wheel.windowID;
    default:
      return 0;
  }
}

void WindowSDL::HandleSDLEvent(const SDL_Event& event) {
  // Iterates over a copy because an observer may add or remove observers while it is called. The
  // lookup in the live list skips those removed meanwhile; those added wait for the next event.
  std::vector<SDLEventObserver*> observers = sdl_event_observers_;
  for (SDLEventObserver* observer : observers) {
    if (std::find(sdl_event_observers_.begin(), sdl_event_observers_.end(), observer) !=
        sdl_event_observers_.end()) {
      observer->OnSDLEvent(event);
    }
  }
  switch (event.type) {
    case SDL_WINDOWEVENT:
      HandleWindowEvent(event);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      HandleKeyEvent(event);
      break;
    case SDL_TEXTINPUT:
      HandleTextEvent(event);
      break;
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
      HandleMouseEvent(event);
      break;
    default:
      break;
  }
}

void WindowSDL::HandleWindowEvent(const SDL_Event& event) {
  switch (event.window.event) {
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_RESTORED:
      if (presenter_) {
        presenter_->RequestPaint();
      }
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      // The DPI goes first, so listeners have heard of a new scale by the time they handle the new
      // size.
      CheckDpi();
      NotifyResize();
      if (presenter_) {
        // `presenter_` is read only after the notifications, since a listener may have detached it
        // or closed the window.
        presenter_->RequestPaint();
      }
      break;
    case SDL_WINDOWEVENT_MOVED:
    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
      CheckDpi();
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      NotifyFocus(true);
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      NotifyFocus(false);
      break;
    case SDL_WINDOWEVENT_CLOSE:
      // The user's close button takes the road that lets listeners refuse; Close would not ask
      // them.
      RequestClose();
      break;
    default:
      break;
  }
}

void WindowSDL::CheckDpi() {
  uint32_t dpi = GetDpi();
  if (dpi != last_dpi_) {
    // Stored before the listeners run, so a nested check caused by one of them does not report the
    // same change again.
    last_dpi_ = dpi;
    NotifyDpiChanged();
  }
}

void WindowSDL::HandleKeyEvent(const SDL_Event& event) {
  KeyEvent e;
  e.virtual_key = VirtualKeyFromSDLScancode(event.key.keysym.scancode);
  // Keys without a virtual key are dropped here; any text they produce still arrives through
  // HandleTextEvent.
  if (e.virtual_key == VirtualKey::kNone) {
    return;
  }
  e.is_repeat = event.key.repeat != 0;
  uint16_t mod = event.key.keysym.mod;
  e.shift_pressed = (mod & KMOD_SHIFT) != 0;
  e.ctrl_pressed = (mod & KMOD_CTRL) != 0;
  e.alt_pressed = (mod & KMOD_ALT) != 0;
  e.super_pressed = (mod & KMOD_GUI) != 0;
  if (event.type == SDL_KEYDOWN) {
    DispatchKeyDown(e);
  } else {
    DispatchKeyUp(e);
  }
}

void WindowSDL::HandleTextEvent(const SDL_Event& event) {
  const char* text = event.text.text;
  const char* end = text + SDL_strlen(text);
  // One text event may hold several characters, each sent as its own key-char event. NextCodePoint
  // moves on by at least one byte even on damaged input, so the loop ends.
  while (text < end) {
    KeyEvent e;
    e.character = NextCodePoint(text);
    DispatchKeyChar(e);
  }
}

void WindowSDL::HandleMouseEvent(const SDL_Event& event) {
  // SDL reports logical units; listeners get physical pixels, the units of the client size.
  uint32_t logical_width = GetActualLogicalWidth();
  uint32_t logical_height = GetActualLogicalHeight();
  // Each axis has its own scale. With 1280 logical and 1920 physical pixels it is 1.5, so x 101
  // becomes 151.5 and rounds to 152. A size of 0 falls back to 1.0 instead of dividing by 0.
  double scale_x = logical_width ? double(GetActualPhysicalWidth()) / logical_width : 1.0;
  double scale_y = logical_height ? double(GetActualPhysicalHeight()) / logical_height : 1.0;
  auto to_physical = [](int value, double scale) { return int32_t(std::lround(value * scale)); };
  MouseEvent e;
  switch (event.type) {
    case SDL_MOUSEMOTION:
      e.x = to_physical(event.motion.x, scale_x);
      e.y = to_physical(event.motion.y, scale_y);
      DispatchMouseMove(e);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      e.button = MouseButtonFromSDL(event.button.button);
      e.x = to_physical(event.button.x, scale_x);
      e.y = to_physical(event.button.y, scale_y);
      if (event.type == SDL_MOUSEBUTTONDOWN) {
        DispatchMouseDown(e);
      } else {
        DispatchMouseUp(e);
      }
      break;
    case SDL_MOUSEWHEEL: {
      int x = 0, y = 0;
      // The position comes from SDL's current mouse state, already relative to the focused window,
      // and is scaled like the other events.
      SDL_GetMouseState(&x, &y);
      e.x = to_physical(x, scale_x);
      e.y = to_physical(y, scale_y);
      // SDL reports flipped ("natural") scrolling with opposite signs; negating brings both
      // directions to one convention. The precise values keep fractions of a notch, so half a
      // notch gives half of kWheelDelta.
      float sign = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
      e.scroll_x = int32_t(std::lround(sign * event.wheel.preciseX * MouseEvent::kWheelDelta));
      e.scroll_y = int32_t(std::lround(sign * event.wheel.preciseY * MouseEvent::kWheelDelta));
      DispatchMouseWheel(e);
      break;
    }
    default:
      break;
  }
}

}  // namespace loom::ui
