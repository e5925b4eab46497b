/*
 * Keeps the pixels, frame number and texture pointer of the latest presented frame behind one
 * mutex, so that other threads can query them while frames arrive.
 */
#include "runtime/gpu/headless_present.h"

namespace loom::gpu {

void HeadlessPresentTarget::Present(const PresentedFrame& frame, FrameReader& reader) {
  // Read back before locking, so getters don't wait on it.
  RgbaImage pixels = reader.ReadPixels();
  std::lock_guard lock(mutex_);
  last_ = std::move(pixels);
  frames_ = frame.number;
  last_texture_ = frame.texture;
}

RgbaImage HeadlessPresentTarget::LastFrame() const {
  std::lock_guard lock(mutex_);
  return last_;
}

uint64_t HeadlessPresentTarget::FrameCount() const {
  std::lock_guard lock(mutex_);
  return frames_;
}

const D3DBaseTexture* HeadlessPresentTarget::LastTexture() const {
  std::lock_guard lock(mutex_);
  return last_texture_;
}

}  // namespace loom::gpu
