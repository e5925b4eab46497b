#include "runtime/system/xenos_graphics_system.h"

#include <fmt/core.h>

#include <optional>
#include <system_error>
#include <vector>

#include "runtime/cvar/flag_text.h"
#include "runtime/cvar/runtime_flags.h"
#include "runtime/gpu/d3d_api.h"
#include "runtime/gpu/gl/gl_context.h"
#include "runtime/image/image_file.h"
#include "runtime/image/rgba_image.h"
#include "runtime/logging/logging.h"
#include "runtime/system/xenos_device.h"
#include "runtime/ui/immediate_drawer.h"
#include "runtime/ui/presenter.h"
#include "runtime/ui/sdl_windowed_app_context.h"

namespace loom::system {

XenosGraphicsSystem::XenosGraphicsSystem(std::string_view graphics_api)
    : graphics_api_(graphics_api) {}

XenosGraphicsSystem::~XenosGraphicsSystem() {
  if (present_target_) {
    // Devices already made keep running; their frames now go nowhere.
    present_target_->Detach();
    gpu::SetDeviceFactory({});
  }
}

bool ParseVideoMode(std::string_view text, gpu::XVideoMode& mode) {
  const size_t by = text.find('x');
  if (by == std::string_view::npos) return false;
  const std::optional<uint32_t> width = cvar::ParseUInt32Text(text.substr(0, by));
  const std::optional<uint32_t> height = cvar::ParseUInt32Text(text.substr(by + 1));
  if (!width || !height || *width < 64 || *width > 1280 || *height < 64 || *height > 1024) {
    return false;
  }
  mode.displayWidth = *width;
  mode.displayHeight = *height;
  return true;
}

Status XenosGraphicsSystem::Setup(ui::WindowedAppContext& app_context) {
  if (set_up_) {
    LOOM_LOG_ERROR("gpu", "The xenos graphics system is already set up");
    return status::kUnsuccessful;
  }
  auto* sdl_context = dynamic_cast<ui::SDLWindowedAppContext*>(&app_context);
  if (sdl_context != nullptr && !sdl_context->IsInitialized()) {
    LOOM_LOG_ERROR("gpu", "The xenos graphics system needs an initialised window system");
    return status::kUnsuccessful;
  }
  // The device draws through an OpenGL 4.5 context of its own: without one it would only record,
  // and the game would run with nothing to show.
  if (!gpu::gl::CreateSurfacelessContext()) {
    LOOM_LOG_ERROR("gpu", "xenos: the graphics driver offers no OpenGL 4.5 context to draw in");
    return status::kNotSupported;
  }
  if (sdl_context != nullptr && sdl_context->has_opengl()) {
    presenter_ = std::make_unique<ui::Presenter>(app_context);
    LOOM_LOG_INFO("gpu", "xenos: presenting through OpenGL (asked for '{}')", graphics_api_);
  } else if (sdl_context != nullptr && !sdl_context->IsHeadless()) {
    LOOM_LOG_ERROR("gpu", "xenos: the window system offers no OpenGL; its window would stay empty");
    return status::kNotSupported;
  } else {
    LOOM_LOG_INFO("gpu", "xenos: no OpenGL window system, running headless");
  }
  // A check that reads no pixel may ask for a smaller mode: the game sizes its targets from it,
  // so each frame has fewer pixels to shade, and its interface keeps the console's layout.
  if (const std::string text = cvar::flags::CheckVideoMode(); !text.empty()) {
    gpu::XVideoMode mode;
    gpu::XGetVideoMode(&mode);
    if (ParseVideoMode(text, mode)) {
      gpu::SetVideoMode(mode);
      LOOM_LOG_INFO("gpu", "xenos: the console reports a {}x{} video mode (check_video_mode)",
                    mode.displayWidth, mode.displayHeight);
    } else {
      LOOM_LOG_WARN("gpu",
                    "check_video_mode '{}' is not WIDTHxHEIGHT from 64x64 to 1280x1024; the "
                    "console reports its own mode",
                    text);
    }
  }
  present_target_ =
      std::make_shared<XenosPresentTarget>([this](std::shared_ptr<const image::RgbaImage> frame) {
        PresentGuestFrame(std::move(frame));
      });
  InstallDeviceFactory();
  set_up_ = true;
  return status::kSuccess;
}

void XenosGraphicsSystem::SetPathResolver(gpu::PathResolver resolver) {
  path_resolver_ = std::move(resolver);
  if (present_target_) {
    InstallDeviceFactory();
  }
}

void XenosGraphicsSystem::InstallDeviceFactory() {
  // The factory keeps copies, never the graphics system: a device may be asked for while this
  // object goes away.
  gpu::SetDeviceFactory([target = present_target_,
                         resolver = path_resolver_](const gpu::D3DPresentParameters* parameters) {
    XenosDeviceOptions options;
    if (parameters != nullptr) {
      options.presentationInterval = parameters->presentationInterval;
    }
    gpu::XVideoMode mode;
    gpu::XGetVideoMode(&mode);
    options.refreshRate = mode.refreshRate;
    options.resolvePath = resolver;
    return CreateXenosDevice(target, std::move(options));
  });
}

ImmediateDrawerProvider* XenosGraphicsSystem::immediate_drawer_provider() {
  // Drawers make their textures in the presenter's context; headless there is none.
  return presenter_ ? this : nullptr;
}

std::unique_ptr<ui::ImmediateDrawer> XenosGraphicsSystem::CreateImmediateDrawer() {
  return std::make_unique<ui::ImmediateDrawer>();
}

bool XenosGraphicsSystem::PresentGuestFrame(std::shared_ptr<const image::RgbaImage> frame) {
  const uint64_t number = frame_count_.fetch_add(1, std::memory_order_acq_rel) + 1;
  {
    std::lock_guard lock(latest_frame_mutex_);
    latest_frame_ = frame;
    latest_frame_number_ = number;
  }
  // A frame stepped without drawing (check_draw_read_frames) leaves the window as it was.
  if (!frame || !presenter_) {
    return true;
  }
  return presenter_->SubmitGuestFrame(std::move(frame));
}

bool XenosGraphicsSystem::WriteLatestFrame(const std::filesystem::path& path) {
  std::shared_ptr<const image::RgbaImage> frame;
  uint64_t number = 0;
  {
    std::lock_guard lock(latest_frame_mutex_);
    frame = latest_frame_;
    number = latest_frame_number_;
  }
  if (!frame) {
    if (number == 0) {
      LOOM_LOG_ERROR("gpu", "No frame has been presented yet; nothing is written to {}",
                     path.string());
    } else {
      LOOM_LOG_ERROR("gpu",
                     "Presented frame {} was stepped without drawing (check_draw_read_frames); "
                     "nothing is written to {}",
                     number, path.string());
    }
    return false;
  }
  // The game keeps its own values in the frame's alpha (most of a frame is 30 or less); the
  // display shows colour only, so the picture written is opaque, as a player sees it.
  std::vector<uint8_t> opaque = frame->rgba;
  for (size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 255;
  std::string error;
  if (!image::WritePngFile(path, frame->width, frame->height, opaque, &error)) {
    LOOM_LOG_ERROR("gpu", "Cannot write presented frame {} to {}: {}", number, path.string(),
                   error);
    return false;
  }
  LOOM_LOG_INFO("gpu", "Wrote presented frame {} ({}x{}) to {}", number, frame->width,
                frame->height, path.string());
  return true;
}

void XenosGraphicsSystem::InitializeShaderStorage(const std::filesystem::path& cache_root,
                                                  uint32_t title_id, bool blocking) {
  // The host programs are built from source at start, so the storage holds nothing yet; the
  // folder is made now so that a later cache of compiled programs has its place per title.
  (void)blocking;
  const std::filesystem::path folder = cache_root / "shaders" / fmt::format("{:08X}", title_id);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    LOOM_LOG_ERROR("gpu", "Cannot create the shader storage folder {}: {}", folder.string(),
                   error.message());
    return;
  }
  std::lock_guard lock(shader_storage_mutex_);
  shader_storage_path_ = folder;
}

std::filesystem::path XenosGraphicsSystem::shader_storage_path() const {
  std::lock_guard lock(shader_storage_mutex_);
  return shader_storage_path_;
}

}  // namespace loom::system
