// runtime/system: the graphics system a GPU plug-in provides: what the framework needs of it to
// present the game (set-up on the UI thread, the presenter, the drawer provider for the overlays,
// the running frame count and the title's shader storage).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "runtime/gpu/path_resolver.h"
#include "runtime/status.h"

namespace loom::ui {
class ImmediateDrawer;
class Presenter;
class WindowedAppContext;
}  // namespace loom::ui

namespace loom::system {

// Makes the drawers the overlays paint their textures with, in the presenter's context.
class ImmediateDrawerProvider {
 public:
  virtual ~ImmediateDrawerProvider() = default;
  virtual std::unique_ptr<ui::ImmediateDrawer> CreateImmediateDrawer() = 0;
};

class GraphicsSystem {
 public:
  GraphicsSystem() = default;
  GraphicsSystem(const GraphicsSystem&) = delete;
  GraphicsSystem& operator=(const GraphicsSystem&) = delete;
  virtual ~GraphicsSystem() = default;

  // UI thread, once, before the window exists. A failure status leaves the system unusable;
  // status::kNotSupported says the host offers nothing it can draw with (its driver is too old).
  virtual Status Setup(ui::WindowedAppContext& app_context) = 0;
  // Null when the system presents nothing (a headless run): the window then gets no drawers.
  virtual ui::Presenter* presenter() const = 0;
  // Null when the system cannot make drawers.
  virtual ImmediateDrawerProvider* immediate_drawer_provider() = 0;
  // Guest frames presented so far; any thread.
  virtual uint64_t frame_count() const = 0;
  // Prepares the title's shader storage below `cache_root`; with `blocking` it is ready when the
  // call returns.
  virtual void InitializeShaderStorage(const std::filesystem::path& cache_root, uint32_t title_id,
                                       bool blocking) = 0;
  // From the runtime at its set-up, before the game runs: how the console paths the game hands
  // to graphics calls (texture files) become host paths. A system that opens no files ignores it.
  virtual void SetPathResolver(gpu::PathResolver resolver) { (void)resolver; }
  // The resolution_scale flag has changed: render at the new multiple from the next frame. A
  // system that renders at one size ignores it.
  virtual void ApplyResolutionScale() {}
  // Writes the latest guest frame presented to `path` as a PNG. False when no frame has been
  // presented, the file cannot be written, or the system keeps no frames.
  virtual bool WriteLatestFrame(const std::filesystem::path& path) {
    (void)path;
    return false;
  }
};

}  // namespace loom::system
