// sdk/share/loomwork: whether the game may take controller and keyboard input now, or the
// overlays have it. The input system asks from its own threads; everything read is atomic.
#pragma once

namespace loom {

namespace ui {
class ImGuiDrawer;
}

// False while the drawer captures input (an overlay field takes typed text); while one of the
// toggled overlays (debug, console, settings, achievements) is open, false as long as ImGui
// wants the keyboard or the pointer; otherwise true. The FPS counter does not count.
bool IsGameInputActive(const ui::ImGuiDrawer* imgui_drawer, bool toggled_overlay_open);

}  // namespace loom
