// runtime/ui: presentation into a window. The presenter owns the window's OpenGL 4.5 core
// context on the UI thread, shows the latest guest frame letterboxed into the window, draws the
// UI drawers (overlays) over it in z-order and swaps. The graphics system hands it frames from
// its own thread; painting happens on the UI thread when something asks for it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "runtime/image/rgba_image.h"

namespace loom::ui {

class Presenter;
class WindowSDL;
class WindowedAppContext;

// How the guest picture is shown: the centre part of the given aspect (x : y), or the whole
// picture when either is 0.
struct GuestOutputPaintConfig {
  uint32_t crop_aspect_x = 0;
  uint32_t crop_aspect_y = 0;
};

// Where a guest picture lands in a target: the part of the picture shown (texture coordinates,
// v = 0 at the top row) and the target rectangle in pixels from the top-left corner.
struct GuestOutputRect {
  float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
  float x = 0, y = 0, width = 0, height = 0;
};
GuestOutputRect ComputeGuestOutputRect(uint32_t frame_width, uint32_t frame_height,
                                       const GuestOutputPaintConfig& config, uint32_t target_width,
                                       uint32_t target_height);

struct UIDrawContext {
  Presenter& presenter;
  uint32_t width;
  uint32_t height;
};

// Something painted over the guest output, such as the ImGui overlays.
class UIDrawer {
 public:
  virtual ~UIDrawer() = default;

  // The presenter the drawer is on; null when none, also after that presenter went away.
  Presenter* presenter() const { return presenter_; }
  // Called on the UI thread with the presenter's context current, the window's framebuffer
  // bound and the viewport covering it.
  virtual void Draw(const UIDrawContext& context) = 0;
  // The GL objects the drawer made belong to a context that is about to go away, or the drawer
  // is being removed; the context is current, so they can be deleted now.
  virtual void ReleaseGraphicsResources() {}

 protected:
  // UI thread. Leaves the current presenter (its GL objects released first) and joins
  // `presenter` (null: none) at `z_order`. A derived drawer leaves in its own destructor, while
  // its ReleaseGraphicsResources can still run.
  void AttachToPresenter(Presenter* presenter, size_t z_order);

 private:
  friend class Presenter;
  Presenter* presenter_ = nullptr;
};

class Presenter {
 public:
  explicit Presenter(WindowedAppContext& app_context);
  Presenter(const Presenter&) = delete;
  Presenter& operator=(const Presenter&) = delete;
  ~Presenter();

  WindowedAppContext& app_context() const { return app_context_; }

  // Any thread. Makes `frame` the picture to show and asks for a paint; a frame whose pixel
  // count does not match its size is refused (false). Frames handed faster than the UI thread
  // paints replace one another: only the latest is shown.
  bool SubmitGuestFrame(std::shared_ptr<const image::RgbaImage> frame);
  // Any thread. Asks for one paint on the UI thread; requests before it runs count as one.
  void RequestPaint();
  // Any thread. Asks for a paint in about `delay_ms` milliseconds (animations without guest
  // frames); a pending delayed request is not moved.
  void RequestPaintAfter(uint32_t delay_ms);

  // UI thread. Where the paint configuration comes from; read now and on every reload.
  void SetGuestOutputPaintConfigSource(std::function<GuestOutputPaintConfig()> source);
  void ReloadGuestOutputPaintConfigFromUIThread();
  const GuestOutputPaintConfig& guest_output_paint_config() const { return paint_config_; }

  // UI thread. Whether swaps wait for vertical sync (where the driver offers the choice); kept
  // for a surface made later.
  void SetVerticalSyncFromUIThread(bool on);

  // UI thread. Paints and swaps now. With `capture`, the painted picture is also read back
  // first. False when there is no window surface to paint into.
  bool PaintAndPresentFromUIThread(image::RgbaImage* capture = nullptr);
  // UI thread. Makes the presenter's context current; false without one.
  bool MakeContextCurrentFromUIThread();
  bool HasSurface() const { return gl_context_ != nullptr; }
  uint64_t painted_frame_count() const { return painted_frame_count_; }

  // For WindowSDL, on the UI thread: the window gained or is losing the presenter.
  bool ConnectToWindowFromUIThread(WindowSDL& window);
  void DisconnectFromWindowFromUIThread();

 private:
  friend class UIDrawer;
  struct Shared;
  struct UIDrawerEntry {
    UIDrawer* drawer;
    size_t z_order;
  };

  // Through UIDrawer::AttachToPresenter. Drawers are drawn from the lowest z-order up; equal
  // orders in the order added.
  void AddUIDrawerFromUIThread(UIDrawer* drawer, size_t z_order);
  void RemoveUIDrawerFromUIThread(UIDrawer* drawer);

  bool CreateGraphicsObjects();
  void DestroyGraphicsObjects();
  void DrawGuestOutput(uint32_t target_width, uint32_t target_height);

  WindowedAppContext& app_context_;
  // Reached by posted paints and timers, which may outlive the presenter.
  std::shared_ptr<Shared> shared_;

  WindowSDL* window_ = nullptr;
  void* gl_context_ = nullptr;
  bool connect_failure_logged_ = false;
  bool vertical_sync_ = true;

  std::function<GuestOutputPaintConfig()> paint_config_source_;
  GuestOutputPaintConfig paint_config_;
  std::vector<UIDrawerEntry> ui_drawers_;
  uint64_t painted_frame_count_ = 0;

  uint32_t program_ = 0;
  uint32_t vertex_array_ = 0;
  uint32_t guest_texture_ = 0;
  uint32_t guest_texture_width_ = 0;
  uint32_t guest_texture_height_ = 0;
  std::shared_ptr<const image::RgbaImage> uploaded_frame_;
};

}  // namespace loom::ui
