// runtime/gpu/host_programs.h: the host GLSL programs that shader containers name by id.
//
// A host program is the body of one stage, written against this environment, which the GL
// back end wraps around it (GLSL 4.50 core):
//  - `c[0..255]`: the stage's float4 constant registers by number, as the game set them
//    (registers 252-255 come from the container's literal area when it has one); `c` is
//    reserved for them.
//  - Vertex stage: inputs `IN_<USAGE><index>` (IN_POSITION0, IN_NORMAL0, IN_TEXCOORD1,
//    IN_COLOR0, IN_PSIZE0 ...) as vec4, whatever the element type: colours arrive as 0..1
//    in (r, g, b, a), half floats and floats widened with (0, 0, 0, 1) defaults, the packed
//    normal decoded to (x, y, z, 1); an input the declaration lacks reads (0, 0, 0, 1).
//    Outputs `oPos` (D3D clip space: y up, depth 0 to 1) and `oPts` (point size).
//  - Pixel stage: output `oC0`; `gl_FragCoord` as GLSL gives it (row 0 at the top);
//    `gl_PointCoord` runs from (0, 0) at a sprite's top-left to (1, 1) at its bottom-right.
//  - Interpolators are the program's own `out`/`in` variables, matched by name between
//    the two stages (name them after their usage: v_TEXCOORD0, v_COLOR0).
//  - Samplers are declared by the program with `layout(binding = N)`: N is the device
//    sampler (0-15 pixel stage, 16-19 vertex stage). A stencil view binds as an unsigned
//    integer texture (usampler2D), the stencil value in .r.
// The viewport and half-pixel rules, the alpha test and the clip conventions are applied by
// the wrapper, not by the program.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "runtime/gpu/shader_container.h"

namespace loom::gpu {

// Programs the device always has, to prove the draw path before the game's shaders exist.
constexpr uint32_t kProbeScreenVertex = 0xFFFF0001u;  // oPos = POSITION0; passes TEXCOORD0, COLOR0
constexpr uint32_t kProbeFlatColourPixel = 0xFFFF0002u;    // oC0 = c0
constexpr uint32_t kProbeTexturedCopyPixel = 0xFFFF0003u;  // oC0 = sampler 0 at TEXCOORD0
constexpr uint32_t kProbeVertexColourPixel = 0xFFFF0004u;  // oC0 = COLOR0

struct HostProgram {
  ShaderStage stage = ShaderStage::kVertex;
  std::string source;
};

// Thread-safe: shaders are created on any thread, programs linked on the render thread.
class HostProgramLibrary {
 public:
  HostProgramLibrary();  // holds the probe programs
  void Add(uint32_t id, ShaderStage stage, std::string source);
  std::optional<HostProgram> Find(uint32_t id) const;

 private:
  mutable std::mutex mutex_;
  std::unordered_map<uint32_t, HostProgram> programs_;
};

}  // namespace loom::gpu
