/*
 * Creates an OpenGL 4.5 core context that needs no window or surface, using EGL's surfaceless
 * platform. Each step that fails gives a null result instead of a context. The thread that makes
 * the context current should also destroy it, because EGL keeps the current context per thread.
 */
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include "runtime/gpu/gl/gl_context.h"
#include "runtime/logging/logging.h"

namespace loom::gpu::gl {
namespace {

class SurfacelessEglContext final : public GlContext {
 public:
  SurfacelessEglContext(EGLDisplay display, EGLContext context)
      : display_(display), context_(context) {}
  ~SurfacelessEglContext() override {
    // EGL puts off destroying a context that is still current, so it is unbound first.
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display_, context_);
    eglReleaseThread();
  }
  bool MakeCurrent() override {
    return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
  }

 private:
  EGLDisplay display_;
  EGLContext context_;
};

}  // namespace

std::unique_ptr<GlContext> CreateSurfacelessContext() {
  // An extension entry point, so it has to be looked up at run time.
  auto getDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
      eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (getDisplay == nullptr) {
    LOOM_LOG_INFO("gpu", "EGL has no platform displays");
    return nullptr;
  }
  EGLDisplay display = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  EGLint major = 0;
  EGLint minor = 0;
  if (display == EGL_NO_DISPLAY || eglInitialize(display, &major, &minor) != EGL_TRUE) {
    LOOM_LOG_INFO("gpu", "no surfaceless EGL display");
    return nullptr;
  }
  // The bound API is per-thread state and starts as OpenGL ES; without this call the attributes
  // below would not ask for desktop GL.
  if (eglBindAPI(EGL_OPENGL_API) != EGL_TRUE) {
    return nullptr;
  }
  const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                               4,
                               EGL_CONTEXT_MINOR_VERSION,
                               5,
                               EGL_CONTEXT_OPENGL_PROFILE_MASK,
                               EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                               EGL_NONE};
  EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
  if (context == EGL_NO_CONTEXT) {
    LOOM_LOG_INFO("gpu", "no OpenGL 4.5 core context (EGL error {:X})", eglGetError());
    return nullptr;
  }
  return std::make_unique<SurfacelessEglContext>(display, context);
}

}  // namespace loom::gpu::gl
