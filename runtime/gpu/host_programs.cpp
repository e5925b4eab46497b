/*
 * Maps program ids to GLSL stage bodies, behind one mutex. The constructor registers the four
 * probe programs through Add, so Find can return them from the start.
 */
#include "runtime/gpu/host_programs.h"

namespace loom::gpu {

HostProgramLibrary::HostProgramLibrary() {
  // A missing IN_PSIZE0 reads (0, 0, 0, 1), so its x of 0 selects a point size of 1.
  Add(kProbeScreenVertex, ShaderStage::kVertex,
      "out vec4 v_TEXCOORD0;\n"
      "out vec4 v_COLOR0;\n"
      "void main() {\n"
      "  oPos = IN_POSITION0;\n"
      "  v_TEXCOORD0 = IN_TEXCOORD0;\n"
      "  v_COLOR0 = IN_COLOR0;\n"
      "  oPts = IN_PSIZE0.x > 0.0 ? IN_PSIZE0.x : 1.0;\n"
      "}\n");
  Add(kProbeFlatColourPixel, ShaderStage::kPixel, "void main() { oC0 = c[0]; }\n");
  Add(kProbeTexturedCopyPixel, ShaderStage::kPixel,
      "in vec4 v_TEXCOORD0;\n"
      "layout(binding = 0) uniform sampler2D s0;\n"
      "void main() { oC0 = texture(s0, v_TEXCOORD0.xy); }\n");
  Add(kProbeVertexColourPixel, ShaderStage::kPixel,
      "in vec4 v_COLOR0;\n"
      "void main() { oC0 = v_COLOR0; }\n");
}

void HostProgramLibrary::Add(uint32_t id, ShaderStage stage, std::string source) {
  std::lock_guard lock(mutex_);
  // An id already present has its program replaced.
  programs_[id] = HostProgram{stage, std::move(source)};
}

std::optional<HostProgram> HostProgramLibrary::Find(uint32_t id) const {
  std::lock_guard lock(mutex_);
  const auto it = programs_.find(id);
  if (it == programs_.end()) {
    return std::nullopt;
  }
  // Returned as a copy, so a later Add can't change it under the caller.
  return it->second;
}

}  // namespace loom::gpu
