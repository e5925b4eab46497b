#include "runtime/gpu/gl/gl_context.h"

namespace loom::gpu::gl {

// Windows runs the GL back end in the window's shared context only.
std::unique_ptr<GlContext> CreateSurfacelessContext() { return nullptr; }

}  // namespace loom::gpu::gl
