#include <mutex>

#include "runtime/gpu/backend.h"
#include "runtime/gpu/backing.h"

namespace loom::gpu {

uint32_t Image::Pixel(uint32_t x, uint32_t y) const {
  if (x >= width || y >= height) {
    return 0;
  }
  const uint8_t* p = rgba.data() + (size_t{y} * width + x) * 4;
  return uint32_t{p[3]} << 24 | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
}

namespace {

class NullFrameReader final : public FrameReader {
 public:
  Image ReadPixels() override { return {}; }
};

class NullBackend final : public Backend {
 public:
  explicit NullBackend(PresentTarget* present) : present_(present) {}
  const BackendCaps& caps() const override { return caps_; }

  void Submit(CommandBatch&& batch) override {
    std::lock_guard lock(mutex_);
    batch.ForEach([&](const PacketHeader& header) {
      if (header.op == Op::kDestroy) {
        DestroyBacking(PacketAs<PDestroy>(header).backing);
      } else if (header.op == Op::kSwap && present_ != nullptr) {
        const PSwap& swap = PacketAs<PSwap>(header);
        PresentedFrame frame;
        frame.number = swap.frame;
        if (swap.texture != nullptr) {
          frame.width = swap.texture->width;
          frame.height = swap.texture->height;
          frame.texture = static_cast<const D3DBaseTexture*>(swap.texture->object);
        }
        NullFrameReader reader;
        present_->Present(frame, reader);
      }
    });
    batch.Clear();
  }
  void WaitIdle() override {}
  Image ReadPixels(Backing*, uint32_t) override { return {}; }

 private:
  BackendCaps caps_;
  PresentTarget* present_;
  std::mutex mutex_;
};

}  // namespace

std::unique_ptr<Backend> CreateNullBackend(PresentTarget* present) {
  return std::make_unique<NullBackend>(present);
}

}  // namespace loom::gpu
