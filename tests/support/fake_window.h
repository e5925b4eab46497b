// tests/support: a window whose sizes, DPI, open state and focus the test chooses.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/ui/window.h"

namespace fwk::test {

class FakeWindow final : public loom::ui::Window {
 public:
  explicit FakeWindow(loom::ui::WindowedAppContext& context) : Window(context, "fake") {}
  bool Open() override { return true; }
  void Close() override {}
  bool SetTitle(std::string_view) override { return true; }
  bool SetIcon(const void*, size_t) override { return true; }
  void SetFullscreen(bool) override {}
  uint32_t GetActualPhysicalWidth() const override { return width; }
  uint32_t GetActualPhysicalHeight() const override { return height; }
  uint32_t GetActualLogicalWidth() const override { return 0; }
  uint32_t GetActualLogicalHeight() const override { return 0; }
  uint32_t GetDpi() const override { return dpi; }
  void SetPresenter(loom::ui::Presenter*) override {}

  // Open and focused, as a window the player is using.
  void OpenWithFocus() {
    is_open_ = true;
    has_focus_ = true;
  }

  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t dpi = 0;
};

}  // namespace fwk::test
