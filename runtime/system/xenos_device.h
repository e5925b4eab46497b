// runtime/system: how the "xenos" graphics system gives the game its Direct3D device: an OpenGL
// back end on its own render thread whose swaps reach the graphics system as finished frames.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "runtime/gpu/backend.h"
#include "runtime/gpu/d3d_constants.h"
#include "runtime/gpu/device.h"
#include "runtime/gpu/path_resolver.h"
#include "runtime/gpu/swap_pacer.h"

namespace loom::image {
struct RgbaImage;
}

namespace loom::system {

// Where a device's swaps go. The device may outlive the graphics system that made it (the game
// never releases its device), so the target is shared with every back end and forgets the
// graphics system when that goes away.
class XenosPresentTarget final : public gpu::PresentTarget {
 public:
  using FrameSink = std::function<void(std::shared_ptr<const image::RgbaImage> frame)>;

  explicit XenosPresentTarget(FrameSink sink) : sink_(std::move(sink)) {}
  // Swaps after this reach nobody.
  void Detach();

  // Render thread: reads the front buffer back and hands it to the sink (null for a frame that
  // was not drawn).
  void Present(const gpu::PresentedFrame& frame, gpu::FrameReader& reader) override;

 private:
  std::mutex mutex_;
  FrameSink sink_;
  // The last frames handed to the sink, whose buffers the next frames reuse once the sink has
  // dropped them.
  std::array<std::shared_ptr<image::RgbaImage>, 4> kept_;
  size_t next_kept_ = 0;
};

// What the game's device is made with besides its present target.
struct XenosDeviceOptions {
  // From the game's presentation parameters; the immediate interval never waits.
  uint32_t presentationInterval = gpu::kPresentIntervalImmediate;
  float refreshRate = 60.0f;              // the video mode's, in hertz
  std::shared_ptr<gpu::PaceClock> clock;  // the steady clock when null
  gpu::PathResolver resolvePath;          // the runtime's console devices; none opens nothing
};

// A device for Direct3D_CreateDevice: the OpenGL back end presenting to `target`, or, when no
// OpenGL 4.5 context can be made, a recording-only device (logged). It keeps no call log: the
// game draws for as long as it runs. Swaps are paced by the presentation interval (on the fixed
// frame step they are not paced, and each moves the performance counter on one step), and the
// texture loader opens only what `resolvePath` gives.
std::unique_ptr<gpu::D3DDevice> CreateXenosDevice(std::shared_ptr<XenosPresentTarget> target,
                                                  XenosDeviceOptions options);

}  // namespace loom::system
