// runtime/gpu/gl/gl_backend.h: the OpenGL 4.5 core back end. It owns a render thread that
// makes the context current, creates GL objects the first time a packet names them, and
// executes the packets in order; Swap hands the front buffer to the present target.
#pragma once

#include <memory>

#include "runtime/gpu/backend.h"
#include "runtime/gpu/gl/gl_context.h"
#include "runtime/gpu/host_programs.h"

namespace loom::gpu::gl {

// Null when the context cannot be made or is older than 4.5 (the thread is gone then).
std::unique_ptr<Backend> CreateGlBackend(GlContextFactory contexts, PresentTarget* present,
                                         std::shared_ptr<HostProgramLibrary> programs);

}  // namespace loom::gpu::gl
