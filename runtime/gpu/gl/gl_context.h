// runtime/gpu/gl/gl_context.h: an OpenGL 4.5 core context for the render thread.
#pragma once

#include <functional>
#include <memory>

namespace loom::gpu::gl {

class GlContext {
 public:
  virtual ~GlContext() = default;
  // Makes the context current on the calling thread (the render thread).
  virtual bool MakeCurrent() = 0;
};

// Called on the render thread. The window's graphics system supplies one that shares with
// the window's context; headless runs use CreateSurfacelessContext.
using GlContextFactory = std::function<std::unique_ptr<GlContext>()>;

// EGL on Mesa's surfaceless platform: no display, no window. Null when unavailable.
std::unique_ptr<GlContext> CreateSurfacelessContext();

}  // namespace loom::gpu::gl
