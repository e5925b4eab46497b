/*
 * Tests the window layer from creation to close: sizes, placement, full screen, listeners, input
 * and what happens without OpenGL. Most tests build SDL events by hand, push them into SDL's queue
 * and pump the context, so they take the same path as real ones. Recording listeners note what
 * comes out, and the tests compare the order as well as the content. Listeners are passed to the
 * window as plain pointers to locals of the test, which is why many tests remove them before
 * returning. The video driver has to be chosen before the context is initialised.
 */
#include "runtime/ui/window.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "runtime/ui/binds.h"
#include "runtime/ui/window_sdl.h"
#include "tests/runtime/ui/ui_test_support.h"

namespace loom::ui {
namespace {

using testing::UseVideoDriver;
using testing::WindowFixture;

// Writes down every notification it gets, in order.
class RecordingListener : public WindowListener {
 public:
  void OnOpened(Window&) override { events.push_back("opened"); }
  // Records the question before answering it, so a refused close still leaves a trace in the
  // events.
  bool CanClose(Window&) override {
    events.push_back("can_close");
    return allow_close;
  }
  void OnClosing(Window& window) override {
    events.push_back("closing");
    // Read inside the callback because the width is 0 once the window has closed. A value other
    // than 0 shows that the window still had its size at this point.
    size_on_closing = window.GetActualPhysicalWidth();
  }
  void OnClosed(Window&) override { events.push_back("closed"); }
  void OnResize(Window& window) override {
    events.push_back("resize " + std::to_string(window.GetActualLogicalWidth()) + "x" +
                     std::to_string(window.GetActualLogicalHeight()));
  }
  void OnFocusGained(Window&) override { events.push_back("focus"); }
  void OnFocusLost(Window&) override { events.push_back("blur"); }

  std::vector<std::string> events;
  bool allow_close = true;
  uint32_t size_on_closing = 0;
};

// Keeps copies of the events it receives and answers each key event with a fixed `handled` value,
// so a test can decide where delivery stops. Mouse events are recorded without touching that flag.
class RecordingInputListener : public WindowInputListener {
 public:
  explicit RecordingInputListener(std::string name, bool handles = false)
      : name_(std::move(name)), handles_(handles) {}
  void OnKeyDown(KeyEvent& e) override { Record("down", e); }
  void OnKeyUp(KeyEvent& e) override { Record("up", e); }
  void OnKeyChar(KeyEvent& e) override {
    chars.push_back(e.character);
    e.handled = handles_;
  }
  void OnMouseDown(MouseEvent& e) override { mouse.push_back(e); }
  void OnMouseUp(MouseEvent& e) override { mouse.push_back(e); }
  void OnMouseMove(MouseEvent& e) override { mouse.push_back(e); }
  void OnMouseWheel(MouseEvent& e) override { mouse.push_back(e); }

  // Optional and not owned. Several listeners can point to one list, which then shows the order in
  // which they were called relative to each other.
  std::vector<std::string>* log = nullptr;
  std::vector<KeyEvent> keys;
  std::vector<char32_t> chars;
  std::vector<MouseEvent> mouse;

 private:
  void Record(const char* what, KeyEvent& e) {
    // Copied before `handled` is set below, so the stored event shows the flag as it arrived and
    // not this listener's answer.
    keys.push_back(e);
    if (log) {
      log->push_back(name_ + " " + what);
    }
    e.handled = handles_;
  }
  std::string name_;
  bool handles_;
};

TEST(WindowTest, CreateOpenTitleAndSizesUnderTheOffscreenDriver) {
  UseVideoDriver("offscreen");
  SDLWindowedAppContext context;
  ASSERT_TRUE(context.Initialize());
  std::unique_ptr<Window> window = Window::Create(context, "flarewick", 1280, 720);
  ASSERT_NE(window, nullptr);
  // The Window interface is enough for most checks, but the OpenGL flag and the SDL handle are
  // reached through the SDL class.
  auto* sdl = dynamic_cast<WindowSDL*>(window.get());
  ASSERT_NE(sdl, nullptr);
  EXPECT_TRUE(sdl->has_opengl());
  EXPECT_FALSE(window->IsOpen());
  EXPECT_EQ(window->GetActualPhysicalWidth(), 0u);  // not open yet

  ASSERT_TRUE(window->Open());
  EXPECT_TRUE(window->IsOpen());
  EXPECT_EQ(window->GetActualLogicalWidth(), 1280u);
  EXPECT_EQ(window->GetActualLogicalHeight(), 720u);
  EXPECT_EQ(window->GetActualPhysicalWidth(), 1280u);
  EXPECT_EQ(window->GetActualPhysicalHeight(), 720u);
  EXPECT_EQ(window->GetDpi(), Window::kBaseDpi);

  EXPECT_TRUE(window->SetTitle("Flarewick"));
  EXPECT_EQ(window->title(), "Flarewick");
  EXPECT_STREQ(SDL_GetWindowTitle(sdl->sdl_window()), "Flarewick");
}

TEST(WindowTest, LogicalSizeResizesAndTellsTheListeners) {
  UseVideoDriver("offscreen");
  WindowFixture fixture(1280, 720, false);
  RecordingListener listener;
  fixture.window->AddListener(&listener);
  fixture.window->SetLogicalSize(960, 720);
  fixture.context.PumpEventsFromUIThread();
  EXPECT_EQ(fixture.window->GetActualLogicalWidth(), 960u);
  EXPECT_EQ(fixture.window->GetActualPhysicalWidth(), 960u);
  // The listener was added after the fixture opened the window, so no "opened" comes first.
  // Comparing the whole list also proves that one change of size gives one notification.
  EXPECT_EQ(listener.events, std::vector<std::string>{"resize 960x720"});
  // The listener is declared after the fixture and so destroyed before it. Removing it keeps the
  // window from holding a dead pointer while the fixture shuts down.
  fixture.window->RemoveListener(&listener);
}

TEST(CentredWindowPlaceTest, CentresInTheUsableAreaAndKeepsTheFrameOnIt) {
  struct Case {
    const char* name;
    ScreenRect usable;
    int32_t width, height;
    FrameEdges frame;
    int32_t x, y;
  };
  // The whole frame is centred, then the place of the content inside it is returned. With edges of
  // 30 at the top and 2 elsewhere, a 1280x720 window gives y = (1080 - 720 - 32) / 2 + 30 = 194
  // and x = (1920 - 1280 - 4) / 2 + 2 = 320. A negative margin counts as 0: on the second display
  // y would be 32 + (1048 - 1080) / 2 = 16, but stays at the area's top, 32.
  const Case cases[] = {
      {"smaller than the display", {0, 0, 1920, 1080}, 1280, 720, {}, 320, 180},
      {"as large as the display", {0, 0, 1920, 1080}, 1920, 1080, {}, 0, 0},
      {"larger than the display", {0, 0, 1920, 1080}, 2560, 1440, {}, 0, 0},
      {"a second display beside the first, a panel at its top",
       {1920, 32, 1920, 1048},
       1440,
       1080,
       {},
       2160,
       32},
      {"the frame counts", {0, 0, 1920, 1080}, 1280, 720, {30, 2, 2, 2}, 320, 194},
      {"a large window's title bar stays on the display",
       {0, 0, 1920, 1080},
       1920,
       1080,
       {30, 2, 2, 2},
       2,
       30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScreenRect place = CentredWindowPlace(c.usable, c.width, c.height, c.frame);
    EXPECT_EQ(place.x, c.x);
    EXPECT_EQ(place.y, c.y);
    // The size passes through unchanged even when it is larger than the usable area; only the
    // position is adjusted.
    EXPECT_EQ(place.width, c.width);
    EXPECT_EQ(place.height, c.height);
  }
}

// A window made larger stays centred on its display, as it opened, rather than growing from its
// top-left corner; in full screen only the size it returns to changes.
TEST(WindowTest, ResizedWindowStaysCentredOnItsDisplay) {
  UseVideoDriver("offscreen");
  WindowFixture fixture(320, 180, false);
  SDL_Window* sdl = fixture.window->sdl_window();
  SDL_Rect area;
  // The area is read from SDL because the display's size is not fixed by the test. It is fatal on
  // failure, as `area` would otherwise be used without a value.
  ASSERT_EQ(SDL_GetDisplayUsableBounds(SDL_GetWindowDisplayIndex(sdl), &area), 0);
  const auto position = [sdl] {
    int x = 0, y = 0;
    SDL_GetWindowPosition(sdl, &x, &y);
    return std::pair{x, y};
  };
  EXPECT_EQ(position(), std::pair(area.x + (area.w - 320) / 2, area.y + (area.h - 180) / 2));
  // Rounding down to an even number before taking off 64 makes the margin 32 for odd sizes too: a
  // width of 1921 gives 1856, and (1921 - 1856) / 2 = 32 in integer division.
  const int width = area.w / 2 * 2 - 64, height = area.h / 2 * 2 - 64;
  fixture.window->SetLogicalSize(width, height);
  fixture.context.PumpEventsFromUIThread();
  EXPECT_EQ(position(), std::pair(area.x + 32, area.y + 32));
  // Larger than the area in both directions, so centring would give a negative offset on each
  // axis.
  fixture.window->SetLogicalSize(area.w + 200, area.h + 100);
  fixture.context.PumpEventsFromUIThread();
  EXPECT_EQ(position(), std::pair(area.x, area.y)) << "clamped to the display's corner";
}

TEST(WindowTest, OpenFocusAndCloseReachTheListenersInOrder) {
  UseVideoDriver("offscreen");
  SDLWindowedAppContext context;
  ASSERT_TRUE(context.Initialize());
  auto window = WindowSDL::Create(context, "t", 320, 200);
  ASSERT_NE(window, nullptr);
  RecordingListener listener;
  // Added before Open(), unlike in the tests that use the fixture, so that "opened" is recorded.
  window->AddListener(&listener);
  ASSERT_TRUE(window->Open());

  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.windowID = window->sdl_window_id();
  event.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
  SDL_PushEvent(&event);
  context.PumpEventsFromUIThread();
  EXPECT_TRUE(window->HasFocus());

  // The user's close: refused once, then carried out.
  listener.allow_close = false;
  event.window.event = SDL_WINDOWEVENT_CLOSE;
  SDL_PushEvent(&event);
  context.PumpEventsFromUIThread();
  EXPECT_TRUE(window->IsOpen());
  listener.allow_close = true;
  // SDL_PushEvent copies the event into the queue, so the same struct can be sent again. The only
  // difference from the first attempt is the listener's answer.
  SDL_PushEvent(&event);
  context.PumpEventsFromUIThread();
  EXPECT_FALSE(window->IsOpen());
  EXPECT_EQ(window->GetActualPhysicalWidth(), 0u);
  EXPECT_EQ(listener.size_on_closing, 320u);  // still there while closing
  // The first "can_close" stands alone because it was refused; the second is followed by the
  // actual close.
  EXPECT_EQ(listener.events, (std::vector<std::string>{"opened", "focus", "can_close", "can_close",
                                                       "closing", "closed"}));
  EXPECT_FALSE(window->Open());  // a closed window stays closed
}

TEST(WindowTest, SystemQuitRequestClosesTheWindowsAndQuitsWhenNoneIsLeft) {
  UseVideoDriver("offscreen");
  WindowFixture fixture(320, 200, false);
  RecordingListener listener;
  fixture.window->AddListener(&listener);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  fixture.Push(quit);
  EXPECT_FALSE(fixture.window->IsOpen());
  EXPECT_FALSE(fixture.context.HasQuitFromUIThread());  // the listeners decide what a close means
  // No window is open any more, so this second request has nothing to close and ends the context
  // instead.
  fixture.Push(quit);
  EXPECT_TRUE(fixture.context.HasQuitFromUIThread());
}

TEST(WindowTest, ListenerRemovedDuringANotificationIsNotCalledAgain) {
  UseVideoDriver("offscreen");
  WindowFixture fixture(320, 200, false);
  struct Remover : WindowListener {
    void OnClosing(Window& window) override {
      ++closing;
      // Removes a listener that the running notification has yet to reach, which changes the list
      // while the window is going through it.
      window.RemoveListener(other);
    }
    WindowListener* other = nullptr;
    int closing = 0;
  } remover;
  RecordingListener removed;
  remover.other = &removed;
  // The order matters: the remover has to be called first, or the other listener would hear of the
  // closing before it is removed.
  fixture.window->AddListener(&remover);
  fixture.window->AddListener(&removed);
  fixture.window->Close();
  EXPECT_EQ(remover.closing, 1);
  // An empty list covers more than "closing" and "closed": there is no "can_close" either, so
  // Close() called from code did not ask this listener for permission, unlike the user's close.
  EXPECT_TRUE(removed.events.empty());
}

TEST(WindowTest, KeysReachInputListenersFromTheHighestZOrderUntilHandled) {
  UseVideoDriver("offscreen");
  WindowFixture fixture(320, 200, false);
  std::vector<std::string> order;
  RecordingInputListener low("low"), overlay("overlay", /*handles=*/false), top("top");
  low.log = overlay.log = top.log = &order;
  // Added in the order 0, 100, 64, so neither the order of adding nor its reverse would give the
  // expected result.
  fixture.window->AddInputListener(&low, 0);
  fixture.window->AddInputListener(&top, 100);
  fixture.window->AddInputListener(&overlay, 64);

  fixture.Push(fixture.KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_F3));
  EXPECT_EQ(order, (std::vector<std::string>{"top down", "overlay down", "low down"}));
  ASSERT_EQ(low.keys.size(), 1u);
  EXPECT_EQ(VirtualKeyCode(low.keys[0].virtual_key), 0x72);  // F3
  EXPECT_EQ(low.keys[0].window, fixture.window.get());

  // A listener that handles the event keeps it from those below it.
  order.clear();
  RecordingInputListener catcher("catcher", /*handles=*/true);
  catcher.log = &order;
  // Shares z-order 64 with the overlay and was added later, so it comes after it. The overlay
  // leaves the event unhandled, the catcher takes it, and "low" gets nothing.
  fixture.window->AddInputListener(&catcher, 64);
  fixture.Push(fixture.KeyEvent(SDL_KEYUP, SDL_SCANCODE_W));
  EXPECT_EQ(order, (std::vector<std::string>{"top up", "overlay up", "catcher up"}));

  // A removed listener hears nothing more.
  order.clear();
  fixture.window->RemoveInputListener(&catcher);
  fixture.window->RemoveInputListener(&top);
  fixture.Push(fixture.KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_RETURN));
  EXPECT_EQ(order, (std::vector<std::string>{"overlay down", "low down"}));
  fixture.window->RemoveInputListener(&overlay);
  fixture.window->RemoveInputListener(&low);
}

TEST(WindowTest, KeyEventsCarryRepeatAndModifiers) {
  UseVideoDriver("offscreen");
  WindowFixture fixture(320, 200, false);
  RecordingInputListener listener("l");
  fixture.window->AddInputListener(&listener, 0);
  // The modifiers mix left and right keys, while the event has one flag for each kind whichever
  // side was pressed.
  fixture.Push(fixture.KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_A, KMOD_LSHIFT));
  fixture.Push(fixture.KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_A, KMOD_LCTRL, /*repeat=*/true));
  fixture.Push(fixture.KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_GRAVE, KMOD_RALT));
  fixture.Push(fixture.KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_KP_HEXADECIMAL));  // unnamed key
  // Four events were pushed but three arrive: the key without a virtual key is dropped instead of
  // being delivered with an empty code.
  ASSERT_EQ(listener.keys.size(), 3u);
  EXPECT_EQ(listener.keys[0].virtual_key, VirtualKey::kA);
  EXPECT_TRUE(listener.keys[0].shift_pressed);
  EXPECT_FALSE(listener.keys[0].is_repeat);
  EXPECT_TRUE(listener.keys[1].is_repeat);
  EXPECT_TRUE(listener.keys[1].ctrl_pressed);
  EXPECT_EQ(listener.keys[2].virtual_key, VirtualKey::kOem3);
  EXPECT_TRUE(listener.keys[2].alt_pressed);
  fixture.window->RemoveInputListener(&listener);
}

TEST(WindowTest, TypedTextArrivesAsOneCharacterEventPerCodePoint) {
  UseVideoDriver("offscreen");
  WindowFixture fixture(320, 200, false);
  RecordingInputListener listener("l");
  fixture.window->AddInputListener(&listener, 0);
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  text.text.windowID = fixture.window->sdl_window_id();
  // Holds UTF-8 sequences of one, two, three and four bytes, then a lone 0xFF, which cannot occur
  // in valid UTF-8. Each sequence becomes one character, and the stray byte becomes U+FFFD instead
  // of being lost or spoiling the text before it.
  SDL_strlcpy(text.text.text, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\x86\xFF", sizeof(text.text.text));
  fixture.Push(text);
  EXPECT_EQ(listener.chars,
            (std::vector<char32_t>{U'a', U'\u00E9', U'\u20AC', U'\U0001F386', U'\uFFFD'}));
  fixture.window->RemoveInputListener(&listener);
}

TEST(WindowTest, MouseEventsCarryButtonPositionAndWheelDelta) {
  UseVideoDriver("offscreen");
  WindowFixture fixture(320, 200, false);
  RecordingInputListener listener("l");
  fixture.window->AddInputListener(&listener, 0);
  SDL_Event down{};
  down.type = SDL_MOUSEBUTTONDOWN;
  down.button.windowID = fixture.window->sdl_window_id();
  down.button.button = SDL_BUTTON_RIGHT;
  down.button.x = 30;
  down.button.y = 40;
  fixture.Push(down);
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.windowID = fixture.window->sdl_window_id();
  wheel.wheel.y = -2;
  // Set together with the whole-number field, so the event describes the same movement whichever
  // of the two is read.
  wheel.wheel.preciseY = -2.0f;
  fixture.Push(wheel);
  ASSERT_EQ(listener.mouse.size(), 2u);
  EXPECT_EQ(listener.mouse[0].button, MouseButton::kRight);
  EXPECT_EQ(listener.mouse[0].x, 30);
  EXPECT_EQ(listener.mouse[0].y, 40);
  // The sign is kept, and each wheel step counts as kWheelDelta units.
  EXPECT_EQ(listener.mouse[1].scroll_y, -2 * MouseEvent::kWheelDelta);
  fixture.window->RemoveInputListener(&listener);
}

TEST(WindowTest, KeyPressThroughTheWindowFiresABind) {
  UseVideoDriver("offscreen");
  WindowFixture fixture(320, 200, false);
  struct Forwarder : WindowInputListener {
    // Only key presses are passed on to the binds. The release pushed below stops at the
    // listener's default handler, so the count stays at 1.
    void OnKeyDown(KeyEvent& e) override { ProcessKeyEvent(e); }
  } forwarder;
  int toggles = 0;
  ASSERT_TRUE(
      RegisterBind("bind_console", "Backtick", "Toggle console overlay", [&] { ++toggles; }));
  fixture.window->AddInputListener(&forwarder, 0);
  fixture.Push(fixture.KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_GRAVE));
  fixture.Push(fixture.KeyEvent(SDL_KEYUP, SDL_SCANCODE_GRAVE));
  EXPECT_EQ(toggles, 1);
  fixture.window->RemoveInputListener(&forwarder);
  UnregisterBind("bind_console");
}

TEST(WindowTest, FullscreenAskedForBeforeOpenIsKept) {
  UseVideoDriver("offscreen");
  SDLWindowedAppContext context;
  ASSERT_TRUE(context.Initialize());
  auto window = WindowSDL::Create(context, "t", 320, 200);
  ASSERT_NE(window, nullptr);
  window->SetFullscreen(true);
  // Before Open() this reports what was asked for; the SDL flags are checked once the window is
  // open.
  EXPECT_TRUE(window->IsFullscreen());
  ASSERT_TRUE(window->Open());
  // SDL_WINDOW_FULLSCREEN_DESKTOP includes the bit of SDL_WINDOW_FULLSCREEN, so a non-zero result
  // stands for either kind of full screen.
  EXPECT_NE(SDL_GetWindowFlags(window->sdl_window()) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
  window->SetFullscreen(false);
  EXPECT_FALSE(window->IsFullscreen());
}

TEST(WindowTest, CreationRefusedWithoutAnInitialisedContextOrWithoutASize) {
  UseVideoDriver("offscreen");
  testing::ScopedLogCapture log;
  // Initialize() is deliberately not called on this one; creation must return null and log the
  // reason.
  SDLWindowedAppContext uninitialised;
  EXPECT_EQ(Window::Create(uninitialised, "t", 320, 200), nullptr);
  EXPECT_TRUE(log.Contains("SDL context is not initialised", spdlog::level::err));
  SDLWindowedAppContext context;
  ASSERT_TRUE(context.Initialize());
  // One zero dimension is enough for a refusal, even with a valid height.
  EXPECT_EQ(Window::Create(context, "t", 0, 200), nullptr);
  EXPECT_TRUE(log.Contains("with a size of 0x200", spdlog::level::err));
}

TEST(WindowTest, DummyDriverGivesAWindowWithoutPresentation) {
  UseVideoDriver("dummy");
  testing::ScopedLogCapture log;
  SDLWindowedAppContext context;
  ASSERT_TRUE(context.Initialize());
  auto window = WindowSDL::Create(context, "t", 320, 200);
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(window->has_opengl());
  // Lacking OpenGL does not make opening fail: the window works, and just presenting to it is
  // refused.
  EXPECT_TRUE(window->Open());
  Presenter presenter(context);
  window->SetPresenter(&presenter);
  EXPECT_FALSE(presenter.HasSurface());
  // Painting without a surface reports failure through its result and the log, so a caller can
  // carry on.
  EXPECT_FALSE(presenter.PaintAndPresentFromUIThread());
  EXPECT_TRUE(log.Contains("has no OpenGL surface", spdlog::level::err));
  // The presenter is a local declared after the window and is destroyed first, so the window must
  // have let go of it by then.
  window->Close();
  EXPECT_EQ(window->presenter(), nullptr);
}

}  // namespace
}  // namespace loom::ui
