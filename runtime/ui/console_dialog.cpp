/*
 * Shows captured log lines in a scrolling window, coloured by level and optionally filtered. Each
 * drawn frame first copies the lines that arrived since the last fetch into the dialog's own
 * bounded queue, then draws from that queue. A pending-scroll flag, set by new lines or by the
 * Follow box, is consumed once the line area has been drawn.
 */
#include "runtime/ui/console_dialog.h"

#include <imgui.h>

#include "runtime/ui/imgui_drawer.h"

namespace loom::ui {

namespace {

ImVec4 ConsoleLevelColour(int level) {
  switch (level) {
    case 0:  // trace
      return ImVec4(0.55f, 0.55f, 0.55f, 1.0f);
    case 1:  // debug
      return ImVec4(0.75f, 0.75f, 0.75f, 1.0f);
    case 3:  // warning
      return ImVec4(1.0f, 0.85f, 0.35f, 1.0f);
    case 4:  // error
      return ImVec4(1.0f, 0.45f, 0.4f, 1.0f);
    case 5:  // critical
      return ImVec4(1.0f, 0.3f, 0.85f, 1.0f);
    // Level 2 and any value outside the listed ones share this near-white.
    default:
      return ImVec4(0.95f, 0.95f, 0.95f, 1.0f);
  }
}

}  // namespace

struct ConsoleDialog::Filter {
  ImGuiTextFilter text;
};

ConsoleDialog::ConsoleDialog(ImGuiDrawer* imgui_drawer, std::shared_ptr<const LogLineSource> source)
    : ImGuiDialog(imgui_drawer), source_(std::move(source)), filter_(std::make_unique<Filter>()) {
  FetchNewLines();
}

// Defined here because destroying the unique_ptr needs the complete Filter type, which the header
// only declares.
ConsoleDialog::~ConsoleDialog() = default;

void ConsoleDialog::FetchNewLines() {
  if (!source_) {
    return;
  }
  fetched_.clear();
  // The returned total is the starting point for the next fetch, so no line is taken twice.
  seen_total_ = source_->CopyLinesSince(seen_total_, fetched_);
  for (LogLine& line : fetched_) {
    lines_.push_back(std::move(line));
  }
  // Drops the oldest lines: 2040 held plus 20 new makes 2060, so 12 go.
  while (lines_.size() > kMaxLines) {
    lines_.pop_front();
  }
  // The lines were moved out, but the vector still has its elements, so it tells whether anything
  // arrived.
  if (!fetched_.empty() && auto_scroll_) {
    scroll_to_bottom_ = true;
  }
}

void ConsoleDialog::OnDraw(ImGuiIO& io) {
  FetchNewLines();
  // Lines arrive from any thread; keep looking while the console is open.
  if (imgui_drawer()) {
    imgui_drawer()->RequestAnimationFrame();
  }
  const float margin = 8.0f;
  ImGui::SetNextWindowPos(ImVec2(margin, io.DisplaySize.y * 0.5f), ImGuiCond_FirstUseEver);
  // On a 1600 x 1000 display this gives 1584 x 492 starting at y 500, leaving 8 free at the
  // bottom.
  ImGui::SetNextWindowSize(ImVec2(io.DisplaySize.x - 2 * margin, io.DisplaySize.y * 0.5f - margin),
                           ImGuiCond_FirstUseEver);
  if (ImGui::Begin("Console", nullptr, ImGuiWindowFlags_NoSavedSettings)) {
    filter_->text.Draw("Filter", 240.0f);
    ImGui::SameLine();
    // Checkbox returns true only in the frame it is toggled; the second test limits the jump to
    // switching it on.
    if (ImGui::Checkbox("Follow", &auto_scroll_) && auto_scroll_) {
      scroll_to_bottom_ = true;
    }
    ImGui::SameLine();
    ImGui::TextDisabled("%zu lines", lines_.size());
    ImGui::Separator();
    if (ImGui::BeginChild("##console_lines", ImVec2(0, 0), false,
                          ImGuiWindowFlags_HorizontalScrollbar)) {
      auto draw_line = [](const LogLine& line) {
        ImGui::PushStyleColor(ImGuiCol_Text, ConsoleLevelColour(line.level));
        ImGui::TextUnformatted(line.text.c_str(), line.text.c_str() + line.text.size());
        ImGui::PopStyleColor();
      };
      if (filter_->text.IsActive()) {
        for (const LogLine& line : lines_) {
          if (filter_->text.PassFilter(line.text.c_str(), line.text.c_str() + line.text.size())) {
            draw_line(line);
          }
        }
      } else {
        // Without a filter only the visible rows are submitted, by index. The filtered branch must
        // test each line, since the number that pass is not known beforehand.
        ImGuiListClipper clipper;
        clipper.Begin(int(lines_.size()));
        while (clipper.Step()) {
          for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            draw_line(lines_[size_t(i)]);
          }
        }
      }
      // Must follow the last line, as it scrolls to the current cursor position. While the window
      // is collapsed the flag stays set and takes effect when it opens.
      if (scroll_to_bottom_) {
        ImGui::SetScrollHereY(1.0f);
        scroll_to_bottom_ = false;
      }
    }
    ImGui::EndChild();
  }
  ImGui::End();
}

}  // namespace loom::ui
