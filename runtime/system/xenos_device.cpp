#include "runtime/system/xenos_device.h"

#include "runtime/gpu/gl/gl_backend.h"
#include "runtime/gpu/gl/gl_context.h"
#include "runtime/gpu/host_programs.h"
#include "runtime/image/rgba_image.h"
#include "runtime/kernel/performance_counter.h"
#include "runtime/logging/logging.h"

namespace loom::system {
namespace {

// Keeps the present target alive for as long as the back end can swap into it: the inner back
// end (and its render thread) goes first.
class XenosBackend final : public gpu::Backend {
 public:
  XenosBackend(std::shared_ptr<XenosPresentTarget> target, std::unique_ptr<gpu::Backend> inner)
      : target_(std::move(target)), inner_(std::move(inner)) {}
  ~XenosBackend() override { inner_.reset(); }

  const gpu::BackendCaps& caps() const override { return inner_->caps(); }
  void Submit(gpu::CommandBatch&& batch) override { inner_->Submit(std::move(batch)); }
  void WaitIdle() override { inner_->WaitIdle(); }
  image::RgbaImage ReadPixels(gpu::Backing* backing, uint32_t level) override {
    return inner_->ReadPixels(backing, level);
  }

 private:
  std::shared_ptr<XenosPresentTarget> target_;
  std::unique_ptr<gpu::Backend> inner_;
};

}  // namespace

void XenosPresentTarget::Detach() {
  std::lock_guard lock(mutex_);
  sink_ = nullptr;
}

void XenosPresentTarget::Present(const gpu::PresentedFrame& frame, gpu::FrameReader& reader) {
  std::lock_guard lock(mutex_);
  if (!sink_) {
    return;
  }
  if (!frame.drawn) {
    sink_(nullptr);
    return;
  }
  // A frame the sink has let go of again (only this target holds it) is read into anew.
  std::shared_ptr<image::RgbaImage> image;
  for (std::shared_ptr<image::RgbaImage>& kept : kept_) {
    if (kept != nullptr && kept.use_count() == 1) {
      image = kept;
      break;
    }
  }
  if (image == nullptr) {
    image = std::make_shared<image::RgbaImage>();
    kept_[next_kept_] = image;
    next_kept_ = (next_kept_ + 1) % kept_.size();
  }
  reader.ReadPixelsInto(*image);
  sink_(std::move(image));
}

std::unique_ptr<gpu::D3DDevice> CreateXenosDevice(std::shared_ptr<XenosPresentTarget> target,
                                                  XenosDeviceOptions options) {
  gpu::DeviceConfig config;
  // The game draws for as long as it runs: a log of its calls would grow without end.
  config.recordCalls = false;
  // Without the runtime's devices there is no file the game may open (a bare name is never
  // taken as a host path).
  config.resolvePath = options.resolvePath ? std::move(options.resolvePath)
                                           : gpu::PathResolver([](std::string_view) {
                                               return std::optional<std::filesystem::path>();
                                             });
  if (kernel::FixedFrameStep()) {
    // The game's clocks go by swaps: a swap need not wait for the display, and each one is the
    // step.
    config.swapped = [] { kernel::AdvanceFrameStep(); };
  } else {
    config.swapPacer = gpu::MakeSwapPacer(options.presentationInterval, options.refreshRate,
                                          std::move(options.clock));
  }
  // The device and its back end must agree on the host programs the shaders name.
  config.programs = std::make_shared<gpu::HostProgramLibrary>();
  std::unique_ptr<gpu::Backend> gl =
      gpu::gl::CreateGlBackend(gpu::gl::CreateSurfacelessContext, target.get(), config.programs);
  if (gl) {
    config.backend = std::make_unique<XenosBackend>(std::move(target), std::move(gl));
  } else {
    LOOM_LOG_ERROR("gpu", "xenos: no OpenGL 4.5 context for the device; it only records");
  }
  return gpu::CreateDevice(std::move(config));
}

}  // namespace loom::system
