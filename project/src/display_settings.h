// project/src/display_settings.h: the port's display decisions (the arithmetic itself is
// FlarewickApp's, in display_settings.cpp). The game always renders a 16:9
// console picture; from the port's flags the port picks the host graphics API, sizes the emulated
// video mode and the window, crops the picture to 4:3 when asked and sets the render scale. All of
// it reaches the runtime as its own flags, read and written as text.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace fwk {

// What one geometry computation decided. Callers start it as 1280x720, no crop, 16/9.
struct WindowGeometry {
  uint32_t video_width = 1280;
  uint32_t video_height = 720;
  uint32_t window_width = 1280;
  uint32_t window_height = 720;
  uint32_t crop_x = 0;
  uint32_t crop_y = 0;
  float picture_aspect = 16.0f / 9.0f;
};

// The aspect of the picture as shown (16/9 or 4/3); the keyboard driver and the version overlay
// use it to find the picture inside the window. A plain float: the UI thread reads it unlocked.
extern float g_pictureAspect;
// "d3d12" or "vulkan", chosen once at start; empty before.
extern std::string g_resolvedGraphicsApi;
// Held around every render-scale change made once the runtime exists.
extern std::mutex g_renderScaleMutex;

// A decimal integer as strtol reads it (leading blanks and a sign allowed) that must use the
// whole text; a value outside the 32-bit range is refused.
bool TryParseInt(std::string_view text, int32_t& value);

// Whether a hardware adapter can run Direct3D 12; false where the system has no such libraries.
bool IsD3D12Available();

// The graphics API for the `fwk_gpu_backend` text: exactly "vulkan" or "d3d12" choose themselves,
// anything else follows the probe (which runs whatever the text says).
std::string ChooseGraphicsApi(std::string_view backend_flag, const std::function<bool()>& probe);

// The display part of start-up, in its order: the graphics API (stored in g_resolvedGraphicsApi
// and logged), the Vulkan present modes that follow vsync, then the window geometry, the aspect
// presenter and the render scale.
std::string ChooseGraphicsApiAtStart(const std::function<bool()>& probe);
void ApplyVulkanPresentModes(std::string_view api);
void SetUpDisplayGeometryAtStart();

// A boolean flag as the display rows read it: exactly "1" or "true".
bool FlagIsOn(std::string_view name);
// The resolution row's selection (0..3 for 720, 1080, 1440, 2160 lines) from window_height, or
// video_mode_height when that is empty or "0"; 1 for any other text.
uint32_t CurrentResolutionIndex();
// Sets a flag; saves the configuration when its text changed and the application has a
// configuration path. True when it changed.
bool SetFlagAndSave(std::string_view name, std::string_view text);
// Saves the configuration when the application has a configuration path.
void SaveDisplayConfig();

}  // namespace fwk
