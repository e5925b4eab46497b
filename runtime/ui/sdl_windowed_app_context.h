// runtime/ui: the windowed application context on SDL2. The SDL event queue is the UI thread's
// message loop; work posted from other threads wakes it through an SDL user event.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "runtime/ui/windowed_app_context.h"

union SDL_Event;

namespace loom::ui {

class WindowSDL;

class SDLWindowedAppContext final : public WindowedAppContext {
 public:
  SDLWindowedAppContext();
  ~SDLWindowedAppContext() override;

  // Starts SDL's video, event and timer subsystems on this (the UI) thread. False, with a log
  // line naming SDL's reason, when SDL cannot start (for example an unknown video driver).
  bool Initialize();
  bool IsInitialized() const { return initialized_; }
  // Whether the video driver offers OpenGL; windows are made with it when it does.
  bool has_opengl() const { return has_opengl_; }
  // Initialised on a video driver with no display (offscreen, dummy): nobody sees a window.
  bool IsHeadless() const;

  // Runs the UI thread's loop: window events, input and posted work, until QuitFromUIThread.
  // Returns the loop's exit code, 0 when it ended through a quit request, 1 when the context
  // was never initialised or SDL's queue failed.
  int RunMainMessageLoop();

  // Handles the events already queued (posted work included) without waiting for more; for
  // callers that drive the UI thread themselves, such as tests. Returns how many it handled.
  int PumpEventsFromUIThread();

  // For WindowSDL: events are routed to the windows registered here.
  void RegisterWindow(WindowSDL* window);
  void UnregisterWindow(WindowSDL* window);

 protected:
  void NotifyUILoopOfPendingFunctions() override;
  void PlatformQuitFromUIThread() override;

 private:
  void HandleEvent(const SDL_Event& event);
  // The loop's wait on a video driver that offers no wait of its own (offscreen, dummy).
  int RunPumpedMessageLoop();
  static int CountPushedEvent(void* context, SDL_Event* event);
  void CloseAllWindowsForQuitRequest();
  bool IsRegistered(const WindowSDL* window) const;

  bool initialized_ = false;
  bool has_opengl_ = false;
  uint32_t wake_event_type_ = 0;
  std::vector<WindowSDL*> windows_;
  // Headless video drivers have no event wait of their own, and SDL then polls its queue every
  // millisecond, which keeps a core busy for a window nobody sees. There the loop sleeps until
  // an event is pushed (counted by an event watch) or the next delayed call is due, and pumps
  // SDL's own sources (signals, devices) every kHeadlessPumpInterval.
  bool pumped_loop_ = false;
  std::mutex pushed_mutex_;
  std::condition_variable pushed_changed_;
  uint64_t pushed_ = 0;
};

}  // namespace loom::ui
