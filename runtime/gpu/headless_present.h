// runtime/gpu/headless_present.h: a present target that keeps the last frame as pixels,
// for tests and headless runs.
#pragma once

#include <cstdint>
#include <mutex>

#include "runtime/gpu/backend.h"

namespace loom::gpu {

class HeadlessPresentTarget final : public PresentTarget {
 public:
  void Present(const PresentedFrame& frame, FrameReader& reader) override;
  RgbaImage LastFrame() const;
  uint64_t FrameCount() const;
  const D3DBaseTexture* LastTexture() const;

 private:
  mutable std::mutex mutex_;
  RgbaImage last_;
  uint64_t frames_ = 0;
  const D3DBaseTexture* last_texture_ = nullptr;
};

}  // namespace loom::gpu
