// project/src/walk_window_input.h: the walk's mouse and key steps as SDL events of the game's
// window, so they reach the keyboard driver through the same path as a player's.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "project/src/ui_walk.h"

namespace loom::ui {
class Window;
class WindowedAppContext;
}  // namespace loom::ui

namespace fwk {

class SdlWalkWindowInput final : public WalkWindowInput {
 public:
  // `window` may be null (nothing can be handed over then); both must outlive the walk.
  SdlWalkWindowInput(loom::ui::WindowedAppContext& context, loom::ui::Window* window);

  bool MovePointer(float x, float y) override;
  bool Click(float x, float y, bool down) override;
  bool Wheel(int32_t notches) override;
  bool Key(uint16_t key, bool down) override;
  bool Delivered() override;

 private:
  struct Progress {
    std::atomic<uint64_t> handed{0};
    std::atomic<uint64_t> delivered{0};
  };
  enum class Pointer { kMove, kPress, kRelease };
  bool HandPointer(float x, float y, Pointer what);
  template <typename F>
  bool Hand(F&& push);

  loom::ui::WindowedAppContext& context_;
  loom::ui::Window* window_;
  // Shared with the work queued on the UI thread, which may run after the walk has gone.
  std::shared_ptr<Progress> progress_ = std::make_shared<Progress>();
};

}  // namespace fwk
