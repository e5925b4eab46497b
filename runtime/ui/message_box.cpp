/*
 * Routes a message to one of three places: the innermost installed handler, the log when the video
 * driver is headless, or an SDL message box. ShowSimpleMessageBox only picks a caption and passes
 * on to ShowMessageBox, which makes the choice. Handlers form a stack through g_messageBoxHandler
 * and each one's previous_ pointer.
 */
#include "runtime/ui/message_box.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/ui/ui_log.h"

namespace loom::ui {

namespace {

ScopedMessageBoxHandler* g_messageBoxHandler = nullptr;

bool IsHeadlessVideoDriver(const char* driver) {
  return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

bool HasNoDisplay() {
  // Once video is initialised the driver in use decides; before that only the environment variable
  // can tell. An unset variable counts as having a display.
  if (SDL_WasInit(SDL_INIT_VIDEO)) {
    return IsHeadlessVideoDriver(SDL_GetCurrentVideoDriver());
  }
  return IsHeadlessVideoDriver(std::getenv("SDL_VIDEODRIVER"));
}

const char* MessageBoxTitle(SimpleMessageBoxType type) {
  switch (type) {
    case SimpleMessageBoxType::kHelp:
      return "Information";
    case SimpleMessageBoxType::kWarning:
      return "Warning";
    case SimpleMessageBoxType::kError:
    default:
      return "Error";
  }
}

void LogMessageBox(SimpleMessageBoxType type, std::string_view message, std::string_view why) {
  spdlog::level::level_enum level = type == SimpleMessageBoxType::kError     ? spdlog::level::err
                                    : type == SimpleMessageBoxType::kWarning ? spdlog::level::warn
                                                                             : spdlog::level::info;
  ui::UiLogger().log(level, "Message box not shown ({}): {}", why, message);
}

}  // namespace

// An empty Handler must become an empty CaptionedHandler: a lambda wrapped around it would look
// callable and throw std::bad_function_call when a box is shown.
ScopedMessageBoxHandler::ScopedMessageBoxHandler(Handler handler)
    : ScopedMessageBoxHandler(
          handler ? CaptionedHandler([handler = std::move(handler)](
                                         SimpleMessageBoxType type, std::string_view,
                                         std::string_view message) { handler(type, message); })
                  : CaptionedHandler()) {}

ScopedMessageBoxHandler::ScopedMessageBoxHandler(CaptionedHandler handler)
    : handler_(std::move(handler)), previous_(g_messageBoxHandler) {
  g_messageBoxHandler = this;
}

// Restoring previous_ is right only if handlers are destroyed in reverse order of creation, as
// nested scopes do.
ScopedMessageBoxHandler::~ScopedMessageBoxHandler() { g_messageBoxHandler = previous_; }

void ShowSimpleMessageBox(SimpleMessageBoxType type, std::string_view message) {
  ShowMessageBox(type, MessageBoxTitle(type), message);
}

void ShowMessageBox(SimpleMessageBoxType type, std::string_view caption, std::string_view message) {
  // An innermost handler that is empty does not defer to an outer one; the box goes on to the log
  // or to SDL.
  if (g_messageBoxHandler && g_messageBoxHandler->handler_) {
    g_messageBoxHandler->handler_(type, caption, message);
    return;
  }
  if (HasNoDisplay()) {
    LogMessageBox(type, message, "no display");
    return;
  }
  uint32_t flags = type == SimpleMessageBoxType::kError     ? SDL_MESSAGEBOX_ERROR
                   : type == SimpleMessageBoxType::kWarning ? SDL_MESSAGEBOX_WARNING
                                                            : SDL_MESSAGEBOX_INFORMATION;
  std::string text(message);
  // SDL needs null-terminated strings, which a string_view does not promise, hence the copies.
  const std::string title(caption);
  if (SDL_ShowSimpleMessageBox(flags, title.c_str(), text.c_str(), nullptr) != 0) {
    LogMessageBox(type, message, SDL_GetError());
  }
}

}  // namespace loom::ui
