// runtime/ui: the settings overlay: every flag with its group, value and help, and the
// configuration file they are saved to.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/ui/imgui_dialog.h"

namespace loom::ui {

struct FlagView {
  std::string group;
  std::string name;
  std::string value;
  std::string default_value;
  std::string help;
};

// Lists the flags as they stand; called on the UI thread on every frame the dialog draws.
using FlagLister = std::function<std::vector<FlagView>()>;

class SettingsDialog final : public ImGuiDialog {
 public:
  SettingsDialog(ImGuiDrawer* imgui_drawer, std::filesystem::path config_path,
                 FlagLister flag_lister);
  ~SettingsDialog() override;

  const std::filesystem::path& config_path() const { return config_path_; }

 protected:
  void OnDraw(ImGuiIO& io) override;

 private:
  std::filesystem::path config_path_;
  std::string config_path_text_;
  FlagLister flag_lister_;
  struct Filter;
  std::unique_ptr<Filter> filter_;
};

}  // namespace loom::ui
