/*
 * Adds the UI's vertex program and two pixel programs to the library as shader text. The vertex
 * stage scales and offsets x and y, then hands colour and both texture coordinates on to the pixel
 * stage.
 */
#include "game/ui/ui_host_programs.h"

#include "runtime/gpu/host_programs.h"

namespace game {

void AddUIHostPrograms(loom::gpu::HostProgramLibrary& library) {
  using loom::gpu::ShaderStage;
  library.Add(kUIVertexProgram, ShaderStage::kVertex, R"(
out vec4 v_COLOR0;
out vec2 v_TEXCOORD0;
out vec2 v_TEXCOORD1;
void main() {
  oPos = vec4(IN_POSITION0.x * c[0].x + c[1].x, IN_POSITION0.y * c[0].y + c[1].y, 0.0, 1.0);
  v_COLOR0 = IN_COLOR0;
  v_TEXCOORD0 = IN_TEXCOORD0.xy;
  v_TEXCOORD1 = IN_TEXCOORD1.xy;
}
)");
  // An unbound stage samples as transparent black on the device; the UI reads it as white.
  library.Add(kUIMultiTexturePixelProgram, ShaderStage::kPixel, R"(
layout(binding = 0) uniform sampler2D s0;
layout(binding = 1) uniform sampler2D s1;
in vec4 v_COLOR0;
in vec2 v_TEXCOORD0;
in vec2 v_TEXCOORD1;
void main() {
  vec4 t0 = mix(texture(s0, v_TEXCOORD0), vec4(1.0), c[3].x);
  vec4 t1 = mix(texture(s1, v_TEXCOORD1), vec4(1.0), c[3].y);
  oC0 = v_COLOR0 * t0 * t1;
}
)");
  // Constant c[0] takes the place of the second texel, so c[3].y plays no part. With c[3].x at 1.0
  // the result is v_COLOR0 * c[0].
  library.Add(kUIAlternatePixelProgram, ShaderStage::kPixel, R"(
layout(binding = 0) uniform sampler2D s0;
in vec4 v_COLOR0;
in vec2 v_TEXCOORD0;
in vec2 v_TEXCOORD1;
void main() {
  vec4 t0 = mix(texture(s0, v_TEXCOORD0), vec4(1.0), c[3].x);
  oC0 = v_COLOR0 * t0 * c[0];
}
)");
}

}  // namespace game
