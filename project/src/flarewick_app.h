// project/src: the port's application, FlarewickApp: the framework's LoomApp with the game image
// of Flarewick and the application id "flarewick". Its hooks make the installation portable (the
// path step), choose the graphics API and size the window, add the port's keyboard and mouse
// driver and the second player's profile folder, the title font, the version overlay and the
// window icon, install the title's start-up once the runtime is set up, and end the process at
// once at shutdown.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "project/generated/default/flarewick_init.h"
#include "project/src/display_settings.h"
#include "project/src/ui_walk.h"
#include "runtime/runtime.h"
#include "sdk/share/loomwork/loom_app.h"

struct ImFont;

namespace fwk {

class FwkTitleVersion;
namespace music {
class MusicPicker;
}

// The game image: code from 0x82060000 (0x136B0C bytes) in the 0x320000-byte image at
// 0x82000000, the port's function table, no guest C run-time heap, no kernel hook.
loom::PPCImageInfo FlarewickImageInfo();

class FlarewickApp final : public loom::LoomApp {
 public:
  static constexpr std::string_view kName = "flarewick";

  explicit FlarewickApp(loom::ui::WindowedAppContext& app_context);
  ~FlarewickApp() override;

  // Display arithmetic, shared by start-up and the graphics setters of the settings pages.
  // The video mode for `height` (clamped to 480..2302) is always 16:9; the window and crop follow
  // the picture shape of `fwk_aspect_ratio`. Writes the flags by the rules of the function, sets
  // g_pictureAspect and fills `geometry` when given. True when a runtime flag changed.
  static bool ComputeWindowGeometry(uint32_t height, WindowGeometry* geometry, bool force);
  // window_height when it is a number above 0, else video_mode_height (720 when that is not a
  // number); 720 when the result is below 1.
  static int GetCurrentWindowHeight();
  // The presenter's source aspect and crop for a computed geometry, and a log line.
  static void ApplyAspectPresenter(const WindowGeometry& geometry);
  // fwk_render_scale as the runtime uses it: 1, 2 or 3; anything else, 0 included, gives 1.
  static int EffectiveRenderScale();
  // Sets resolution_scale to the effective scale and asks the graphics system to apply it. True
  // when the scale changed. Once the runtime exists the caller holds g_renderScaleMutex.
  static bool ApplyRenderScaleLocked();

  // The graphics page's setters. Each changes its flags, saves the configuration when one
  // changed, and posts what the window or presenter must do to the UI thread; without the
  // application they do nothing.
  static void SetPcFullscreen(bool on);
  // With Vulkan the two present modes that skip vertical sync follow it. True when vsync changed.
  static bool SetPcVsync(bool on);
  // The window follows `height` (negative: 0, then clamped) and the aspect flag; `width` plays no
  // part.
  static void ResizeWindow(uint32_t width, int32_t height);
  // Row 4..8 of the PC option table; a choice its row lacks, or the flag's own value, does nothing.
  static void SetPcGraphicsChoice(uint32_t row, uint32_t choice);
  // The PC option flags back to their defaults, the aspect presenter and window size after them;
  // saves nothing.
  static void SetGraphicsDefaults();

  ImFont* title_font() const { return title_font_; }
  FwkTitleVersion* title_version() const { return title_version_.get(); }

 protected:
  void OnPreSetup(loom::RuntimeConfig& config) override;
  void OnPostSetup() override;
  void OnCreateDialogs(loom::ui::ImGuiDrawer* imgui_drawer) override;
  void OnShutdown() override;
  void OnConfigurePaths(loom::PathConfig& paths) override;
  void OnLoadFonts(ImFontAtlas& atlas) override;
  void OnPreLaunchModule() override;
  void OnPostLaunchModule(loom::kernel::XThread* main_thread) override;
  void OnGuestThreadExit(loom::kernel::XThread* main_thread) override;
  std::string GetWindowTitle() override;
  bool SetupPresentation() override;
  // Key events reach the port through its own driver; the framework's key binds are not fired
  // through the application.
  void ForwardKeyEvent(loom::ui::KeyEvent& e) override;
  void OnEndingProcess() override;

 private:
  void InstallFrameLoopExit();
  // Writes the frame the frame loop has just rendered to `path` as a PNG; false when it was not.
  bool WritePresentedFrame(const std::filesystem::path& path);
  // The same for gpu_dump_frame, logging a frame that was not written.
  void DumpPresentedFrame(const std::filesystem::path& path);
  // Ends the title from the frame loop with `status`, once the device has drawn what it has.
  void EndTitleFromFrameLoop(int status, const char* why);
  void AddKeyboardDriver();
  // The Visualiser's music player, with the system chooser or the window's path field.
  void InstallMusicPlayer();

  std::unique_ptr<FwkTitleVersion> title_version_;
  // Owned by the font atlas; null when no title font was found.
  ImFont* title_font_ = nullptr;
  std::unique_ptr<TitleStartup> title_startup_;
  std::unique_ptr<WalkWindowInput> walk_window_input_;
  std::unique_ptr<UiWalk> ui_walk_;
  std::unique_ptr<music::MusicPicker> music_picker_;
};

// The one application, set by the factory and never cleared; null before it exists.
extern FlarewickApp* g_flarewickApp;

}  // namespace fwk
