// The scene's programs: lit geometry in three variants, water, sky, stars, the specular
// surface and the shadow caster.
#include "game/shaders/glsl_snippets.h"
#include "game/shaders/shader_programs.h"
#include "runtime/gpu/host_programs.h"

namespace game::shaders {
namespace {

using loom::gpu::ShaderStage;

// World position, normal, texture coordinate and clip position; the lights-map coordinate.
constexpr const char* kSceneVertexCommon = R"(
out vec4 v_NORMAL0;
out vec4 v_TEXCOORD0;
out vec4 v_TEXCOORD1;
out vec4 v_TEXCOORD2;
vec4 fwk_scene_vertex() {
  vec4 P = vec4(IN_POSITION0.xyz, 1.0);
  vec4 cp = fwk_transform(P, 0);
  oPos = cp;
  vec3 nIn = IN_NORMAL0.xyz;
  v_NORMAL0 = vec4(dot(nIn, c[4].xyz), dot(nIn, c[5].xyz), dot(nIn, c[6].xyz), 0.0);
  v_TEXCOORD0 = vec4(IN_TEXCOORD0.xy, 0.0, 0.0);
  v_TEXCOORD1 = vec4(dot(P, c[4]), dot(P, c[5]), dot(P, c[6]), 0.0);
  v_TEXCOORD2 = cp;
  return P;
}
vec4 fwk_map_coordinate(vec4 P, int r) {
  vec4 l = fwk_transform(P, r);
  return vec4(0.5 * l.x + 0.5, -0.5 * l.y + 0.5, l.z, l.w);
}
)";

// Adds only the lights-map coordinate, from constant rows 12 to 15; rows 0 to 3 and 4 to 6 are
// already taken by the shared vertex code.
constexpr const char* kSceneVertex = R"(
out vec4 v_TEXCOORD4;
void main() {
  vec4 P = fwk_scene_vertex();
  v_TEXCOORD4 = fwk_map_coordinate(P, 12);
}
)";

// Rows 8 to 11 feed the shadow coordinate and rows 12 to 15 the lights map, so both matrices must
// be loaded for this variant.
constexpr const char* kSceneShadowedVertex = R"(
out vec4 v_TEXCOORD3;
out vec4 v_TEXCOORD4;
void main() {
  vec4 P = fwk_scene_vertex();
  v_TEXCOORD3 = fwk_map_coordinate(P, 8);
  v_TEXCOORD4 = fwk_map_coordinate(P, 12);
}
)";

// The returned position is not needed, since the shared function has already written all the
// outputs the water pixel program reads.
constexpr const char* kWaterVertex = R"(
void main() { fwk_scene_vertex(); }
)";

// The shorthand of the lit pixel programs: world position, normal, diffuse texel, the bonus
// weight over the clip x, the window mask and base alpha; the firework's light.
constexpr const char* kScenePixelCommon = R"(
in vec4 v_NORMAL0;
in vec4 v_TEXCOORD0;
in vec4 v_TEXCOORD1;
in vec4 v_TEXCOORD2;
layout(binding = 0) uniform sampler2D texDiffuse;
vec3 Pw;
vec3 n;
vec4 D;
float B;
float m;
float a0;
void fwk_scene_inputs() {
  Pw = v_TEXCOORD1.xyz;
  n = normalize(v_NORMAL0.xyz);
  D = texture(texDiffuse, v_TEXCOORD0.xy);
  float ndc = v_TEXCOORD2.x / v_TEXCOORD2.w;
  B = c[11].x * float(ndc > c[32].x) * float(ndc < c[32].y);
  m = clamp(1.0 - 2.0 * D.a, 0.0, 1.0);
  a0 = 2.0 * clamp(0.5 - D.a, 0.0, 1.0);
}
// Unbounded at the firework itself, so the squared distance stops at 1e-6.
vec3 fwk_firework_light() {
  vec3 d = Pw - c[15].xyz;
  return c[16].rgb * c[17].x / max(dot(d, d), 1e-6);
}
float fwk_up_light() { return clamp((c[6].x - Pw.y) * (1.0 / c[6].x), 0.0, 1.0); }
vec3 fwk_directional() {
  vec3 l = normalize(c[2].xyz - Pw);
  return clamp(dot(n, l), 0.0, 1.0) * c[5].rgb;
}
)";

// Reflection of the view in the cube map, and the history ramp by distance to the target.
constexpr const char* kReflectionCommon = R"(
layout(binding = 1) uniform samplerCube texReflection;
layout(binding = 2) uniform sampler2D texWindow;
vec3 fwk_reflection() {
  vec3 V = normalize(Pw - c[0].xyz);
  vec3 R = V - 2.0 * dot(V, n) * n;
  return texture(texReflection, R).rgb;
}
vec4 fwk_window() {
  return 4.0 * texture(texWindow, vec2(0.00001 * length(Pw - c[19].xyz), 0.5));
}
vec4 fwk_reflective(vec3 lit) {
  vec3 reflected = D.rgb + c[18].x * fwk_reflection();
  return vec4(lit + m * (reflected - lit), a0);
}
vec4 fwk_fog(vec4 colour) {
  float f = clamp(c[13].x * (v_TEXCOORD2.w - c[12].x), 0.0, 1.0);
  return mix(colour, c[14], f);
}
)";

// The light terms add up before they multiply the diffuse texel. The up-light is cubed, so it
// falls off quickly with height: halfway to c[6].x it is 0.5 and contributes 0.125. Fog is applied
// before the window mix, so inside the clip range the window image replaces the fogged colour in
// proportion to B.
constexpr const char* kScenePixel = R"(
void main() {
  fwk_scene_inputs();
  float u = fwk_up_light();
  vec3 T = c[1].rgb + fwk_directional() + u * u * u * c[7].rgb + fwk_firework_light();
  vec4 colour = fwk_fog(fwk_reflective(T * D.rgb));
  oC0 = mix(colour, m * fwk_window(), B);
}
)";

// Averages a two-by-two block of shadow taps, each 0.75 in shadow and 1.0 in light, so two
// shadowed taps give 0.875 and full shadow still leaves 0.75. The factor 1.01 keeps nearly equal
// depths from shadowing themselves. S dims the ambient, directional and up-light terms but neither
// the lights map nor the firework. The shadow coordinate is used without a divide by w, which
// suits a projection whose w stays 1.
constexpr const char* kSceneShadowedPixel = R"(
in vec4 v_TEXCOORD3;
in vec4 v_TEXCOORD4;
layout(binding = 5) uniform sampler2D texShadow;
layout(binding = 6) uniform sampler2D texLights;
float fwk_shadow_tap(vec2 offset) {
  vec2 texel = offset / vec2(textureSize(texShadow, 0));
  return v_TEXCOORD3.z > 1.01 * texture(texShadow, v_TEXCOORD3.xy + texel).r ? 0.75 : 1.0;
}
void main() {
  fwk_scene_inputs();
  float S = 0.25 * (fwk_shadow_tap(vec2(-1.0, 0.0)) + fwk_shadow_tap(vec2(-1.0, -1.0)) +
                    fwk_shadow_tap(vec2(0.0, -1.0)) + fwk_shadow_tap(vec2(0.0, 0.0)));
  float u = fwk_up_light();
  vec3 T = (c[1].rgb + fwk_directional() + u * u * u * c[7].rgb) * S +
           0.5 * texture(texLights, v_TEXCOORD4.xy).rgb + fwk_firework_light();
  vec4 colour = fwk_reflective(T * D.rgb);
  oC0 = mix(colour, m * fwk_window(), B);
}
)";

// The up-light exponent comes per channel from c[10] instead of being a fixed cube. There is no
// reflection, window or fog here: B fades the colour towards black, and at B = 1 nothing is left
// of it, while alpha stays the diffuse texel's own.
constexpr const char* kSceneLightsPixel = R"(
in vec4 v_TEXCOORD4;
layout(binding = 6) uniform sampler2D texLights;
void main() {
  fwk_scene_inputs();
  float u = fwk_up_light();
  vec3 T = c[1].rgb + fwk_directional() + fwk_pow(vec3(u), c[10].rgb) * c[7].rgb +
           0.5 * texture(texLights, v_TEXCOORD4.xy).rgb + fwk_firework_light();
  oC0 = vec4(T * D.rgb * (1.0 - B), D.a);
}
)";

// Fragments at or below the height c[33].x are dropped, so that constant sets the cut line. The
// rest are lit by the ambient constant alone, with no directional, up-light or firework term.
constexpr const char* kWaterPixel = R"(
void main() {
  if (v_TEXCOORD1.y <= c[33].x) discard;
  fwk_scene_inputs();
  vec4 colour = fwk_fog(fwk_reflective(c[1].rgb * D.rgb));
  oC0 = mix(colour, m * fwk_window(), B);
}
)";

// Works out B itself because it is not joined with the shared lit code. The two nebula reads shift
// in opposite directions as c[33].x grows: at 2 they sit 0.02 to either side. With B at 0 only the
// sky texture shows; the output alpha is 0 in either case.
constexpr const char* kSkyPixel = R"(
in vec4 v_TEXCOORD0;
in vec4 v_TEXCOORD2;
layout(binding = 0) uniform sampler2D tSky;
layout(binding = 4) uniform sampler2D tNebula;
void main() {
  vec2 uv = v_TEXCOORD0.xy;
  float ndc = v_TEXCOORD2.x / v_TEXCOORD2.w;
  float B = c[11].x * float(ndc > c[32].x) * float(ndc < c[32].y);
  vec4 sky = texture(tSky, uv);
  vec4 nebA = texture(tNebula, vec2(uv.x + 0.01 * c[33].x, uv.y));
  vec4 nebB = texture(tNebula, vec2(uv.x - 0.01 * c[33].x, uv.y));
  oC0 = vec4(mix(sky.rgb, 0.5 * (nebA.rgb + nebB.rgb), B), 0.0);
}
)";

// The clip position is also sent as a texture coordinate, because the pixel program needs its x
// and w to find the range where B applies.
constexpr const char* kStarsVertex = R"(
out vec4 v_TEXCOORD0;
out vec4 v_COLOR0;
void main() {
  oPts = IN_PSIZE0.x;
  vec4 cp = fwk_transform(vec4(IN_POSITION0.xyz, 1.0), 0);
  oPos = cp;
  v_TEXCOORD0 = cp;
  v_COLOR0 = IN_COLOR0;
}
)";

// B multiplies the whole colour, so stars are black outside the clip range. Squaring and scaling
// by 4 raises contrast: 0.25 stays 0.25, 0.5 becomes 1 and 0.1 drops to 0.04.
constexpr const char* kStarsPixel = R"(
in vec4 v_TEXCOORD0;
in vec4 v_COLOR0;
layout(binding = 0) uniform sampler2D tex0;
void main() {
  vec4 t = texture(tex0, abs(gl_PointCoord));
  float ndc = v_TEXCOORD0.x / v_TEXCOORD0.w;
  float B = c[11].x * float(ndc > c[32].x) * float(ndc < c[32].y);
  vec4 x = t * v_COLOR0 * B;
  oC0 = 4.0 * x * x;
}
)";

// The divide by w is left to the pixel program, since a coordinate divided at the vertices would
// not interpolate correctly across a surface seen in perspective.
constexpr const char* kSpecularVertex = R"(
out vec4 v_TEXCOORD0;
out vec4 v_TEXCOORD1;
void main() {
  vec4 P = vec4(IN_POSITION0.xyz, 1.0);
  vec4 cp = fwk_transform(P, 0);
  oPos = cp;
  v_TEXCOORD0 = fwk_transform(P, 4);
  v_TEXCOORD1 = vec4(0.5 * cp.x + 0.5, -0.5 * cp.y + 0.5, cp.z, cp.w);
}
)";

// Distance flattens the noise normal towards straight up: fade is 1 at w = 0 and about one half at
// w = 17329, which calms the far surface. F is 1 at grazing angles and falls as the view faces the
// surface, and its cube strengthens the reflection towards the horizon. The highlight peaks where
// the mirrored light direction lines up with the view direction.
constexpr const char* kSpecularPixel = R"(
in vec4 v_TEXCOORD0;
in vec4 v_TEXCOORD1;
layout(binding = 0) uniform sampler2D tReflection;
layout(binding = 1) uniform sampler2D tPerlin;
void main() {
  vec4 tp = texture(tPerlin, 0.0002 * v_TEXCOORD0.xz);
  float fade = exp2(-5.77078e-5 * v_TEXCOORD1.w);
  vec3 n = normalize(mix(vec3(0.0, 1.0, 0.0), 2.0 * tp.rgb - 1.0, fade));
  vec2 st = v_TEXCOORD1.xy / v_TEXCOORD1.w + 0.5 + 0.06 * vec2(n.x, n.z);
  vec4 refl = texture(tReflection, st);
  vec4 V4 = v_TEXCOORD0 - c[0];
  vec3 V = V4.xyz / length(V4);
  vec4 L4 = c[2] - v_TEXCOORD0;
  vec3 l = L4.xyz / length(L4);
  float F = 1.0 - c[13].x * clamp(-dot(V, n), 0.0, 1.0);
  vec3 r = l - 2.0 * dot(l, n) * n;
  float s = fwk_pow(clamp(dot(V, r), 0.0, 1.0), 0.1 * c[3].x);
  oC0 = 0.8 * F * F * F * refl + 0.4 * c[12].x * (0.1 * c[1] + 0.35 * s * c[4]);
}
)";

// Writes nothing but the position, so the transform loaded in rows 0 to 3 alone decides what this
// pass covers.
constexpr const char* kShadowCasterVertex = R"(
void main() { oPos = fwk_transform(vec4(IN_POSITION0.xyz, 1.0), 0); }
)";

}  // namespace

// The order inside each Join matters: kTransform precedes the vertex code that calls it, and
// kScenePixelCommon precedes kReflectionCommon, which uses its globals Pw, n, D, m and a0.
void AddScenePrograms(loom::gpu::HostProgramLibrary& library) {
  using glsl::Join;
  using glsl::kPower;
  using glsl::kTransform;
  library.Add(kVertexScene, ShaderStage::kVertex, Join({kTransform, kSceneVertexCommon, kSceneVertex}));
  library.Add(kVertexSceneShadowed, ShaderStage::kVertex,
              Join({kTransform, kSceneVertexCommon, kSceneShadowedVertex}));
  library.Add(kVertexWater, ShaderStage::kVertex, Join({kTransform, kSceneVertexCommon, kWaterVertex}));
  library.Add(kVertexStars, ShaderStage::kVertex, Join({kTransform, kStarsVertex}));
  library.Add(kVertexSpecular, ShaderStage::kVertex, Join({kTransform, kSpecularVertex}));
  library.Add(kVertexShadowCaster, ShaderStage::kVertex, Join({kTransform, kShadowCasterVertex}));

  library.Add(kPixelScene, ShaderStage::kPixel, Join({kScenePixelCommon, kReflectionCommon, kScenePixel}));
  library.Add(kPixelSceneShadowed, ShaderStage::kPixel,
              Join({kScenePixelCommon, kReflectionCommon, kSceneShadowedPixel}));
  // kReflectionCommon is left out, so this variant declares neither the cube map nor the window
  // texture; kPower is here for the per-channel up-light exponent.
  library.Add(kPixelSceneLights, ShaderStage::kPixel, Join({kPower, kScenePixelCommon, kSceneLightsPixel}));
  library.Add(kPixelWater, ShaderStage::kPixel, Join({kScenePixelCommon, kReflectionCommon, kWaterPixel}));
  // The sky and star sources are complete in themselves, so a change to the shared B formula has
  // to be repeated in both.
  library.Add(kPixelSky, ShaderStage::kPixel, kSkyPixel);
  library.Add(kPixelStars, ShaderStage::kPixel, kStarsPixel);
  library.Add(kPixelSpecular, ShaderStage::kPixel, Join({kPower, kSpecularPixel}));
}

}  // namespace game::shaders
