// game/shaders/glsl_snippets.h: pieces of GLSL that several of the set's programs share.
#pragma once

#include <string>

namespace game::shaders::glsl {

// Rows r..r+3 of the stage's constants applied to p, each output component a row's dot.
inline constexpr const char* kTransform = R"(
vec4 fwk_transform(vec4 p, int r) {
  return vec4(dot(p, c[r]), dot(p, c[r + 1]), dot(p, c[r + 2]), dot(p, c[r + 3]));
}
)";

// x^e as 2^(e log2 x); log2(0) is not defined, so x = 0 is answered here.
inline constexpr const char* kPower = R"(
float fwk_pow(float x, float e) {
  if (x <= 0.0) return e > 0.0 ? 0.0 : (e == 0.0 ? 1.0 : uintBitsToFloat(0x7F800000u));
  return exp2(e * log2(x));
}
vec3 fwk_pow(vec3 x, vec3 e) { return vec3(fwk_pow(x.x, e.x), fwk_pow(x.y, e.y), fwk_pow(x.z, e.z)); }
vec4 fwk_pow(vec4 x, float e) {
  return vec4(fwk_pow(x.x, e), fwk_pow(x.y, e), fwk_pow(x.z, e), fwk_pow(x.w, e));
}
)";

inline std::string Join(std::initializer_list<const char*> parts) {
  std::string s;
  for (const char* p : parts) s += p;
  return s;
}

}  // namespace game::shaders::glsl
