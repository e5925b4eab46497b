// runtime/ui: the application object a process entry drives: initialise, run the UI loop,
// destroy. An application belongs to one context and posts its UI work through it.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace loom::ui {

class WindowedAppContext;

class WindowedApp {
 public:
  WindowedApp(const WindowedApp&) = delete;
  WindowedApp& operator=(const WindowedApp&) = delete;
  virtual ~WindowedApp();

  // Builds everything; false means start-up failed and the loop is not entered.
  virtual bool OnInitialize() = 0;
  // Tears down after the loop (also after a failed OnInitialize).
  virtual void OnDestroy() {}

  WindowedAppContext& app_context() const { return app_context_; }
  // The application id: configuration and log file stem, first window title.
  const std::string& GetName() const { return name_; }
  const std::string& GetUsage() const { return usage_; }

  const std::vector<std::string>& positional_option_names() const {
    return positional_option_names_;
  }
  const std::map<std::string, std::string>& option_map() const { return option_map_; }
  void SetOptionMap(std::map<std::string, std::string> option_map) {
    option_map_ = std::move(option_map);
  }
  // Files positional arguments under the declared names, pair by pair while both last; a later
  // equal name overwrites an earlier one. Replaces the option map.
  void SetPositionalArguments(const std::vector<std::string>& arguments);

 protected:
  WindowedApp(WindowedAppContext& app_context, std::string_view name, std::string_view usage = {});

  void AddPositionalOption(std::string_view name) { positional_option_names_.emplace_back(name); }

 private:
  WindowedAppContext& app_context_;
  std::string name_;
  std::string usage_;
  std::vector<std::string> positional_option_names_;
  std::map<std::string, std::string> option_map_;
};

}  // namespace loom::ui
