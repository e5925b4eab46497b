/*
 * Turns the port's display flags into a video mode, a window size, a crop and a render scale, and
 * writes the results back as runtime flags. ComputeWindowGeometry does the arithmetic and sets the
 * size flags, and ApplyAspectPresenter then passes on the crop from the geometry it filled in. At
 * start-up only flags are set; later changes also post window and presenter work to the UI thread,
 * since they may come from elsewhere. The flags themselves are the shared state, so a flag must be
 * written before the step that reads it.
 */
#include "project/src/display_settings.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "game/port/options_menu.h"
#include "project/src/flarewick_app.h"
#include "project/src/port/prompt_labels.h"
#include "runtime/cvar/cvar.h"
#include "runtime/logging/logging.h"
#include "runtime/system/graphics_system.h"
#include "runtime/ui/presenter.h"
#include "runtime/ui/window.h"
#include "runtime/ui/window_sdl.h"
#include "runtime/ui/windowed_app_context.h"

namespace fwk {

float g_pictureAspect = 16.0f / 9.0f;
std::string g_resolvedGraphicsApi;
std::mutex g_renderScaleMutex;

namespace {

constexpr uint32_t kMinimumHeight = 480;
constexpr uint32_t kMaximumHeight = 2302;
constexpr int kDefaultHeight = 720;

std::string Flag(std::string_view name) { return loom::cvar::GetFlagByName(name); }

bool SetFlag(std::string_view name, uint32_t value) {
  return loom::cvar::SetFlagByName(name, std::to_string(value));
}

// Puts a flag back to its default when it holds something else; true when it did.
bool ResetFlag(std::string_view name) {
  if (!loom::cvar::HasNonDefaultValue(name)) {
    return false;
  }
  // The default comes from the registry as text; a name without an entry is reported as no change.
  const std::optional<loom::cvar::FlagEntry> entry = loom::cvar::Registry::Default().FindFlag(name);
  return entry && loom::cvar::SetFlagByName(name, entry->default_value);
}

// The runtime's own text of the flag is compared, so "1" over "true" is no change.
bool SetFlagText(std::string_view name, std::string_view text) {
  const std::string before = Flag(name);
  return loom::cvar::SetFlagByName(name, text) && Flag(name) != before;
}

// Posts `work` to the host UI thread, where it finds the window (when there is one by then).
template <typename Work>
void PostToWindow(FlarewickApp* app, Work work) {
  app->app_context().CallInUIThreadDeferred([app, work] {
    if (loom::ui::Window* window = app->window()) work(*window);
  });
}

// The logical size of the window as a geometry computation left it.
void PostLogicalSize(FlarewickApp* app, const WindowGeometry& geometry) {
  PostToWindow(app, [width = geometry.window_width,
                     height = geometry.window_height](loom::ui::Window& window) {
    // The cast is unchecked, so the application's window has to be a WindowSDL.
    static_cast<loom::ui::WindowSDL&>(window).SetLogicalSize(width, height);
  });
}

void PostPresenterReload(FlarewickApp* app) {
  // The runtime, graphics system and presenter are looked up when the work runs, not when it is
  // posted; if one of them is missing by then, the reload is skipped.
  app->app_context().CallInUIThreadDeferred([app] {
    loom::Runtime* runtime = app->runtime();
    loom::system::GraphicsSystem* graphics = runtime ? runtime->graphics_system() : nullptr;
    if (loom::ui::Presenter* presenter = graphics ? graphics->presenter() : nullptr) {
      presenter->ReloadGuestOutputPaintConfigFromUIThread();
    }
  });
}

}  // namespace

bool TryParseInt(std::string_view text, int32_t& value) {
  if (text.empty()) {
    return false;
  }
  // strtol needs a terminated string, which a string_view does not promise, hence the copy.
  const std::string copy(text);
  char* end = nullptr;
  errno = 0;
  const long parsed = std::strtol(copy.c_str(), &end, 10);
  // The end check refuses trailing text, as in "720p". Where long has 64 bits, 3000000000 parses
  // without ERANGE and is caught by the INT32 bounds instead; where it has 32, ERANGE catches it.
  // On failure `value` is left untouched.
  if (end != copy.c_str() + copy.size() || errno == ERANGE || parsed < INT32_MIN ||
      parsed > INT32_MAX) {
    return false;
  }
  value = static_cast<int32_t>(parsed);
  return true;
}

std::string ChooseGraphicsApi(std::string_view backend_flag, const std::function<bool()>& probe) {
  const bool d3d12 = probe ? probe() : false;
  if (backend_flag == "vulkan") {
    return "vulkan";
  }
  if (backend_flag == "d3d12") {
    return "d3d12";
  }
  return d3d12 ? "d3d12" : "vulkan";
}

// Derives every size from the height, which is first clamped, so 0 becomes 480. At 16:9, without
// `force` and with video_mode_width at its default, the video mode flags are not written.
// `geometry` may be null when only the flags matter.
bool FlarewickApp::ComputeWindowGeometry(uint32_t height, WindowGeometry* geometry, bool force) {
  const bool four_by_three = Flag("fwk_aspect_ratio") == "4:3";
  const uint32_t h = std::clamp(height, kMinimumHeight, kMaximumHeight);
  // The 16:9 width is rounded to the nearest integer and then made even: 720 lines give 11524 / 9
  // = 1280, while 481 lines give 7700 / 9 = 855, which becomes 854.
  const uint32_t video_width = ((16 * h + 4) / 9) & ~1u;
  uint32_t window_width = video_width;
  uint32_t crop_x = 0;
  uint32_t crop_y = 0;
  float aspect = 16.0f / 9.0f;
  if (four_by_three) {
    // Rounded and made even in the same way: 1080 lines give 4321 / 3 = 1440, and 500 lines give
    // 667, which becomes 666.
    window_width = ((4 * h + 1) / 3) & ~1u;
    crop_x = 4;
    crop_y = 3;
    aspect = 4.0f / 3.0f;
  }

  bool changed = false;
  if (four_by_three || force || loom::cvar::HasNonDefaultValue("video_mode_width")) {
    // The video mode stays 16:9 even when the window is 4:3: at 1080 lines the picture is still
    // 1920x1080, the window is 1440x1080 and the crop accounts for the difference.
    changed |= SetFlag("video_mode_width", video_width);
    changed |= SetFlag("video_mode_height", h);
  }
  if (four_by_three) {
    changed |= SetFlag("window_width", window_width);
    changed |= SetFlag("window_height", h);
  } else {
    // A window size left over from 4:3 has to go, because GetCurrentWindowHeight and
    // CurrentResolutionIndex look at window_height before video_mode_height.
    changed |= ResetFlag("window_width");
    changed |= ResetFlag("window_height");
  }

  g_pictureAspect = aspect;
  if (geometry) {
    *geometry = WindowGeometry{video_width, h, window_width, h, crop_x, crop_y, aspect};
  }
  return changed;
}

int FlarewickApp::GetCurrentWindowHeight() {
  int32_t height = 0;
  if (!TryParseInt(Flag("window_height"), height) || height <= 0) {
    if (!TryParseInt(Flag("video_mode_height"), height)) {
      // TryParseInt leaves `height` alone on failure, so without this a value such as -5 read from
      // window_height would still be in it.
      height = kDefaultHeight;
    }
  }
  return height < 1 ? kDefaultHeight : height;
}

void FlarewickApp::ApplyAspectPresenter(const WindowGeometry& geometry) {
  loom::cvar::SetFlagByName("present_source_aspect", "0");
  // The 16:9 geometry carries a 0:0 crop, so calling this after leaving 4:3 also clears the
  // earlier crop.
  SetFlag("present_crop_aspect_x", geometry.crop_x);
  SetFlag("present_crop_aspect_y", geometry.crop_y);
  LOOM_LOG_INFO("core", "FWK: aspect {}, guest video mode {}x{}, window {}x{}, crop {}:{}",
                Flag("fwk_aspect_ratio"), geometry.video_width, geometry.video_height,
                geometry.window_width, geometry.window_height, geometry.crop_x, geometry.crop_y);
}

int FlarewickApp::EffectiveRenderScale() {
  int32_t scale = 0;
  // An out-of-range number is not clamped to the nearest end: "4" gives 1, not 3.
  if (!TryParseInt(Flag("fwk_render_scale"), scale) || scale < 1 || scale > 3) {
    return 1;
  }
  return scale;
}

// The caller holds g_renderScaleMutex. True means resolution_scale was written with a new value;
// an unreadable current value counts as 1, so a wanted scale of 1 then changes nothing.
bool FlarewickApp::ApplyRenderScaleLocked() {
  const int scale = EffectiveRenderScale();
  int32_t current = 0;
  if (!TryParseInt(Flag("resolution_scale"), current)) {
    current = 1;
  }
  if (current == scale) {
    return false;
  }
  if (!loom::cvar::SetFlagByName("resolution_scale", std::to_string(scale))) {
    return false;
  }
  LOOM_LOG_INFO("core", "FWK: render scale {}x", scale);
  if (g_flarewickApp && g_flarewickApp->runtime() && g_flarewickApp->runtime()->graphics_system()) {
    // ApplyResolutionScale is given no value, so the flag has to be in place before this call.
    g_flarewickApp->runtime()->graphics_system()->ApplyResolutionScale();
  }
  return true;
}

bool FlagIsOn(std::string_view name) {
  const std::string text = Flag(name);
  return text == "1" || text == "true";
}

// Heights are compared as text, so only the exact spellings select their row: "900" and "0720"
// both give 1.
uint32_t CurrentResolutionIndex() {
  std::string text = Flag("window_height");
  if (text.empty() || text == "0") text = Flag("video_mode_height");
  if (text.size() == 1 && text != "0") return 1;
  if (text == "720") return 0;
  if (text == "1080") return 1;
  if (text == "1440") return 2;
  if (text == "2160") return 3;
  return 1;
}

void SaveDisplayConfig() { SavePortConfig(); }

bool SetFlagAndSave(std::string_view name, std::string_view text) {
  const bool changed = SetFlagText(name, text);
  if (changed) SaveDisplayConfig();
  return changed;
}

void FlarewickApp::SetPcFullscreen(bool on) {
  FlarewickApp* app = g_flarewickApp;
  if (!app) return;
  SetFlagAndSave("fullscreen", on ? "true" : "false");
  // Posted whether or not the flag changed, so a window out of step with its flag is still
  // switched.
  PostToWindow(app, [on](loom::ui::Window& window) { window.SetFullscreen(on); });
}

bool FlarewickApp::SetPcVsync(bool on) {
  if (!g_flarewickApp) return false;
  // Immediate and relaxed FIFO presentation can both tear, so they are allowed only with vsync
  // off. They are set before SetFlagAndSave, whose save runs only when the vsync text itself
  // changed.
  if (g_resolvedGraphicsApi == "vulkan") {
    const char* allow = on ? "false" : "true";
    loom::cvar::SetFlagByName("vulkan_allow_present_mode_immediate", allow);
    loom::cvar::SetFlagByName("vulkan_allow_present_mode_fifo_relaxed", allow);
  }
  return SetFlagAndSave("vsync", on ? "true" : "false");
}

void FlarewickApp::ResizeWindow(uint32_t /*width*/, int32_t height) {
  FlarewickApp* app = g_flarewickApp;
  if (!app) return;
  WindowGeometry geometry;
  // The width argument is ignored because the width follows from the height and aspect. A negative
  // height is raised to 0 before the cast; otherwise it would wrap to a huge unsigned value and
  // clamp to the maximum instead of 480.
  bool changed = ComputeWindowGeometry(static_cast<uint32_t>(std::max(height, 0)), &geometry, true);
  {
    std::lock_guard lock(g_renderScaleMutex);
    changed |= ApplyRenderScaleLocked();
  }
  if (changed) SaveDisplayConfig();
  PostLogicalSize(app, geometry);
}

void FlarewickApp::SetPcGraphicsChoice(uint32_t row, uint32_t choice) {
  FlarewickApp* app = g_flarewickApp;
  const game::PcOptionRow* option = game::FindPcOptionRow(row);
  if (!app || !option || choice >= option->choiceCount) return;
  const std::string_view flag = option->flag;
  const std::string_view value = option->choices[choice].value;
  // Choosing the value already held stops here, with no reload, resize or save.
  if (!SetFlagText(flag, value)) return;
  if (flag == "present_effect") {
    PostPresenterReload(app);
  } else if (flag == "fwk_render_scale") {
    std::lock_guard lock(g_renderScaleMutex);
    ApplyRenderScaleLocked();
  } else if (flag == "fwk_aspect_ratio") {
    WindowGeometry geometry;
    // The new aspect is already in its flag, where ComputeWindowGeometry reads it. The line count
    // is kept and the window width changes: at 1080 lines, going to 4:3 takes it from 1920 to
    // 1440.
    ComputeWindowGeometry(static_cast<uint32_t>(GetCurrentWindowHeight()), &geometry, true);
    ApplyAspectPresenter(geometry);
    PostLogicalSize(app, geometry);
  }
  SaveDisplayConfig();
}

void FlarewickApp::SetGraphicsDefaults() {
  static constexpr std::pair<std::string_view, std::string_view> kDefaults[] = {
      {"fwk_render_scale", "1"},
      {"present_effect", "bilinear"},
      {"swap_post_effect", "none"},
      {"anisotropic_override", "-1"},
      {"present_dither", "false"},
      {"present_cas_additional_sharpness", "0"},
      {"present_fsr_sharpness_reduction", "0.2"},
      {"fwk_aspect_ratio", "16:9"},
  };
  for (const auto& [name, value] : kDefaults) loom::cvar::SetFlagByName(name, value);
  WindowGeometry geometry;
  // Must follow the loop, which puts the aspect flag back to 16:9. Resolution is not among the
  // defaults, so the current height is kept.
  ComputeWindowGeometry(static_cast<uint32_t>(GetCurrentWindowHeight()), &geometry, true);
  ApplyAspectPresenter(geometry);
  if (FlarewickApp* app = g_flarewickApp) {
    PostLogicalSize(app, geometry);
    PostPresenterReload(app);
  }
}

std::string ChooseGraphicsApiAtStart(const std::function<bool()>& probe) {
  std::string api = ChooseGraphicsApi(Flag("fwk_gpu_backend"), probe);
  // SetPcVsync tests this rather than fwk_gpu_backend, whose text may name neither API.
  g_resolvedGraphicsApi = api;
  LOOM_LOG_INFO("core", "FWK: graphics API {}", api);
  return api;
}

void ApplyVulkanPresentModes(std::string_view api) {
  if (api != "vulkan") {
    return;
  }
  const std::string vsync = Flag("vsync");
  const char* allow = (vsync == "1" || vsync == "true") ? "false" : "true";
  loom::cvar::SetFlagByName("vulkan_allow_present_mode_immediate", allow);
  loom::cvar::SetFlagByName("vulkan_allow_present_mode_fifo_relaxed", allow);
}

void SetUpDisplayGeometryAtStart() {
  int32_t height = 0;
  if (!TryParseInt(Flag("window_height"), height) || height <= 0) {
    if (!TryParseInt(Flag("video_mode_height"), height) || height <= 0) {
      height = kDefaultHeight;
    }
  }
  // A height from either flag is written back as the video mode, so the window the framework
  // opens from the flags is the one logged here and the one the resolution row shows.
  WindowGeometry geometry;
  FlarewickApp::ComputeWindowGeometry(static_cast<uint32_t>(height), &geometry,
                                      loom::cvar::HasNonDefaultValue("video_mode_height") ||
                                          loom::cvar::HasNonDefaultValue("window_height"));
  FlarewickApp::ApplyAspectPresenter(geometry);

  // The runtime does not exist yet: no lock and no graphics-system call.
  const int scale = FlarewickApp::EffectiveRenderScale();
  int32_t stored = 0;
  // A stored number out of range, such as 7, is rewritten as 1. Text that is not a number stays in
  // the flag, though the scale used is still 1.
  if (TryParseInt(Flag("fwk_render_scale"), stored) && stored != scale) {
    loom::cvar::SetFlagByName("fwk_render_scale", std::to_string(scale));
  }
  loom::cvar::SetFlagByName("resolution_scale", std::to_string(scale));
}

}  // namespace fwk
