// runtime/ui: modal message boxes for the few things a player must be told before the game has
// a screen (a missing plug-in, a missing game file). Without a display the text goes to the log
// instead, so a headless run never waits on a box nobody can see.
#pragma once

#include <functional>
#include <string_view>

namespace loom::ui {

enum class SimpleMessageBoxType : int {
  kHelp = 0,
  kWarning = 1,
  kError = 2,
};

// Shows the box and returns when it is dismissed; logs the text and returns at once when there
// is no display (the offscreen or dummy video driver, or no display server).
void ShowSimpleMessageBox(SimpleMessageBoxType type, std::string_view message);
// The same with the caption given instead of the one of the type.
void ShowMessageBox(SimpleMessageBoxType type, std::string_view caption, std::string_view message);

// Answers every box in place of the system while it lives (tests, tools); nests, the innermost
// answering. Not thread-safe against boxes shown meanwhile: install it before the code under
// test runs.
class ScopedMessageBoxHandler {
 public:
  using Handler = std::function<void(SimpleMessageBoxType type, std::string_view message)>;
  using CaptionedHandler = std::function<void(SimpleMessageBoxType type, std::string_view caption,
                                              std::string_view message)>;
  explicit ScopedMessageBoxHandler(Handler handler);
  explicit ScopedMessageBoxHandler(CaptionedHandler handler);
  ScopedMessageBoxHandler(const ScopedMessageBoxHandler&) = delete;
  ScopedMessageBoxHandler& operator=(const ScopedMessageBoxHandler&) = delete;
  ~ScopedMessageBoxHandler();

 private:
  friend void ShowMessageBox(SimpleMessageBoxType type, std::string_view caption,
                             std::string_view message);
  CaptionedHandler handler_;
  ScopedMessageBoxHandler* previous_;
};

}  // namespace loom::ui
