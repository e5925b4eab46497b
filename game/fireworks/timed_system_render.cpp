/*
 * Draws the lit sprites as quads that face the camera. Render takes the camera's axes from the
 * inverse view matrix, FillSprites expands each live sprite into four vertices straight into a
 * locked vertex buffer, and a single quad-list call draws them all. Each vertex carries two
 * colours: one blended here from the sprite's life, the other left in the sprite by its last step.
 * Burst lights go to the vertex shader as constants. FillSprites exists in an SSE2 and a plain
 * form meant to do the same arithmetic, so a change to one belongs in the other.
 */
#include <cmath>

#include "game/fireworks/effect_objects.h"
#include "game/fireworks/lit_colour_lanes.h"
#include "game/flow/game_instance.h"
#include "game/foundation/display_targets.h"
#include "game/module_data.h"
#include "game/render/random_vector.h"
#include "game/render/shader_slots.h"
#include "runtime/gpu/d3d_api.h"

namespace game {
namespace {

namespace gpu = loom::gpu;

// The first four fields have to stay adjacent and in this order: the SSE2 fill writes them with
// one 16-byte store.
struct LitSpriteVertex {
  float x, y, z;
  uint32_t fadingColour;  // COLOR0
  uint32_t litColour;     // COLOR1
  float u, v;
};
// The same constant is the stream's stride, so a vertex of another size would make the GPU read
// each later vertex from the wrong place.
static_assert(sizeof(LitSpriteVertex) == kLitSpriteVertexBytes);

constexpr float kFullTurn = 6.28318548f;
// Goes round the quad's edge in the same order as the corners built in Render; reorder one and the
// other has to follow, or the image is twisted.
constexpr float kCornerU[4] = {0.0f, 0.0f, 1.0f, 1.0f};
constexpr float kCornerV[4] = {0.0f, 1.0f, 1.0f, 0.0f};

// A row of zero length stays zero instead of turning into infinities or NaNs.
Vector3 UnitRow(const Vector3& v) {
  const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  const float r = length > 0.0f ? 1.0f / length : 0.0f;
  return {v.x * r, v.y * r, v.z * r};
}

#if defined(__SSE2__)
// The plain fill's operations in their order, with a vertex's x, y and z as the lanes of one
// register: the rotation's rows are the three columns each turned corner sums.
void FillSprites(const TimedSystem& system, LitSpriteVertex* out, const Vector3 (&corners)[4],
                 const Vector4& axis) {
  const auto& gain = md::Data().kLitSpriteColourGain;
  const __m128 gains = _mm_setr_ps(gain[0], gain[1], gain[2], gain[3]);
  const Vector4& birth = system.birthColour;
  const Vector4& death = system.deathColour;
  const __m128 deathLanes = _mm_setr_ps(death.x, death.y, death.z, death.w);
  // The colour is death + (birth - death) x life, and the difference is the same for every sprite.
  // With birth 1, death 0.2 and life 0.25 a channel is 0.4.
  const __m128 towardBirth =
      _mm_sub_ps(_mm_setr_ps(birth.x, birth.y, birth.z, birth.w), deathLanes);
  const auto& sine = md::Data().kSinCoefficients;
  const auto& cosine = md::Data().kCosCoefficients;
  const float x = axis.x;
  const float y = axis.y;
  const float z = axis.z;
  __m128 cornerX[4], cornerY[4], cornerZ[4];
  // Each corner component fills a whole register, because it multiplies a whole row of the
  // rotation in the loop below.
  for (int k = 0; k < 4; ++k) {
    cornerX[k] = _mm_set1_ps(corners[k].x);
    cornerY[k] = _mm_set1_ps(corners[k].y);
    cornerZ[k] = _mm_set1_ps(corners[k].z);
  }
  // Locals: the vertex writes could otherwise alias the array's fields.
  const int32_t count = system.elements.count;
  const TimedSprite* sprites = system.elements.data;
  for (int32_t i = 0; i < count; ++i) {
    const TimedSprite& s = sprites[i];
    const float life = s.life;
    const uint32_t fading = EncodeLitColourLanes(
        _mm_add_ps(deathLanes, _mm_mul_ps(towardBirth, _mm_set1_ps(life))), gains);
    const float size = s.deathSize + (s.birthSize - s.deathSize) * life;
    // The angle keeps growing with the spin, so whole turns are taken off before the polynomials
    // see it, leaving at most about half a turn either way. An angle of 10 is 1.59 turns, rounded
    // to 2, and leaves about -2.57.
    const float turns = NearbyIntFloat(s.angle / kFullTurn);
    const float angle = s.angle - turns * kFullTurn;
    // AxisRotationMatrix's entries, each as it computes it.
    const float sn = PolynomialSin(sine, angle);
    const float c = PolynomialCos(cosine, angle);
    // This form of the rotation holds only for an axis of unit length, which UnitRow provides in
    // Render.
    const float k = 1.0f - c;
    const float kxy = k * x * y;
    const float kxz = k * x * z;
    const float kyz = k * y * z;
    const __m128 row0 = _mm_setr_ps(c + k * x * x, kxy + sn * z, kxz - sn * y, 0.0f);
    const __m128 row1 = _mm_setr_ps(kxy - sn * z, c + k * y * y, kyz + sn * x, 0.0f);
    const __m128 row2 = _mm_setr_ps(kxz + sn * y, kyz - sn * x, c + k * z * z, 0.0f);
    const __m128 position = _mm_setr_ps(s.position.x, s.position.y, s.position.z, 0.0f);
    const __m128 sizes = _mm_set1_ps(size);
    const __m128 fadingLane = _mm_castsi128_ps(_mm_cvtsi32_si128(static_cast<int>(fading)));
    LitSpriteVertex* v = out + 4 * i;
    for (int corner = 0; corner < 4; ++corner) {
      const __m128 turned = _mm_add_ps(
          _mm_add_ps(_mm_mul_ps(cornerX[corner], row0), _mm_mul_ps(cornerY[corner], row1)),
          _mm_mul_ps(cornerZ[corner], row2));
      const __m128 at = _mm_add_ps(position, _mm_mul_ps(sizes, turned));
      // x, y, z, then the fading colour's bits in the fourth lane.
      const __m128 high = _mm_shuffle_ps(at, fadingLane, _MM_SHUFFLE(0, 0, 2, 2));
      // Picks x and y from the position, then z and the colour from the register above. The colour
      // travels as raw bits, not as a converted number. The store is unaligned because vertices
      // are 28 bytes apart.
      _mm_storeu_ps(&v[corner].x, _mm_shuffle_ps(at, high, _MM_SHUFFLE(2, 0, 1, 0)));
      v[corner].litColour = s.litColour;
      v[corner].u = kCornerU[corner];
      v[corner].v = kCornerV[corner];
    }
  }
}
#else
// The corner is a row vector, so each result sums down a column; the matrix's translation row is
// left out, as the sprite's position is added by the caller.
Vector3 TurnedCorner(const Vector3& c, const Matrix& t) {
  return {c.x * t.m[0][0] + c.y * t.m[1][0] + c.z * t.m[2][0],
          c.x * t.m[0][1] + c.y * t.m[1][1] + c.z * t.m[2][1],
          c.x * t.m[0][2] + c.y * t.m[1][2] + c.z * t.m[2][2]};
}

void FillSprites(const TimedSystem& system, LitSpriteVertex* out, const Vector3 (&corners)[4],
                 const Vector4& axis) {
  const Vector4 gain{md::Data().kLitSpriteColourGain[0], md::Data().kLitSpriteColourGain[1],
                     md::Data().kLitSpriteColourGain[2], md::Data().kLitSpriteColourGain[3]};
  const Vector4& birth = system.birthColour;
  const Vector4& death = system.deathColour;
  const auto& sine = md::Data().kSinCoefficients;
  const auto& cosine = md::Data().kCosCoefficients;
  for (int32_t i = 0; i < system.elements.count; ++i) {
    const TimedSprite& s = system.elements.data[i];
    const float life = s.life;
    const uint32_t fading = EncodeLitColour(
        {death.x + (birth.x - death.x) * life, death.y + (birth.y - death.y) * life,
         death.z + (birth.z - death.z) * life, death.w + (birth.w - death.w) * life},
        gain);
    const float size = s.deathSize + (s.birthSize - s.deathSize) * life;
    const float turns = NearbyIntFloat(s.angle / kFullTurn);
    const float angle = s.angle - turns * kFullTurn;
    Matrix t;
    AxisRotationMatrix(&t, PolynomialSin(sine, angle), PolynomialCos(cosine, angle), axis);
    for (int k = 0; k < 4; ++k) {
      const Vector3 c = TurnedCorner(corners[k], t);
      // Sprite i owns vertices 4i to 4i + 3: sprite 3 fills 12 to 15. The locked range therefore
      // has to hold four vertices for each live sprite.
      out[4 * i + k] = {s.position.x + size * c.x,
                        s.position.y + size * c.y,
                        s.position.z + size * c.z,
                        fading,
                        s.litColour,
                        kCornerU[k],
                        kCornerV[k]};
    }
  }
}
#endif

}  // namespace

void TimedSystem::Render() {
  const int32_t count = elements.count;
  if (count <= 0) return;
  gpu::D3DDevice* device = Display().device;
  const auto& md = md::Data();
  GameInstance& game = Game();

  Matrix inverse;
  // The first three rows of the inverse view matrix are the camera's axes in world space. They are
  // brought to unit length so that a scale in the view cannot stretch the sprites.
  MatrixInverse(&inverse, nullptr, game.viewMatrix);
  const Vector3 right = UnitRow(inverse.Row(0));
  const Vector3 up = UnitRow(inverse.Row(1));
  const Vector3 forward = UnitRow(inverse.Row(2));
  // Each corner lies one unit out along both axes, so a sprite's size is half its side: size 3
  // draws a quad 6 wide.
  const Vector3 corners[4] = {{-right.x - up.x, -right.y - up.y, -right.z - up.z},
                              {-right.x + up.x, -right.y + up.y, -right.z + up.z},
                              {right.x + up.x, right.y + up.y, right.z + up.z},
                              {right.x - up.x, right.y - up.y, right.z - up.z}};

  // With the depth test and depth writes off, sprites cover what is already drawn and one another
  // in array order. Both states are set to on at the end, whatever they were before.
  gpu::D3DDevice_SetRenderState_ZEnable(device, 0);
  gpu::D3DDevice_SetRenderState_ZWriteEnable(device, 0);
  BindShaderSlot(SHADER_LIT_SPRITES);
  gpu::D3DDevice_SetTexture(device, 0,
                            useAlternateTexture != 0 ? alternateTexture : primaryTexture);

  gpu::D3DDevice_SetVertexShaderConstantF(device, 0, &game.viewProjectionMatrix.m[0][0], 4);
  const float ambient[4] = {md.kLitSpriteAmbientLevel, md.kLitSpriteAmbientLevel,
                            md.kLitSpriteAmbientLevel, md.kLitSpriteAmbientAlpha};
  gpu::D3DDevice_SetVertexShaderConstantF(device, 4, ambient, 1);
  // The whole capacity is uploaded each time, so unused entries have to be zero, or lights of an
  // earlier frame would stay in the registers. Positions start at register 8 and colours at 16: a
  // capacity above eight would make them overlap.
  float positions[kBurstLightCapacity][4] = {};
  float colours[kBurstLightCapacity][4] = {};
  for (uint32_t i = 0; i < burstLightCount && i < kBurstLightCapacity; ++i) {
    const BurstLight& light = burstLights[i];
    positions[i][0] = light.position.x;
    positions[i][1] = light.position.y;
    positions[i][2] = light.position.z;
    positions[i][3] = light.decayRate;
    colours[i][0] = light.colour.x;
    colours[i][1] = light.colour.y;
    colours[i][2] = light.colour.z;
    colours[i][3] = light.intensity;
  }
  gpu::D3DDevice_SetVertexShaderConstantF(device, 8, &positions[0][0], kBurstLightCapacity);
  gpu::D3DDevice_SetVertexShaderConstantF(device, 16, &colours[0][0], kBurstLightCapacity);

  gpu::D3DVertexBuffer* buffer = vertexBuffers[currentBuffer % kTimedSystemBufferCount];
  // Cannot wrap when there is a buffer: SpawnSprite keeps the count within the capacity, and the
  // constructor made the buffer only if the full capacity fits 32 bits.
  const uint32_t bytes = static_cast<uint32_t>(count) * kLitSpriteBytes;
  auto* out = buffer != nullptr
                  ? static_cast<LitSpriteVertex*>(gpu::D3DVertexBuffer_Lock(buffer, 0, bytes, 0))
                  : nullptr;
  // A buffer that cannot be locked would draw what it held two frames ago: draw nothing.
  if (out != nullptr) {
    FillSprites(*this, out, corners, {forward.x, forward.y, forward.z, 0.0f});
    gpu::D3DVertexBuffer_Unlock(buffer);
    gpu::D3DDevice_SetStreamSource(device, 0, buffer, 0, kLitSpriteVertexBytes);
    gpu::D3DDevice_DrawVertices(device, gpu::kQuadList, 0, static_cast<uint32_t>(count) * 4);
  }
  // Moves on even when nothing was drawn, so the next frame fills a different buffer from the one
  // the GPU may still be reading.
  currentBuffer = (currentBuffer + 1) % kTimedSystemBufferCount;
  gpu::D3DDevice_SetRenderState_ZEnable(device, 1);
  gpu::D3DDevice_SetRenderState_ZWriteEnable(device, 1);
}

}  // namespace game
