// The UI particles' motion and drawing, once a UI frame after the element layers: every record is
// aged and moved, then each live one becomes one quad on top of the frame's menus. Free records
// are skipped by their lifetime alone, and a particle is drawn only when it is still alive after
// this frame's update.
#include "game/script/ui_particles.h"

#include <cmath>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "game/module_data.h"
#include "game/ui/ui_draw_list.h"
#include "game/ui/ui_particle_pool.h"

namespace game {
namespace {

// Returns whether the record is in use.
bool UpdateParticle(UIParticle& p, float dt) {
  if (!(p.lifetime > 0.0f)) return false;
  if (p.delay > 0.0f) {
    p.delay -= dt;
    // A delay that runs out in this frame lets the particle move in the same frame.
    if (p.delay > 0.0f) return true;
  }
  p.position.x += p.velocity.x * dt;
  p.position.y += p.velocity.y * dt;
  p.position.z += p.velocity.z * dt;
  p.velocity.x += p.acceleration.x * dt;
  p.velocity.y += p.acceleration.y * dt;
  p.velocity.z += p.acceleration.z * dt;
  p.rotation.x += p.spin.x * dt;
  p.rotation.y += p.spin.y * dt;
  p.rotation.z += p.spin.z * dt;
  if (p.scaleRate != 0.0f) {
    p.scale = std::fma(p.scaleRate, dt, p.scale);
    if (p.scale < 0.0f) p.scale = 0.0f;
  }
  p.lifetime -= dt;
  return true;
}

void ApplyTextureLayer(const TextureRegion& layer, UIQuad& quad, int j) {
  if (layer.enabled == 0) return;
  for (size_t k = 0; k < 4; ++k) {
    float& u = j == 0 ? quad.vertices[k].u0 : quad.vertices[k].u1;
    float& v = j == 0 ? quad.vertices[k].v0 : quad.vertices[k].v1;
    u = layer.corners[k][0];
    v = layer.corners[k][1];
  }
  (j == 0 ? quad.texture0 : quad.texture1) = layer.texture;
}

// The colour blend of a particle's remaining life, clamped as the drawing clamps it.
float BlendOfLife(const UIParticle& p) {
  float t = p.lifetime / p.initialLifetime;
  if (t < 0.0f) t = 0.0f;
  if (t > 1.0f) t = 1.0f;
  return t;
}

#if defined(__x86_64__) && defined(__GNUC__)
#define FWK_UI_PARTICLE_VECTORS 1

// LerpCornerColours on all sixteen bytes at once, with t already clamped as LerpColour clamps
// it: the same fused multiply-add, truncation and byte order.
__attribute__((target("fma"))) void BlendCornersFma(uint32_t* out, const uint32_t* from,
                                                    const uint32_t* to, float t) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i from8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
  const __m128i to8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to));
  const __m128i from16[2] = {_mm_unpacklo_epi8(from8, zero), _mm_unpackhi_epi8(from8, zero)};
  const __m128i to16[2] = {_mm_unpacklo_epi8(to8, zero), _mm_unpackhi_epi8(to8, zero)};
  const __m128 blend = _mm_set1_ps(t);
  const __m128i byteMask = _mm_set1_epi32(0xFF);
  __m128i bytes[4];
  for (int k = 0; k < 4; ++k) {
    const __m128i f = (k & 1) == 0 ? _mm_unpacklo_epi16(from16[k / 2], zero)
                                   : _mm_unpackhi_epi16(from16[k / 2], zero);
    const __m128i g = (k & 1) == 0 ? _mm_unpacklo_epi16(to16[k / 2], zero)
                                   : _mm_unpackhi_epi16(to16[k / 2], zero);
    const __m128 blended =
        _mm_fmadd_ps(_mm_cvtepi32_ps(_mm_sub_epi32(g, f)), blend, _mm_cvtepi32_ps(f));
    bytes[k] = _mm_and_si128(_mm_cvttps_epi32(blended), byteMask);
  }
  const __m128i words =
      _mm_packus_epi16(_mm_packs_epi32(bytes[0], bytes[1]), _mm_packs_epi32(bytes[2], bytes[3]));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), words);
}

bool HasFma() {
  static const bool has = __builtin_cpu_supports("fma") != 0;
  return has;
}

// The rows of an affine matrix, one column a lane; the fourth lane is never read back.
struct Rows {
  __m128 r[4];
};

// MatrixMultiplyAffineInPlace(m, rotation) for the rotation MatrixRotationAbout(a, b) builds,
// with the same products summed in the same order.
void TurnRows(Rows* m, int a, int b, float sine, float cosine) {
  float rotation[4][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {}};
  rotation[a][a] = cosine;
  rotation[a][b] = -sine;
  rotation[b][a] = sine;
  rotation[b][b] = cosine;
  Rows turned;
  for (int row = 0; row < 4; ++row) {
    __m128 sum = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(rotation[row][0]), m->r[0]),
                            _mm_mul_ps(_mm_set1_ps(rotation[row][1]), m->r[1]));
    sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(rotation[row][2]), m->r[2]));
    if (row == 3) sum = _mm_add_ps(sum, m->r[3]);
    turned.r[row] = sum;
  }
  *m = turned;
}

void BuildQuadByVectors(const UIParticle& p, float blendMax, const float* sines,
                        const float* cosines, UIQuad* quad) {
  std::array<uint32_t, 4> colours = p.startColour;
  if (p.initialLifetime != 0.0f) {
    float t = BlendOfLife(p);
    if (t > blendMax) t = blendMax;
    if (HasFma()) {
      BlendCornersFma(colours.data(), p.endColour.data(), p.startColour.data(), t);
    } else {
      LerpCornerColours(&colours, p.endColour, p.startColour, t);
    }
  }
  const Vector3& anchor = GetAnchorOffset(4);
  const float scale = p.scale != 1.0f ? p.scale : 1.0f;
  Rows m{{_mm_setr_ps(scale, 0.0f, 0.0f, 0.0f), _mm_setr_ps(0.0f, scale, 0.0f, 0.0f),
          _mm_setr_ps(0.0f, 0.0f, scale, 0.0f), _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f)}};
  // The axes in the plain path's order, each with the plane MatrixRotationX, Y or Z turns.
  const float angles[3] = {p.rotation.x, p.rotation.y, p.rotation.z};
  constexpr int kPlanes[3][2] = {{1, 2}, {0, 2}, {0, 1}};
  size_t turn = 0;
  for (int axis = 0; axis < 3; ++axis) {
    if (angles[axis] == 0.0f) continue;
    TurnRows(&m, kPlanes[axis][0], kPlanes[axis][1], sines[turn], cosines[turn]);
    ++turn;
  }
  m.r[3] = _mm_add_ps(m.r[3], _mm_setr_ps(p.position.x, p.position.y, p.position.z, 0.0f));
  const auto& corners = QuadCorners();
  for (size_t k = 0; k < 4; ++k) {
    const float lx = (corners[k].x - anchor.x) * p.spawnExtra.x;
    const float ly = (corners[k].y - anchor.y) * p.spawnExtra.y;
    const float lz = (corners[k].z - anchor.z) * p.spawnExtra.z;
    __m128 placed =
        _mm_add_ps(_mm_mul_ps(_mm_set1_ps(lx), m.r[0]), _mm_mul_ps(_mm_set1_ps(ly), m.r[1]));
    placed = _mm_add_ps(_mm_add_ps(placed, _mm_mul_ps(_mm_set1_ps(lz), m.r[2])), m.r[3]);
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, placed);
    // Every field written, as the plain path's cleared quad and its layers leave them.
    UIVertex& vertex = quad->vertices[k];
    vertex.x = lanes[0];
    vertex.y = lanes[1];
    vertex.z = lanes[2];
    vertex.colour = colours[k];
    vertex.u0 = p.cornerSetA.enabled != 0 ? p.cornerSetA.corners[k][0] : 0.0f;
    vertex.v0 = p.cornerSetA.enabled != 0 ? p.cornerSetA.corners[k][1] : 0.0f;
    vertex.u1 = p.cornerSetB.enabled != 0 ? p.cornerSetB.corners[k][0] : 0.0f;
    vertex.v1 = p.cornerSetB.enabled != 0 ? p.cornerSetB.corners[k][1] : 0.0f;
  }
  quad->renderState = p.renderFlags;
  quad->texture0 = p.cornerSetA.enabled != 0 ? p.cornerSetA.texture : 0;
  quad->texture1 = p.cornerSetB.enabled != 0 ? p.cornerSetB.texture : 0;
}
#endif

}  // namespace

void BuildUIParticleQuadPlain(const UIParticle& p, UIQuad* quad) {
  *quad = UIQuad{};
  std::array<uint32_t, 4> colours = p.startColour;
  if (p.initialLifetime != 0.0f) {
    LerpCornerColours(&colours, p.endColour, p.startColour, BlendOfLife(p));
  }
  const Vector3& anchor = GetAnchorOffset(4);
  Matrix m = Matrix::Identity();
  if (p.scale != 1.0f) m.m[0][0] = m.m[1][1] = m.m[2][2] = p.scale;
  // An angle of exactly 0 adds no rotation; a NaN one is applied, as the game applies it.
  Matrix rotation;
  if (p.rotation.x != 0.0f) {
    MatrixRotationX(&rotation, p.rotation.x);
    MatrixMultiplyAffineInPlace(&m, rotation);
  }
  if (p.rotation.y != 0.0f) {
    MatrixRotationY(&rotation, p.rotation.y);
    MatrixMultiplyAffineInPlace(&m, rotation);
  }
  if (p.rotation.z != 0.0f) {
    MatrixRotationZ(&rotation, p.rotation.z);
    MatrixMultiplyAffineInPlace(&m, rotation);
  }
  m.m[3][0] += p.position.x;
  m.m[3][1] += p.position.y;
  m.m[3][2] += p.position.z;
  const auto& corners = QuadCorners();
  for (size_t k = 0; k < 4; ++k) {
    const Vector3 local{(corners[k].x - anchor.x) * p.spawnExtra.x,
                        (corners[k].y - anchor.y) * p.spawnExtra.y,
                        (corners[k].z - anchor.z) * p.spawnExtra.z};
    Vector3 placed;
    TransformPoint(&placed, m, local);
    quad->vertices[k].x = placed.x;
    quad->vertices[k].y = placed.y;
    quad->vertices[k].z = placed.z;
    quad->vertices[k].colour = colours[k];
  }
  ApplyTextureLayer(p.cornerSetA, *quad, 0);
  ApplyTextureLayer(p.cornerSetB, *quad, 1);
  quad->renderState = p.renderFlags;
}

void BuildUIParticleQuad(const UIParticle& p, float blendMax, const float* sines,
                         const float* cosines, UIQuad* quad) {
#if defined(FWK_UI_PARTICLE_VECTORS)
  BuildQuadByVectors(p, blendMax, sines, cosines, quad);
#else
  (void)blendMax;
  (void)sines;
  (void)cosines;
  BuildUIParticleQuadPlain(p, quad);
#endif
}

uint32_t LerpColour(uint32_t from, uint32_t to, float t) {
  if (t < 0.0f) t = 0.0f;
  const float tMax = md::Data().kUIParticleBlendMax;
  if (t > tMax) t = tMax;
  uint32_t result = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const auto f = static_cast<int32_t>((from >> shift) & 0xFFu);
    const auto g = static_cast<int32_t>((to >> shift) & 0xFFu);
    const float blended = std::fma(static_cast<float>(g - f), t, static_cast<float>(f));
    result |= (static_cast<uint32_t>(static_cast<int32_t>(blended)) & 0xFFu) << shift;
  }
  return result;
}

void LerpCornerColours(std::array<uint32_t, 4>* out, const std::array<uint32_t, 4>& from,
                       const std::array<uint32_t, 4>& to, float t) {
  for (size_t k = 0; k < 4; ++k) (*out)[k] = LerpColour(from[k], to[k], t);
}

void UIParticlePool::Update(float dt) {
  for (UIParticle& p : particles) UpdateParticle(p, dt);
}

void UIParticlePool::Render() {
  // The sines and cosines of every turned particle first, many at a time, then the quads.
  constexpr size_t kAngles = 3 * kUIParticleCount;
  std::array<float, kAngles> angles;
  std::array<float, kAngles> sines;
  std::array<float, kAngles> cosines;
  size_t count = 0;
  for (const UIParticle& p : particles) {
    if (!(p.lifetime > 0.0f)) continue;
    for (float angle : {p.rotation.x, p.rotation.y, p.rotation.z}) {
      if (angle != 0.0f) angles[count++] = angle;
    }
  }
  SinCosMany(angles.data(), count, sines.data(), cosines.data());
  const float blendMax = md::Data().kUIParticleBlendMax;
  UIDrawList& list = DrawList();
  size_t turn = 0;
  for (const UIParticle& p : particles) {
    if (!(p.lifetime > 0.0f)) continue;
    // A full draw list drops the quad; the particle shows again in a later frame.
    UIQuad* quad = list.Reserve();
    if (quad != nullptr) BuildUIParticleQuad(p, blendMax, &sines[turn], &cosines[turn], quad);
    turn += (p.rotation.x != 0.0f) + (p.rotation.y != 0.0f) + (p.rotation.z != 0.0f);
  }
}

}  // namespace game
