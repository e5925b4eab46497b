// Sprites, particles, the 2D overlay rings, UI quads and plain geometry.
#include "game/shaders/glsl_snippets.h"
#include "game/shaders/shader_programs.h"
#include "runtime/gpu/host_programs.h"

namespace game::shaders {
namespace {

using loom::gpu::ShaderStage;

// Six point lights; a light colour's alpha is its intensity.
constexpr const char* kLitSpritesVertex = R"(
out vec4 v_TEXCOORD0;
out vec4 v_COLOR0;
void main() {
  vec4 P = vec4(IN_POSITION0.xyz, 1.0);
  oPos = fwk_transform(P, 0);
  vec3 L = IN_COLOR1.rgb;
  float A = IN_COLOR1.a;
  for (int i = 0; i < 6; ++i) {
    vec3 d = c[8 + i].xyz - P.xyz;
    float w = c[16 + i].a / (1.0 + 0.000005 * dot(d, d));
    L += w * c[16 + i].rgb;
    A += w;
  }
  A = clamp(A, 0.0, 1.0);
  vec4 ambient = c[4];
  v_COLOR0 = vec4(IN_COLOR0.rgb * (ambient.rgb + 0.45 * L / ambient.a),
                  IN_COLOR0.a * ambient.a * (0.5 + 0.5 * A));
  v_TEXCOORD0 = vec4(IN_TEXCOORD0.xy, 0.0, 0.0);
}
)";

// Hands the position on with all four components, w included, so the vertices must already be in
// clip space; that is why AddSpritePrograms registers it without kTransform.
constexpr const char* kUISpriteVertex = R"(
out vec4 v_TEXCOORD0;
out vec4 v_COLOR0;
void main() {
  oPos = IN_POSITION0;
  v_TEXCOORD0 = vec4(IN_TEXCOORD0.xy, 0.0, 0.0);
  v_COLOR0 = IN_COLOR0;
}
)";

// Multiplies texel and vertex colour, alpha too. Its two inputs carry the names and types that
// both kLitSpritesVertex and kUISpriteVertex write, so a renamed output there must be renamed here
// as well.
constexpr const char* kTexturedSpritePixel = R"(
in vec4 v_TEXCOORD0;
in vec4 v_COLOR0;
layout(binding = 0) uniform sampler2D s_Texture;
void main() { oC0 = texture(s_Texture, v_TEXCOORD0.xy) * v_COLOR0; }
)";

// Each vertex is one point whose size comes from the vertex stream. No texture coordinate is
// passed on, because kLightSpritesPixel works from gl_PointCoord.
constexpr const char* kLightSpritesVertex = R"(
out vec4 v_COLOR0;
void main() {
  oPts = IN_PSIZE0.x;
  oPos = fwk_transform(vec4(IN_POSITION0.xyz, 1.0), 0);
  v_COLOR0 = IN_COLOR0;
}
)";

// Draws a round glow without a texture. q runs from -1 to 1 across the point, and the falloff is
// (1 - |q|²) to the fourth power: 1 at the centre, 0.75^4 or about 0.32 halfway out, and 0 from
// the inscribed circle on, so the square's corners add nothing.
constexpr const char* kLightSpritesPixel = R"(
in vec4 v_COLOR0;
void main() {
  vec2 q = 2.0 * abs(gl_PointCoord) - 1.0;
  float f = clamp(1.0 - dot(q, q), 0.0, 1.0);
  f *= f;
  oC0 = f * f * v_COLOR0;
}
)";

// The texture coordinate travels in the second colour interpolator.
constexpr const char* kParticleVertex = R"(
out vec4 v_COLOR0;
out vec4 v_COLOR1;
void main() {
  oPos = fwk_transform(vec4(IN_POSITION0.xyz, 1.0), 0);
  v_COLOR0 = IN_COLOR0 * c[4].x;
  v_COLOR1 = vec4(IN_TEXCOORD0.xy, 0.0, 0.0);
}
)";

// kParticleVertex with a flicker: a texel chosen by world position and c[32].x dims the colour by
// the strength in IN_TEXCOORD1.x. Strength 0.5 and texel 0.6 leave 0.7 of it; the clamp stops a
// product above 1 from turning the colour negative. The level is given explicitly because a vertex
// stage has no derivatives to choose one from.
constexpr const char* kParticleSparkleVertex = R"(
out vec4 v_COLOR0;
out vec4 v_COLOR1;
layout(binding = 16) uniform sampler2D s_SparkleTexture;
void main() {
  vec3 P = IN_POSITION0.xyz;
  oPos = fwk_transform(vec4(P, 1.0), 0);
  float sp = textureLod(s_SparkleTexture, vec2(0.02 * (P.x + P.y - P.z), 4.0 * c[32].x), 0.0).r;
  v_COLOR0 = IN_COLOR0 * c[4].x * clamp(1.0 - IN_TEXCOORD1.x * sp, 0.0, 1.0);
  v_COLOR1 = vec4(IN_TEXCOORD0.xy, 0.0, 0.0);
}
)";

// Red is the part tinted by the vertex colour, green a white core scaled by the vertex alpha.
// Texel (0.8, 0.4) with colour (1, 0.5, 0, 1) gives (1.0, 0.6, 0.2) and alpha 0.1; the output
// alpha ignores the vertex colour.
constexpr const char* kParticlePixel = R"(
in vec4 v_COLOR0;
in vec4 v_COLOR1;
layout(binding = 0) uniform sampler2D s_Texture;
void main() {
  vec4 t = texture(s_Texture, v_COLOR1.xy);
  oC0 = vec4(t.r * v_COLOR0.rgb + 0.5 * t.g * v_COLOR0.a, 0.25 * t.g);
}
)";

// The corners are given directly in clip space, and w = 1 keeps the perspective divide from moving
// them. IN_TEXCOORD1.x is the ring's intensity, which kOverlayPixel multiplies in.
constexpr const char* kOverlayVertex = R"(
out vec4 v_TEXCOORD0;
out vec4 v_TEXCOORD1;
void main() {
  oPos = vec4(IN_POSITION0.xy, 0.0, 1.0);
  v_TEXCOORD0 = vec4(IN_TEXCOORD0.xy, 0.0, 0.0);
  v_TEXCOORD1 = vec4(IN_TEXCOORD1.x, 0.0, 0.0, 0.0);
}
)";

// A ring: 0 inside radius 0.5 and from 1 on, the full intensity at 0.75.
constexpr const char* kOverlayPixel = R"(
in vec4 v_TEXCOORD0;
in vec4 v_TEXCOORD1;
void main() {
  float r = length(2.0 * v_TEXCOORD0.xy - 1.0);
  float x = clamp(2.0 * r - 1.0, 0.0, 1.0);
  oC0 = vec4(16.0 * x * x * (1.0 - x) * (1.0 - x) * v_TEXCOORD1.x);
}
)";

// Writes no interpolators, so it needs a pixel program without inputs, such as kSolidPixel.
constexpr const char* kSolidVertex = R"(
void main() { oPos = fwk_transform(vec4(IN_POSITION0.xyz, 1.0), 0); }
)";

// The untransformed counterpart of kSolidVertex, for positions already in clip space.
constexpr const char* kPositionOnlyVertex = R"(
void main() { oPos = IN_POSITION0; }
)";

// Reads no interpolators, so it can follow any of the vertex programs here.
constexpr const char* kSolidPixel = R"(
void main() { oC0 = vec4(1.0); }
)";

}  // namespace

// Sources that call fwk_transform are joined behind kTransform, which has to come first because
// GLSL wants a function declared before its use.
void AddSpritePrograms(loom::gpu::HostProgramLibrary& library) {
  using glsl::Join;
  using glsl::kTransform;
  library.Add(kVertexLitSprites, ShaderStage::kVertex, Join({kTransform, kLitSpritesVertex}));
  library.Add(kVertexUISprite, ShaderStage::kVertex, kUISpriteVertex);
  library.Add(kVertexLightSprites, ShaderStage::kVertex, Join({kTransform, kLightSpritesVertex}));
  library.Add(kVertexParticle, ShaderStage::kVertex, Join({kTransform, kParticleVertex}));
  library.Add(kVertexParticleSparkle, ShaderStage::kVertex,
              Join({kTransform, kParticleSparkleVertex}));
  library.Add(kVertexOverlay2D, ShaderStage::kVertex, kOverlayVertex);
  library.Add(kVertexSolid, ShaderStage::kVertex, Join({kTransform, kSolidVertex}));
  library.Add(kVertexPositionOnly, ShaderStage::kVertex, kPositionOnlyVertex);
  library.Add(kPixelTexturedSprite, ShaderStage::kPixel, kTexturedSpritePixel);
  library.Add(kPixelLightSprites, ShaderStage::kPixel, kLightSpritesPixel);
  library.Add(kPixelParticle, ShaderStage::kPixel, kParticlePixel);
  library.Add(kPixelOverlay2D, ShaderStage::kPixel, kOverlayPixel);
  library.Add(kPixelSolid, ShaderStage::kPixel, kSolidPixel);
}

}  // namespace game::shaders
