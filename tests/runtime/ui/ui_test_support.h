// Shared set-up for the window layer's tests: log capture and an SDL context with one window on
// the offscreen video driver (each test runs in a process of its own, so the driver can be
// chosen per test).
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/ui/presenter.h"
#include "runtime/ui/sdl_windowed_app_context.h"
#include "runtime/ui/window_sdl.h"

namespace loom::ui::testing {

// Collects the lines written to spdlog's default logger (where the window layer logs until the
// logging set-up names its category) while it lives.
class ScopedLogCapture {
 public:
  ScopedLogCapture() : sink_(std::make_shared<Sink>()) {
    spdlog::default_logger_raw()->sinks().push_back(sink_);
    previous_level_ = spdlog::default_logger_raw()->level();
    spdlog::default_logger_raw()->set_level(spdlog::level::trace);
  }
  ~ScopedLogCapture() {
    auto& sinks = spdlog::default_logger_raw()->sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
    spdlog::default_logger_raw()->set_level(previous_level_);
  }
  ScopedLogCapture(const ScopedLogCapture&) = delete;
  ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

  std::vector<std::string> Lines() const {
    std::lock_guard lock(sink_->lines_mutex);
    return sink_->lines;
  }
  bool Contains(const std::string& text, spdlog::level::level_enum level) const {
    std::lock_guard lock(sink_->lines_mutex);
    for (size_t i = 0; i < sink_->lines.size(); ++i) {
      if (sink_->levels[i] == level && sink_->lines[i].find(text) != std::string::npos) {
        return true;
      }
    }
    return false;
  }

 private:
  struct Sink : spdlog::sinks::base_sink<std::mutex> {
    void sink_it_(const spdlog::details::log_msg& msg) override {
      std::lock_guard lock(lines_mutex);
      lines.emplace_back(msg.payload.data(), msg.payload.size());
      levels.push_back(msg.level);
    }
    void flush_() override {}
    mutable std::mutex lines_mutex;
    std::vector<std::string> lines;
    std::vector<spdlog::level::level_enum> levels;
  };
  std::shared_ptr<Sink> sink_;
  spdlog::level::level_enum previous_level_;
};

// Chooses SDL's video driver for this process; call before the context initialises.
inline void UseVideoDriver(const char* driver) { setenv("SDL_VIDEODRIVER", driver, 1); }

// A context with one open window, and a presenter on it when `with_presenter`.
struct WindowFixture {
  explicit WindowFixture(uint32_t width = 640, uint32_t height = 360, bool with_presenter = true) {
    EXPECT_TRUE(context.Initialize());
    window = WindowSDL::Create(context, "Test window", width, height);
    EXPECT_NE(window, nullptr);
    if (!window) {
      return;
    }
    EXPECT_TRUE(window->Open());
    if (with_presenter) {
      presenter = std::make_unique<Presenter>(context);
      window->SetPresenter(presenter.get());
    }
    context.PumpEventsFromUIThread();
  }
  ~WindowFixture() {
    if (window) {
      window->SetPresenter(nullptr);
    }
    presenter.reset();
    window.reset();
  }

  // Delivers an event as SDL would, through the context's queue.
  void Push(SDL_Event event) {
    SDL_PushEvent(&event);
    context.PumpEventsFromUIThread();
  }
  SDL_Event KeyEvent(uint32_t type, SDL_Scancode scancode, uint16_t mod = 0, bool repeat = false) {
    SDL_Event event{};
    event.type = type;
    event.key.windowID = window->sdl_window_id();
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
    event.key.keysym.mod = mod;
    return event;
  }
  SDL_Event WindowEvent(uint8_t window_event) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = window->sdl_window_id();
    event.window.event = window_event;
    return event;
  }

  SDLWindowedAppContext context;
  std::unique_ptr<WindowSDL> window;
  std::unique_ptr<Presenter> presenter;
};

}  // namespace loom::ui::testing
