// runtime/gpu/backend.h: what executes the front end's packets, and where a Swap delivers
// its front buffer. Back ends: the null one (drops everything, tests and benchmarks) and
// the OpenGL 4.5 one (gl/gl_backend.h) on its own render thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/gpu/command_stream.h"
#include "runtime/image/rgba_image.h"

namespace loom::gpu {

struct Backing;

struct BackendCaps {
  bool executesDraws = false;  // false: packets are consumed and dropped
  bool readsPixels = false;
  uint32_t maxSamples = 1;
  std::string renderer;
};

// Pictures read back from surfaces and front buffers.
using image::RgbaImage;

// A front buffer as Swap hands it over, valid during PresentTarget::Present.
struct PresentedFrame {
  uint64_t number = 0;  // counts swaps from 1
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t glTexture = 0;   // GL name in the render thread's context (0 without GL)
  void* glFence = nullptr;  // GLsync after the frame's commands, for a shared context
  const D3DBaseTexture* texture = nullptr;
  // False for a frame stepped without drawing (D3DDevice::SetDrawing): it has no picture, and the
  // reader reads nothing.
  bool drawn = true;
};

class FrameReader {
 public:
  virtual ~FrameReader() = default;
  virtual RgbaImage ReadPixels() = 0;  // empty when the back end draws nothing
  // The same into `image`, whose buffer is kept where it already has the frame's size: a frame
  // is read back every swap, and new memory for each would be mapped and faulted in each time.
  virtual void ReadPixelsInto(RgbaImage& image) { image = ReadPixels(); }
};

// The hand-off to the window (or to a test). Present runs on the render thread, in swap
// order; the texture stays valid until two further swaps, since the game rotates three.
class PresentTarget {
 public:
  virtual ~PresentTarget() = default;
  virtual void Present(const PresentedFrame& frame, FrameReader& reader) = 0;
};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual const BackendCaps& caps() const = 0;
  // Executes the packets in order (later, on the back end's thread); the batch is consumed.
  virtual void Submit(CommandBatch&& batch) = 0;
  // Returns when every submitted batch has been executed.
  virtual void WaitIdle() = 0;
  // Pixels of one level of a texture or surface as the GPU holds it; waits for the work
  // submitted before. Empty when the back end does not read pixels.
  virtual RgbaImage ReadPixels(Backing* backing, uint32_t level) = 0;
};

// Drops every packet (after freeing what the packets release).
std::unique_ptr<Backend> CreateNullBackend(PresentTarget* present = nullptr);

}  // namespace loom::gpu
