// runtime/opengl/program.h: GLSL programs built from source, with the compiler's and linker's
// log kept for the caller to report.
#pragma once

#include <string>
#include <string_view>

#include "runtime/opengl/gl_api.h"

namespace loom::opengl {

// Compiles both stages and links them in the context current on the calling thread. 0 when a
// stage does not compile or the program does not link; `log` (when given) then names the step
// and holds GL's own log. Nothing of a failed build is left behind.
GLuint BuildProgram(std::string_view vertex_source, std::string_view fragment_source,
                    std::string* log = nullptr);

}  // namespace loom::opengl
