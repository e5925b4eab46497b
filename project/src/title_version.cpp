/*
 * Each draw of this dialog first refreshes the gamepad flag when its check is due, then stores
 * whether the overlays want input, and last draws the version text if the title screen is up. The
 * flags are atomics, so other threads can read them without a lock. The text's place is worked out
 * apart from the drawing, from the display size and picture aspect alone.
 */
#include "project/src/title_version.h"

#include <SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>

#include "project/src/display_settings.h"
#include "project/src/port_adaptations.h"

namespace fwk {

std::atomic<uint8_t> g_imguiWantsInput{0};

namespace {

constexpr ImU32 kShadowColour = 0xD2000000;
constexpr ImU32 kTextColour = 0xF0F3E9BC;

bool AnyGamepadConnected() {
  if (!SDL_WasInit(SDL_INIT_JOYSTICK)) return false;
  const int count = SDL_NumJoysticks();
  for (int i = 0; i < count; ++i) {
    if (SDL_IsGameController(i)) return true;
  }
  return false;
}

// An overlay window that is up and takes some input (unlike the frame counter's notice).
bool InputWindowActive() {
  const ImGuiContext* context = ImGui::GetCurrentContext();
  if (!context) return false;
  for (const ImGuiWindow* window : context->Windows) {
    // ImGui opens its implicit "Debug" window every frame whether or not anything is drawn in it.
    if (window->IsFallbackWindow) continue;
    // WasActive keeps a window that was up last frame counted before it is submitted again in this
    // one. NoInputs combines several flags, so a window that refuses only some input still counts.
    if ((window->Active || window->WasActive) && !window->Hidden &&
        (window->Flags & ImGuiWindowFlags_NoInputs) != ImGuiWindowFlags_NoInputs) {
      return true;
    }
  }
  return false;
}

}  // namespace

TitleVersionPlacement PlaceTitleVersion(float display_width, float display_height, float aspect) {
  float picture_height = 0;
  float left = 0;
  float bottom = 0;
  if (aspect > 0) {
    // Fits the picture inside the display. For 1920 x 1200 at 16:9, the full height would need a
    // width of 2133, so the height becomes 1080, with bars of 60 above and below: left is 0,
    // bottom 1140 and the unit 1.5, which puts the text at (36, 1080), 27 high.
    picture_height =
        aspect * display_height < display_width ? display_height : display_width / aspect;
    const float picture_width = std::min(aspect * display_height, display_width);
    left = (display_width - picture_width) / 2;
    bottom = picture_height + (display_height - picture_height) / 2;
  }
  const float unit = picture_height / 720.0f;
  return {left + 24 * unit, bottom - 40 * unit, 18 * unit, unit};
}

FwkTitleVersion::FwkTitleVersion(loom::ui::ImGuiDrawer* imgui_drawer, ImFont* font)
    : ImGuiDialog(imgui_drawer), font_(font) {}

void FwkTitleVersion::OnDraw(ImGuiIO& io) {
  const auto now = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                             std::chrono::steady_clock::now().time_since_epoch())
                                             .count());
  // The due time starts at 0, so the first draw checks at once.
  if (now >= next_gamepad_check_ns_) {
    g_gamepadConnected.exchange(AnyGamepadConnected() ? 1 : 0);
    next_gamepad_check_ns_ = now + kGamepadCheckIntervalNs;
  }

  const bool wants_input = io.WantCaptureKeyboard || io.WantCaptureMouse || InputWindowActive();
  // Stored before the returns below, so the flag stays current on other screens too.
  g_imguiWantsInput.store(wants_input ? 1 : 0);

  if (g_titleScreenActive.load() == 0) return;
  const float width = io.DisplaySize.x;
  const float height = io.DisplaySize.y;
  // Written as negated comparisons so that a NaN size is turned away as well.
  if (!(width > 0) || !(height > 0)) return;
  const TitleVersionPlacement place = PlaceTitleVersion(width, height, g_pictureAspect);
  ImFont* font = font_ ? font_ : ImGui::GetFont();
  ImDrawList* draw_list = ImGui::GetForegroundDrawList();
  // The shadow goes first, one unit right and down, so that the text covers it.
  draw_list->AddText(font, place.font_size, ImVec2(place.x + place.unit, place.y + place.unit),
                     kShadowColour, kTitleVersionText);
  draw_list->AddText(font, place.font_size, ImVec2(place.x, place.y), kTextColour,
                     kTitleVersionText);
}

}  // namespace fwk
