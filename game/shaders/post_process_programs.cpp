// The full-screen passes: copies and filters, glow, blur, the composites, the outline, the
// distortion and the two normal-map makers.
#include "game/shaders/glsl_snippets.h"
#include "game/shaders/shader_programs.h"
#include "runtime/gpu/host_programs.h"

namespace game::shaders {
namespace {

using loom::gpu::ShaderStage;

// The position passes through without a transform, so the vertices must already be in clip space.
constexpr const char* kScreenQuadVertex = R"(
out vec4 v_TEXCOORD0;
void main() {
  oPos = IN_POSITION0;
  v_TEXCOORD0 = vec4(IN_TEXCOORD0.xy, 0.0, 0.0);
}
)";

// The full-screen pixel programs' input and a fetch at a texel offset.
constexpr const char* kScreenPixelCommon = R"(
in vec4 v_TEXCOORD0;
#define FWK_AT_TEXEL(s, uv, offset) texture(s, (uv) + (offset) / vec2(textureSize(s, 0)))
)";

// The 11 Gaussian weights by distance from the centre tap; they add up to 0.995.
constexpr const char* kGaussian = R"(
const float fwk_gauss[6] = float[6](0.199, 0.176, 0.121, 0.065, 0.027, 0.009);
)";

// No offset or weight is applied, so any scaling between source and target comes from the
// sampler's filter alone.
constexpr const char* kCopyPixel = R"(
layout(binding = 0) uniform sampler2D t0;
void main() { oC0 = texture(t0, v_TEXCOORD0.xy); }
)";

// Averages the colour of the four diagonal neighbours without reading the centre, but keeps their
// largest alpha. If one neighbour has alpha 1 and the others 0, the result has alpha 1 and a plain
// quarter-weight average of the colours.
constexpr const char* kImagePixel = R"(
layout(binding = 0) uniform sampler2D tImage;
void main() {
  vec2 uv = v_TEXCOORD0.xy;
  vec4 a = FWK_AT_TEXEL(tImage, uv, vec2(1.0, -1.0));
  vec4 b = FWK_AT_TEXEL(tImage, uv, vec2(1.0, 1.0));
  vec4 d = FWK_AT_TEXEL(tImage, uv, vec2(-1.0, -1.0));
  vec4 e = FWK_AT_TEXEL(tImage, uv, vec2(-1.0, 1.0));
  oC0 = vec4(0.25 * (a.rgb + b.rgb + d.rgb + e.rgb), max(max(a.a, b.a), max(d.a, e.a)));
}
)";

// Blurs along the step in c[0].xy, so the constant chooses both direction and spacing. Each tap is
// weighted by its own alpha, which also squares the alpha channel: a uniform alpha of 0.5 comes
// out near 0.25.
constexpr const char* kDownsamplePixel = R"(
layout(binding = 0) uniform sampler2D t0;
void main() {
  vec4 sum = vec4(0.0);
  for (int k = -5; k <= 5; ++k) {
    vec4 t = texture(t0, v_TEXCOORD0.xy + float(k) * c[0].xy);
    sum += fwk_gauss[abs(k)] * t * t.a;
  }
  oC0 = sum;
}
)";

// Blurs t1 vertically and adds it to the sharp t0. The step is fixed at 1/180 of the texture's
// height, so the taps reach 5/180 either way whatever the resolution. c[8].x shapes the glow and
// c[9].x scales it; abs makes a negative sum count by its size, where fwk_pow would answer 0 for a
// positive exponent.
constexpr const char* kGlowPixel = R"(
layout(binding = 0) uniform sampler2D t0;
layout(binding = 1) uniform sampler2D t1;
void main() {
  vec2 uv = v_TEXCOORD0.xy;
  vec4 g = vec4(0.0);
  for (int k = -5; k <= 5; ++k) {
    g += fwk_gauss[abs(k)] * texture(t1, vec2(uv.x, uv.y + float(k) / 180.0));
  }
  oC0 = texture(t0, uv) + c[9].x * fwk_pow(abs(g), c[8].x);
}
)";

// Constants 0 to 15 hold the tap offsets and 16 to 31 their weights, one per channel. Nothing
// normalises the sum, so the weights also set the overall brightness.
constexpr const char* kBlurPixel = R"(
layout(binding = 0) uniform sampler2D s0;
void main() {
  vec4 sum = vec4(0.0);
  for (int i = 0; i < 16; ++i) sum += c[16 + i] * texture(s0, v_TEXCOORD0.xy + c[i].xy);
  oC0 = sum;
}
)";

// The depth-dependent mix of the sharp and the blurred image.
constexpr const char* kDepthOfField = R"(
layout(binding = 0) uniform sampler2D tSharp;
layout(binding = 1) uniform sampler2D tDepth;
layout(binding = 2) uniform sampler2D tBlur;
vec4 fwk_depth_of_field(vec4 sharp, vec4 blur, float depth) {
  float k = clamp(sharp.a * c[2].x + clamp(c[0].x * (depth - c[1].x), 0.0, 1.0), 0.0, 1.0);
  return mix(sharp, blur, k);
}
)";

// Sharp image, blur and depth are read at the same coordinate, so the mix adds no displacement.
constexpr const char* kCompositeSimplePixel = R"(
void main() {
  vec2 uv = v_TEXCOORD0.xy;
  oC0 = fwk_depth_of_field(texture(tSharp, uv), texture(tBlur, uv), texture(tDepth, uv).r);
}
)";

// The ripple's red and blue displace the scene reads, while smoke and the ripple itself stay at
// the original coordinate. A texel of 0.5 moves nothing and 1.0 moves by 0.05. Noise dims the
// smoke and its alpha together: noise 1 with c[3].x = 0 leaves 0.75, and c[3].x = 1 removes the
// effect. The highlight h starts above red 0.5 and reaches 0.2 at red 1.
constexpr const char* kCompositePixel = R"(
layout(binding = 3) uniform sampler2D tSmoke;
layout(binding = 4) uniform sampler2D tNoise;
layout(binding = 5) uniform sampler2D tRipple;
void main() {
  vec2 uv = v_TEXCOORD0.xy;
  float noise = texture(tNoise, vec2(10.0 * uv.x, 5.0 * uv.y)).r;
  vec4 rp = texture(tRipple, uv);
  vec2 uv2 = uv + 0.05 * vec2(2.0 * rp.r - 1.0, 2.0 * rp.b - 1.0);
  vec4 sharp = 0.25 * (FWK_AT_TEXEL(tSharp, uv2, vec2(-0.5, -0.5)) +
                       FWK_AT_TEXEL(tSharp, uv2, vec2(-0.5, 0.5)) +
                       FWK_AT_TEXEL(tSharp, uv2, vec2(0.5, 0.5)) +
                       FWK_AT_TEXEL(tSharp, uv2, vec2(0.5, -0.5)));
  vec4 dof = fwk_depth_of_field(sharp, texture(tBlur, uv2), texture(tDepth, uv2).r);
  float s = 1.0 - 0.25 * noise * (1.0 - c[3].x);
  vec4 sm = s * texture(tSmoke, uv);
  float h = clamp(0.2 * (2.0 * rp.r - 1.0), 0.0, 1.0);
  oC0 = vec4(mix(dof.rgb, sm.rgb, sm.a) + h, dof.a + h);
}
)";

// The stencil view reads as an unsigned value; the program wants it over 0..1.
constexpr const char* kOutlinePixel = R"(
layout(binding = 0) uniform sampler2D tImage;
layout(binding = 1) uniform sampler2D tDepth;
layout(binding = 2) uniform usampler2D tStencil;
float fwk_stencil(vec2 uv) { return float(texture(tStencil, uv).r) / 255.0; }
float fwk_edge(vec2 at, float inverseCentre) {
  float dn = clamp(texture(tDepth, at).r - 2.0 * fwk_stencil(at), 0.0, 1.0);
  return clamp(c[1].x * (1.0 / (dn + 0.00001) - inverseCentre), 0.0, 1.0);
}
void main() {
  vec2 uv = v_TEXCOORD0.xy;
  float dc = clamp(texture(tDepth, uv).r - fwk_stencil(uv), 0.0, 1.0);
  float inverseCentre = 1.0 / (dc + 0.00001);
  float e = clamp(fwk_edge(uv + vec2(0.0, -c[0].y), inverseCentre) +
                  fwk_edge(uv + vec2(-c[0].x, 0.0), inverseCentre) +
                  fwk_edge(uv + vec2(c[0].x, 0.0), inverseCentre), 0.0, 1.0);
  float B = c[3].x * float(uv.x > c[4].x) * float(uv.x < c[4].y);
  oC0 = texture(tImage, uv) + 0.5 * e * B * c[2];
}
)";

// Red and blue carry the offset because fwk_encode_normal stores the sideways components there and
// the upward one in green. A flat normal reads 0.5 in both and leaves the image in place.
constexpr const char* kDistortPixel = R"(
layout(binding = 0) uniform sampler2D s_BackBuffer;
layout(binding = 5) uniform sampler2D s_NormalMap;
void main() {
  vec2 uv = v_TEXCOORD0.xy;
  vec4 nm = texture(s_NormalMap, uv);
  oC0 = texture(s_BackBuffer, uv + 0.05 * vec2(2.0 * nm.r - 1.0, 2.0 * nm.b - 1.0));
}
)";

// The fixed 1.0 upward keeps the vector from having zero length. Zero slopes encode as (0.5, 1.0,
// 0.5, 1.0).
constexpr const char* kEncodeNormal = R"(
vec4 fwk_encode_normal(float dx, float dz) {
  vec3 N = normalize(vec3(dx, 1.0, dz));
  return vec4(0.5 * N + 0.5, 1.0);
}
)";

// Takes the slope from the neighbours on either side, scaled by 8. Heights of 0.6 to the right and
// 0.5 to the left give dx = 0.8, which with dz = 0 encodes as about (0.81, 0.89, 0.5).
constexpr const char* kHeightToNormalPixel = R"(
layout(binding = 0) uniform sampler2D s_HeightMap;
float fwk_h(vec2 offset) { return FWK_AT_TEXEL(s_HeightMap, v_TEXCOORD0.xy, offset).r; }
void main() {
  float dx = 8.0 * (fwk_h(vec2(1.0, 0.0)) - fwk_h(vec2(-1.0, 0.0)));
  float dz = 8.0 * (fwk_h(vec2(0.0, -1.0)) - fwk_h(vec2(0.0, 1.0)));
  oC0 = fwk_encode_normal(dx, dz);
}
)";

// The texture coordinate comes from the sign of the position, not its size: negative gives 0,
// positive gives 1 and exactly zero gives 0.5. The corners therefore need opposite signs to span
// the texture.
constexpr const char* kNoiseVertex = R"(
out vec4 v_TEXCOORD0;
void main() {
  vec2 p = IN_POSITION0.xy;
  oPos = vec4(p, 0.0, 1.0);
  vec2 s = vec2(greaterThan(p, -p)) - vec2(greaterThan(-p, p));
  v_TEXCOORD0 = vec4(0.5 * s + 0.5, 0.0, 0.0);
}
)";

// Fractional parts keep the sign of their value, so the time axis repeats every 10 units.
constexpr const char* kNoisePixel = R"(
layout(binding = 0) uniform sampler3D s_Noise;
float fwk_q(vec3 p) { return texture(s_Noise, p).r; }
void main() {
  vec2 ab = v_TEXCOORD0.xy - trunc(v_TEXCOORD0.xy);
  float tt = 0.1 * c[0].x;
  float t = tt - trunc(tt);
  const float dstep = 0.00390625;
  float dx = 8.0 * (fwk_q(vec3(ab.x + dstep, ab.y, t)) - fwk_q(vec3(ab.x - dstep, ab.y, t)));
  float dz = 8.0 * (fwk_q(vec3(ab.x, ab.y + dstep, t)) - fwk_q(vec3(ab.x, ab.y - dstep, t)));
  oC0 = fwk_encode_normal(dx, dz);
}
)";

}  // namespace

// Builds the sources by plain concatenation, and GLSL needs a function declared before its use, so
// helper pieces must stand ahead of the program that calls them.
void AddPostProcessPrograms(loom::gpu::HostProgramLibrary& library) {
  using glsl::Join;
  library.Add(kVertexScreenQuad, ShaderStage::kVertex, kScreenQuadVertex);
  library.Add(kVertexNoise, ShaderStage::kVertex, kNoiseVertex);
  // Puts the shared input and texel macro in front of the listed parts, so a pixel program added
  // through here must not declare v_TEXCOORD0 again.
  const auto pixel = [&library](uint32_t id, std::initializer_list<const char*> parts) {
    std::string source = kScreenPixelCommon;
    source += Join(parts);
    library.Add(id, ShaderStage::kPixel, std::move(source));
  };
  pixel(kPixelCopy, {kCopyPixel});
  pixel(kPixelImage, {kImagePixel});
  pixel(kPixelDownsample, {kGaussian, kDownsamplePixel});
  // kPower supplies fwk_pow and kGaussian the weight array; the glow program does not compile
  // without both.
  pixel(kPixelGlow, {glsl::kPower, kGaussian, kGlowPixel});
  pixel(kPixelBlur, {kBlurPixel});
  pixel(kPixelCompositeSimple, {kDepthOfField, kCompositeSimplePixel});
  // The depth-of-field piece already claims bindings 0 to 2, which is why the composite's own
  // samplers start at 3.
  pixel(kPixelComposite, {kDepthOfField, kCompositePixel});
  pixel(kPixelOutline, {kOutlinePixel});
  pixel(kPixelDistort, {kDistortPixel});
  // This program and the noise one share the encoder, so both produce normals in the same channel
  // layout.
  pixel(kPixelHeightToNormal, {kEncodeNormal, kHeightToNormalPixel});
  pixel(kPixelNoise, {kEncodeNormal, kNoisePixel});
}

}  // namespace game::shaders
