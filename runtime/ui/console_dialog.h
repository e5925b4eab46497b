// runtime/ui: the console overlay: the captured log lines, newest at the bottom, with a filter.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "runtime/ui/imgui_dialog.h"
#include "runtime/ui/log_line_source.h"

namespace loom::ui {

class ConsoleDialog final : public ImGuiDialog {
 public:
  // As many lines as the capture keeps.
  static constexpr size_t kMaxLines = 2048;

  ConsoleDialog(ImGuiDrawer* imgui_drawer, std::shared_ptr<const LogLineSource> source);
  ~ConsoleDialog() override;

  // The lines the console holds now, oldest first (fetched on every frame drawn).
  const std::deque<LogLine>& lines() const { return lines_; }
  // Takes the lines captured since the last fetch; done at the start of every frame.
  void FetchNewLines();

 protected:
  void OnDraw(ImGuiIO& io) override;

 private:
  std::shared_ptr<const LogLineSource> source_;
  uint64_t seen_total_ = 0;
  std::deque<LogLine> lines_;
  std::vector<LogLine> fetched_;
  bool auto_scroll_ = true;
  bool scroll_to_bottom_ = true;
  // ImGuiTextFilter, kept out of the header.
  struct Filter;
  std::unique_ptr<Filter> filter_;
};

}  // namespace loom::ui
