/*
 * Draws a table of flags in an ImGui window, building it anew on each draw. The lister supplies a
 * fresh vector, which is sorted, narrowed by the filter text and written out row by row. Between
 * frames the dialog keeps the filter text but not the flags, so a changed value shows on the next
 * draw.
 */
#include "runtime/ui/settings_dialog.h"

#include <imgui.h>

#include <algorithm>

namespace loom::ui {

struct SettingsDialog::Filter {
  ImGuiTextFilter text;
};

// config_path_text_ is built from config_path_, not from the moved-from parameter, so config_path_
// must stay declared before it in the class.
SettingsDialog::SettingsDialog(ImGuiDrawer* imgui_drawer, std::filesystem::path config_path,
                               FlagLister flag_lister)
    : ImGuiDialog(imgui_drawer),
      config_path_(std::move(config_path)),
      config_path_text_(config_path_.string()),
      flag_lister_(std::move(flag_lister)),
      filter_(std::make_unique<Filter>()) {}

// Defaulted here, where Filter is complete, because the unique_ptr must be able to delete it.
SettingsDialog::~SettingsDialog() = default;

void SettingsDialog::OnDraw(ImGuiIO& io) {
  // The 0.5 pivot centres the window: a 1920 by 1080 display gets a 1344 by 756 window around
  // (960, 540). After first use the user's own placement holds.
  ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f),
                          ImGuiCond_FirstUseEver, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(io.DisplaySize.x * 0.7f, io.DisplaySize.y * 0.7f),
                           ImGuiCond_FirstUseEver);
  if (ImGui::Begin("Settings", nullptr, ImGuiWindowFlags_NoSavedSettings)) {
    ImGui::TextWrapped("Configuration file: %s",
                       config_path_text_.empty() ? "(none)" : config_path_text_.c_str());
    filter_->text.Draw("Filter", 240.0f);
    std::vector<FlagView> flags;
    if (flag_lister_) {
      flags = flag_lister_();
    }
    // Group first, then name within the group; full ties keep the lister's order.
    std::stable_sort(flags.begin(), flags.end(), [](const FlagView& a, const FlagView& b) {
      return a.group != b.group ? a.group < b.group : a.name < b.name;
    });
    constexpr ImGuiTableFlags kTableFlags = ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV |
                                            ImGuiTableFlags_ScrollY | ImGuiTableFlags_Resizable |
                                            ImGuiTableFlags_SizingStretchProp;
    if (ImGui::BeginTable("##flags", 4, kTableFlags)) {
      ImGui::TableSetupScrollFreeze(0, 1);
      ImGui::TableSetupColumn("Group", ImGuiTableColumnFlags_WidthStretch, 0.8f);
      ImGui::TableSetupColumn("Flag", ImGuiTableColumnFlags_WidthStretch, 1.4f);
      ImGui::TableSetupColumn("Value", ImGuiTableColumnFlags_WidthStretch, 1.0f);
      ImGui::TableSetupColumn("Description", ImGuiTableColumnFlags_WidthStretch, 2.6f);
      ImGui::TableHeadersRow();
      for (const FlagView& flag : flags) {
        // A row stays when its name or its group passes; an empty filter passes every row.
        if (!filter_->text.PassFilter(flag.name.c_str()) &&
            !filter_->text.PassFilter(flag.group.c_str())) {
          continue;
        }
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(flag.group.c_str());
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(flag.name.c_str());
        ImGui::TableNextColumn();
        // A value changed from its default stands out.
        if (flag.value != flag.default_value) {
          ImGui::TextColored(ImVec4(1.0f, 0.85f, 0.35f, 1.0f), "%s", flag.value.c_str());
        } else {
          ImGui::TextUnformatted(flag.value.c_str());
        }
        ImGui::TableNextColumn();
        ImGui::TextWrapped("%s", flag.help.c_str());
      }
      ImGui::EndTable();
    }
  }
  // ImGui wants End even when Begin returned false, whereas EndTable belongs only after a
  // BeginTable that returned true.
  ImGui::End();
}

}  // namespace loom::ui
