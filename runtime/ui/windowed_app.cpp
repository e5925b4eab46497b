/*
 * Stores an application's context, name and usage text, and pairs positional arguments with the
 * option names declared beforehand.
 */
#include "runtime/ui/windowed_app.h"

#include <algorithm>

namespace loom::ui {

WindowedApp::WindowedApp(WindowedAppContext& app_context, std::string_view name,
                         std::string_view usage)
    : app_context_(app_context), name_(name), usage_(usage) {}

WindowedApp::~WindowedApp() = default;

void WindowedApp::SetPositionalArguments(const std::vector<std::string>& arguments) {
  std::map<std::string, std::string> map;
  // With two names and three arguments the third is dropped; a name without an argument gets no
  // entry.
  size_t count = std::min(positional_option_names_.size(), arguments.size());
  for (size_t i = 0; i < count; ++i) {
    map[positional_option_names_[i]] = arguments[i];
  }
  option_map_ = std::move(map);
}

}  // namespace loom::ui
