/*
 * A back end that draws nothing but still releases backings and reports swaps to an optional
 * present target. Submit takes a batch, handles its destroy and swap packets under a mutex, then
 * clears it. Pixel reads give an empty image.
 */
#include <mutex>

#include "runtime/gpu/backend.h"
#include "runtime/gpu/backing.h"

namespace loom::gpu {

namespace {

class NullFrameReader final : public FrameReader {
 public:
  RgbaImage ReadPixels() override { return {}; }
};

class NullBackend final : public Backend {
 public:
  explicit NullBackend(PresentTarget* present) : present_(present) {}
  const BackendCaps& caps() const override { return caps_; }

  void Submit(CommandBatch&& batch) override {
    // Held across Present too, so a present target must not call Submit on this back end from
    // there.
    std::lock_guard lock(mutex_);
    batch.ForEachSwapOrDestroy([&](const PacketHeader& header) {
      if (header.op == Op::kDestroy) {
        DestroyBacking(PacketAs<PDestroy>(header).backing);
      } else if (header.op == Op::kSwap && present_ != nullptr) {
        const PSwap& swap = PacketAs<PSwap>(header);
        PresentedFrame frame;
        frame.number = swap.frame;
        // A swap without a texture is still presented, with its frame number alone.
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
  RgbaImage ReadPixels(Backing*, uint32_t) override { return {}; }

 private:
  BackendCaps caps_;
  // Not owned; null means swaps are ignored.
  PresentTarget* present_;
  std::mutex mutex_;
};

}  // namespace

std::unique_ptr<Backend> CreateNullBackend(PresentTarget* present) {
  return std::make_unique<NullBackend>(present);
}

}  // namespace loom::gpu
