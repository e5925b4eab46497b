// project/src/title_version.h: the port's small overlay on the UI thread. It draws the version
// text in the bottom-left corner of the picture while the title screen is shown, and publishes
// for the game's threads whether a gamepad is connected (asked of SDL at most every 250 ms) and
// whether the overlays want the input this frame.
#pragma once

#include <atomic>
#include <cstdint>

#include "game/port/port_services.h"
#include "runtime/ui/imgui_dialog.h"

struct ImFont;

namespace fwk {

// 1 while SDL reports at least one gamepad; the game's prompt texts and labels read it.
using game::g_gamepadConnected;
// 1 while ImGui wants the keyboard or the mouse, or an overlay window takes input.
extern std::atomic<uint8_t> g_imguiWantsInput;

inline constexpr const char* kTitleVersionText = "v0.9";

// Where the version text goes in a display of W x H for the picture aspect: 24 and 40 units of
// the 720-line picture in from its bottom-left corner, 18 units high.
struct TitleVersionPlacement {
  float x = 0;
  float y = 0;
  float font_size = 0;
  float unit = 0;  // the shadow's offset
};
TitleVersionPlacement PlaceTitleVersion(float display_width, float display_height, float aspect);

class FwkTitleVersion final : public loom::ui::ImGuiDialog {
 public:
  static constexpr uint64_t kGamepadCheckIntervalNs = 250'000'000;

  // `font` may be null: the current ImGui font is used then.
  FwkTitleVersion(loom::ui::ImGuiDrawer* imgui_drawer, ImFont* font);

 protected:
  void OnDraw(ImGuiIO& io) override;

 private:
  ImFont* font_;
  uint64_t next_gamepad_check_ns_ = 0;
};

}  // namespace fwk
