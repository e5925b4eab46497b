// runtime/system: the "xenos" graphics system, the GPU plug-in the game presents through. With an
// OpenGL-capable window system it owns the window's presenter, which clears the window and shows
// the latest guest frame under the overlays; without one (the SDL dummy driver, or a context that
// is not SDL's) it is the headless form: no presenter, frames are only counted.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "runtime/system/graphics_system.h"

namespace loom::image {
struct RgbaImage;
}

namespace loom::gpu {
struct XVideoMode;
}

namespace loom::system {

class XenosPresentTarget;

// The video mode `text` names as WIDTHxHEIGHT (the check_video_mode flag), from 64x64 to 1280x1024,
// in `mode`; the rest of `mode` is kept. False, leaving `mode` as it was, for anything else.
bool ParseVideoMode(std::string_view text, gpu::XVideoMode& mode);

// Set up, it is also what the game's Direct3D_CreateDevice makes devices for: their swaps come
// back as PresentGuestFrame.
class XenosGraphicsSystem final : public GraphicsSystem, public ImmediateDrawerProvider {
 public:
  // `graphics_api` is the host graphics interface the caller asked for ("any" lets the plug-in
  // choose); this plug-in presents through OpenGL whatever it is.
  explicit XenosGraphicsSystem(std::string_view graphics_api = "any");
  ~XenosGraphicsSystem() override;

  Status Setup(ui::WindowedAppContext& app_context) override;
  ui::Presenter* presenter() const override { return presenter_.get(); }
  ImmediateDrawerProvider* immediate_drawer_provider() override;
  uint64_t frame_count() const override { return frame_count_.load(std::memory_order_acquire); }
  void InitializeShaderStorage(const std::filesystem::path& cache_root, uint32_t title_id,
                               bool blocking) override;
  // Devices made from now on load their texture files through it.
  void SetPathResolver(gpu::PathResolver resolver) override;
  bool WriteLatestFrame(const std::filesystem::path& path) override;

  std::unique_ptr<ui::ImmediateDrawer> CreateImmediateDrawer() override;

  // Any thread: one guest frame is finished. It is counted, kept as the latest frame and shown
  // when there is a presenter; null is a frame stepped without drawing, which is counted and
  // leaves no latest frame to write.
  // False when the presenter refuses the frame (its size and pixels disagree); it still counts,
  // as the game did present it.
  bool PresentGuestFrame(std::shared_ptr<const image::RgbaImage> frame);

  const std::string& graphics_api() const { return graphics_api_; }
  bool is_set_up() const { return set_up_; }
  // The folder InitializeShaderStorage prepared; empty before it has.
  std::filesystem::path shader_storage_path() const;

 private:
  std::string graphics_api_;
  bool set_up_ = false;
  std::unique_ptr<ui::Presenter> presenter_;
  // (Re)installs the Direct3D_CreateDevice factory with what devices are made from.
  void InstallDeviceFactory();

  std::shared_ptr<XenosPresentTarget> present_target_;
  gpu::PathResolver path_resolver_;
  std::atomic<uint64_t> frame_count_{0};
  mutable std::mutex latest_frame_mutex_;
  std::shared_ptr<const image::RgbaImage> latest_frame_;
  uint64_t latest_frame_number_ = 0;

  mutable std::mutex shader_storage_mutex_;
  std::filesystem::path shader_storage_path_;
};

}  // namespace loom::system
