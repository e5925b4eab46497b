/*
 * Simulates sparks and the embers they shed, and draws both as point sprites. Create makes the
 * arrays and vertex buffers and must come first. New sparks enter through ElementPool48::Alloc,
 * Step ages and moves them and emits embers, Fill copies both arrays into the next vertex buffer,
 * and Draw draws the buffer filled last. Live elements occupy the front of each array up to its
 * count; a dead one is replaced by the last, so order is not kept and a pointer to an element may
 * refer to another after a Step.
 */
#include "game/render/triple_buffered_mesh.h"

#include <bit>
#include <new>

#include "game/flow/game_instance.h"
#include "game/foundation/disc_error.h"
#include "game/foundation/display_targets.h"
#include "game/module_data.h"
#include "game/render/display_setup.h"
#include "game/render/random_vector.h"
#include "runtime/gpu/d3d_api.h"
#include "runtime/logging/logging.h"

namespace game {
namespace {

namespace gpu = loom::gpu;

constexpr uint32_t kSparkVertexStride = sizeof(PointSpriteVertex);

// A capacity above the limit and a failed allocation both leave the pointer null and end the
// program, so callers always receive an array.
std::unique_ptr<SparkElement[]> SparkArray(uint32_t capacity) {
  std::unique_ptr<SparkElement[]> array;
  if (capacity <= kSparkMeshMaxCapacity) array.reset(new (std::nothrow) SparkElement[capacity]);
  if (!array) {
    LOOM_LOG_CRITICAL("game", "Out of memory: cannot create the spark mesh's {} sparks", capacity);
    loom::logging::FlushLogging();
    std::abort();
  }
  return array;
}

// Floats just above 3 lie 2^-22 apart, so the low byte of t counts those steps: 3 + 128 * 2^-22
// has the bits 0x40400080 and gives 128. The factor must be negative for a positive value to land
// above 3; the two tests clamp the rest to 0 and 255.
uint32_t ColourByte(float value, float factor) {
  const float t = 3.0f - value * factor;
  if (t < 3.0f) return 0;
  if (t > std::bit_cast<float>(0x404000FFu)) return 255;
  return std::bit_cast<uint32_t>(t) & 0xFFu;
}

// The emission count of one step: the quotient truncated, NaN and negatives 0, huge ones all.
uint32_t EmissionCount(float quotient) {
  if (!(quotient > 0.0f)) return 0;
  // Converting a float of 2^32 or more to a 32-bit integer is undefined, so such values are caught
  // before the cast.
  if (quotient >= 4294967296.0f) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(quotient);
}

// The new state is kept apart from the element so that Step can test the life before anything is
// written back.
struct Motion {
  float life;
  Vector3 velocity;
  Vector3 position;
};

// Gravity pulls along y only; drag scales the whole velocity.
Motion Integrate(const SparkElement& s, float dt, float drag) {
  const float gravity = md::Data().kSparkGravity;
  const float keep = 1.0f - drag * dt;
  Motion m;
  m.life = s.life - s.decayRate * dt;
  // Velocity is updated first and the position then uses the new one. With velocity y 4, gravity
  // -10, dt 0.1 and drag 0.5, keep is 0.95, the new velocity is (4 - 1) * 0.95 = 2.85 and y rises
  // by 0.285.
  m.velocity = {(s.velocity.x + 0.0f * dt) * keep, (s.velocity.y + gravity * dt) * keep,
                (s.velocity.z + 0.0f * dt) * keep};
  m.position = {s.position.x + m.velocity.x * dt, s.position.y + m.velocity.y * dt,
                s.position.z + m.velocity.z * dt};
  return m;
}

void Store(SparkElement& s, const Motion& m) {
  s.position = m.position;
  s.life = m.life;
  s.velocity = m.velocity;
}

}  // namespace

// The bytes run w, x, y, z from the top: 255, 128, 64 and 0 for them give 0xFF804000.
uint32_t EncodeSparkColour(const Vector4& colour) {
  const auto& k = md::Data().kSparkColourScale;
  return ColourByte(colour.w, k[3]) << 24 | ColourByte(colour.x, k[0]) << 16 |
         ColourByte(colour.y, k[1]) << 8 | ColourByte(colour.z, k[2]);
}

TripleBufferedMesh* TripleBufferedMesh::Create(uint32_t capacity) {
  lastTime = 0.0f;
  primaries = SparkArray(capacity);
  secondaries = SparkArray(capacity);
  primaryCapacity = secondaryCapacity = capacity;
  primaryCount = secondaryCount = 0;
  drawnVertexCount = 0;
  currentBuffer = 0;
  for (gpu::D3DVertexBuffer*& buffer : vertexBuffers) {
    // The factor 2 leaves room for both arrays when full; Fill writes without a bounds check and
    // relies on it.
    buffer = gpu::D3DDevice_CreateVertexBuffer(Display().device, 2 * kSparkVertexStride * capacity,
                                               0, 0);
    if (buffer == nullptr) ReportDiscError(md::Data().kSparkMeshMessage);
  }
  return this;
}

void TripleBufferedMesh::Reset(float time) {
  // Setting the clock keeps the next Step from integrating over the time before the reset.
  lastTime = time;
  primaryCount = secondaryCount = drawnVertexCount = 0;
}

void TripleBufferedMesh::Step(float time) {
  const auto& md = md::Data();
  float dt = time - lastTime;
  // When time runs backwards the step is empty, but the clock still follows, so the next step is
  // measured from the earlier time.
  if (dt < 0.0f) dt = 0.0f;
  lastTime = time;

  for (uint32_t i = 0; i < primaryCount;) {
    SparkElement& spark = primaries[i];
    const Motion m = Integrate(spark, dt, md.kSparkDragPrimary);
    // A life of exactly 0 survives. On removal i stays put, so the spark moved into the gap gets
    // its own update in this same step.
    if (m.life < 0.0f) {
      spark = primaries[--primaryCount];  // entry i now holds the moved spark
      continue;
    }
    Store(spark, m);
    const float u = static_cast<float>(StepRandomSeed());
    // The fraction is dropped and not carried over: a quotient of 2.9 emits two embers, and one
    // below 1 emits none.
    const uint32_t n = EmissionCount((dt * md.kSparkEmission) /
                                     (u * md.kSparkEmissionScale + md.kSparkEmissionBase));
    // Once the embers are full the rest of the emissions are dropped, without draws.
    for (uint32_t k = 0; k < n && secondaryCount < secondaryCapacity; ++k) {
      SparkElement& ember = secondaries[secondaryCount++];
      const Vector4 d = NextRandomVector();
      // The random spread shrinks with the spark's remaining life, so older sparks shed tighter
      // embers.
      const float scatter = md.kSparkScatter * m.life;
      ember.position = m.position;
      ember.velocity = {md.kSparkInherit * m.velocity.x + scatter * d.x,
                        md.kSparkInherit * m.velocity.y + scatter * d.y,
                        md.kSparkInherit * m.velocity.z + scatter * d.z};
      ember.life = 1.0f;
      const float u2 = static_cast<float>(StepRandomSeed());
      // The rate is the inverse of the lifetime: a divisor of 2 gives 0.5, which takes life from 1
      // to 0 in two time units.
      ember.decayRate = 1.0f / (u2 * md.kSparkLifeScale + md.kSparkLifeBase);
      ember.colour = spark.colour;
    }
    ++i;
  }

  // Embers emitted above are already in the array, so they are moved and aged by the full dt in
  // the step that made them.
  for (uint32_t i = 0; i < secondaryCount;) {
    SparkElement& ember = secondaries[i];
    const Motion m = Integrate(ember, dt, md.kSparkDragSecondary);
    if (m.life < 0.0f) {
      ember = secondaries[--secondaryCount];
      continue;
    }
    Store(ember, m);
    ++i;
  }
}

void TripleBufferedMesh::Fill() {
  // The index advances before writing, so the fill goes to a different buffer from the one Draw
  // used last.
  currentBuffer = (currentBuffer + 1) % kSparkMeshBufferCount;
  gpu::D3DVertexBuffer* buffer = vertexBuffers[currentBuffer];
  if (auto* out = static_cast<PointSpriteVertex*>(gpu::D3DVertexBuffer_Lock(buffer, 0, 0, 0))) {
    const float size = md::Data().kSparkPointSize;
    for (uint32_t i = 0; i < primaryCount; ++i) {
      const SparkElement& s = primaries[i];
      *out++ = {s.position.x, s.position.y, s.position.z, EncodeSparkColour(s.colour), size};
    }
    for (uint32_t i = 0; i < secondaryCount; ++i) {
      const SparkElement& s = secondaries[i];
      // Embers fade in all four channels and shrink with life, from size 3 at life 1 to size 2 at
      // 0.5; primaries keep full colour and a constant size.
      const Vector4 faded{s.colour.x * s.life, s.colour.y * s.life, s.colour.z * s.life,
                          s.colour.w * s.life};
      *out++ = {s.position.x, s.position.y, s.position.z, EncodeSparkColour(faded),
                1.0f + 2.0f * s.life};
    }
  }
  gpu::D3DVertexBuffer_Unlock(buffer);
  // A buffer that could not be locked keeps its old vertices and is drawn for this many.
  drawnVertexCount = primaryCount + secondaryCount;
}

void TripleBufferedMesh::Draw() {
  if (drawnVertexCount == 0) return;
  gpu::D3DDevice* device = Display().device;
  gpu::D3DDevice_SetStreamSource(device, 0, vertexBuffers[currentBuffer], 0, kSparkVertexStride);
  gpu::D3DDevice_DrawVertices(device, gpu::kPointList, 0, drawnVertexCount);
}

// The count is raised at once and the entry keeps its old contents, so the caller must set every
// field before the next Step or Fill. A full array gives null.
SparkElement* ElementPool48::Alloc(TripleBufferedMesh* mesh) {
  if (mesh->primaryCount >= mesh->primaryCapacity) return nullptr;
  return &mesh->primaries[mesh->primaryCount++];
}

}  // namespace game
