#include "runtime/ui/sdl_windowed_app_context.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string_view>

#include "runtime/ui/ui_log.h"
#include "runtime/ui/window_sdl.h"
#include "runtime/ui/x11_errors.h"

namespace loom::ui {

namespace {
constexpr uint32_t kSdlContextSubsystems = SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER;

// How often a headless loop pumps SDL when nothing was pushed: signals (a terminal's interrupt
// becomes SDL_QUIT) and device changes are found by pumping.
constexpr std::chrono::milliseconds kHeadlessPumpInterval{10};

// Video drivers with no window system, whose SDL_WaitEvent polls every millisecond.
bool DriverHasNoEventWait(const char* driver) {
  const std::string_view name = driver != nullptr ? driver : "";
  return name == "offscreen" || name == "dummy";
}
}  // namespace

SDLWindowedAppContext::SDLWindowedAppContext() = default;

SDLWindowedAppContext::~SDLWindowedAppContext() {
  // Posts from other threads must stop before the SDL queue they push to goes away.
  ClosePendingFunctions();
  if (pumped_loop_) {
    SDL_DelEventWatch(&SDLWindowedAppContext::CountPushedEvent, this);
  }
  if (initialized_) {
    SDL_QuitSubSystem(kSdlContextSubsystems);
  }
}

bool SDLWindowedAppContext::Initialize() {
  if (initialized_) {
    return true;
  }
  // Closing the last window is the application's business (its listeners decide), not a quit;
  // SDL_QUIT then means an outside request such as a terminal's interrupt.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // Before the video starts: an error reply of the X display during it (a driver that cannot
  // make a context) is logged instead of ending the process.
  InstallX11ErrorHandlers();
  if (SDL_InitSubSystem(kSdlContextSubsystems) != 0) {
    UiLogger().error("SDL initialisation failed: {}", SDL_GetError());
    return false;
  }
  wake_event_type_ = SDL_RegisterEvents(1);
  if (wake_event_type_ == static_cast<uint32_t>(-1)) {
    UiLogger().error("SDL initialisation failed: no user event left for posted work");
    SDL_QuitSubSystem(kSdlContextSubsystems);
    return false;
  }
  initialized_ = true;
  pumped_loop_ = DriverHasNoEventWait(SDL_GetCurrentVideoDriver());
  if (pumped_loop_) {
    SDL_AddEventWatch(&SDLWindowedAppContext::CountPushedEvent, this);
  }
  // Work posted before there was a queue to wake is run by the first turn of the loop.
  NotifyUILoopOfPendingFunctions();
  // Loaded once and kept to the end of the process, on purpose: unloading it with the last
  // window makes the system's GL driver go away with memory of its own still in use, and every
  // new window would start the driver again.
  has_opengl_ = SDL_GL_LoadLibrary(nullptr) == 0;
  if (has_opengl_) {
    UiLogger().debug("SDL video driver: {}", SDL_GetCurrentVideoDriver());
  } else {
    UiLogger().warn("The video driver '{}' offers no OpenGL ({}); windows cannot present",
                    SDL_GetCurrentVideoDriver(), SDL_GetError());
  }
  return true;
}

bool SDLWindowedAppContext::IsHeadless() const {
  return initialized_ && DriverHasNoEventWait(SDL_GetCurrentVideoDriver());
}

void SDLWindowedAppContext::NotifyUILoopOfPendingFunctions() {
  if (!initialized_) {
    // Nothing to wake; the work runs with the next ExecutePendingFunctionsFromUIThread.
    return;
  }
  SDL_Event event{};
  event.type = wake_event_type_;
  if (SDL_PushEvent(&event) < 0) {
    UiLogger().error("Could not wake the UI thread for posted work: {}", SDL_GetError());
  }
}

void SDLWindowedAppContext::PlatformQuitFromUIThread() {
  // The loop tests the quit state after every event it handles, and a quit is only ever asked
  // for on the UI thread, from inside such a handler or before the loop runs.
}

int SDLWindowedAppContext::CountPushedEvent(void* context, SDL_Event* event) {
  (void)event;
  auto* self = static_cast<SDLWindowedAppContext*>(context);
  {
    std::lock_guard lock(self->pushed_mutex_);
    ++self->pushed_;
  }
  self->pushed_changed_.notify_one();
  return 0;
}

int SDLWindowedAppContext::RunPumpedMessageLoop() {
  uint64_t seen = 0;
  bool pushed = false;
  while (!HasQuitFromUIThread()) {
    RunDueDelayedFunctionsFromUIThread();
    if (HasQuitFromUIThread()) {
      break;
    }
    SDL_Event event;
    if (SDL_PollEvent(&event)) {
      pushed = false;
      HandleEvent(event);
      continue;
    }
    if (pushed) {
      // The watch counts an event just before SDL queues it: look again shortly rather than
      // sleeping a whole interval past it.
      pushed = false;
      SDL_Delay(1);
      continue;
    }
    std::chrono::milliseconds wait = kHeadlessPumpInterval;
    if (auto due = TimeUntilNextDelayedFunction()) {
      wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(*due));
    }
    std::unique_lock lock(pushed_mutex_);
    pushed_changed_.wait_for(lock, wait, [&] { return pushed_ != seen; });
    pushed = pushed_ != seen;
    seen = pushed_;
  }
  return 0;
}

int SDLWindowedAppContext::RunMainMessageLoop() {
  if (!initialized_) {
    UiLogger().error("The UI loop cannot run: the SDL context is not initialised");
    return 1;
  }
  if (pumped_loop_) {
    return RunPumpedMessageLoop();
  }
  while (!HasQuitFromUIThread()) {
    RunDueDelayedFunctionsFromUIThread();
    if (HasQuitFromUIThread()) {
      break;
    }
    SDL_Event event;
    if (auto wait = TimeUntilNextDelayedFunction()) {
      // Woken by the next event or when the next delayed call is due, whichever comes first.
      auto ms = std::chrono::ceil<std::chrono::milliseconds>(*wait).count();
      if (SDL_WaitEventTimeout(&event, static_cast<int>(std::min<int64_t>(ms, INT32_MAX)))) {
        HandleEvent(event);
      }
      continue;
    }
    if (!SDL_WaitEvent(&event)) {
      UiLogger().error("Waiting for SDL events failed: {}", SDL_GetError());
      return 1;
    }
    HandleEvent(event);
  }
  return 0;
}

int SDLWindowedAppContext::PumpEventsFromUIThread() {
  if (!initialized_) {
    return 0;
  }
  RunDueDelayedFunctionsFromUIThread();
  int handled = 0;
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    HandleEvent(event);
    ++handled;
  }
  return handled;
}

void SDLWindowedAppContext::HandleEvent(const SDL_Event& event) {
  if (event.type == wake_event_type_) {
    AcknowledgePendingFunctionsNotification();
    ExecutePendingFunctionsFromUIThread(false);
    return;
  }
  if (event.type == SDL_QUIT) {
    CloseAllWindowsForQuitRequest();
    return;
  }
  uint32_t window_id = WindowSDL::EventWindowId(event);
  if (window_id == 0) {
    return;
  }
  for (WindowSDL* window : windows_) {
    if (window->sdl_window_id() == window_id) {
      window->HandleSDLEvent(event);
      return;
    }
  }
}

void SDLWindowedAppContext::CloseAllWindowsForQuitRequest() {
  UiLogger().info("Quit requested by the system");
  if (windows_.empty()) {
    QuitFromUIThread();
    return;
  }
  // Closing follows the same road as the user closing each window, so listeners that end the
  // process on close (or refuse to close) behave the same either way.
  std::vector<WindowSDL*> snapshot = windows_;
  for (WindowSDL* window : snapshot) {
    if (IsRegistered(window)) {
      window->RequestClose();
    }
  }
}

void SDLWindowedAppContext::RegisterWindow(WindowSDL* window) {
  if (!IsRegistered(window)) {
    windows_.push_back(window);
  }
}

void SDLWindowedAppContext::UnregisterWindow(WindowSDL* window) {
  windows_.erase(std::remove(windows_.begin(), windows_.end(), window), windows_.end());
}

bool SDLWindowedAppContext::IsRegistered(const WindowSDL* window) const {
  return std::find(windows_.begin(), windows_.end(), window) != windows_.end();
}

}  // namespace loom::ui
