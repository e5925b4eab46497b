#include "game/fireworks/particle_system.h"

#include <algorithm>
#include <cmath>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "game/fireworks/emitter_shapes.h"
#include "game/flow/game_instance.h"
#include "game/foundation/float_convert.h"
#include "game/module_data.h"
#include "runtime/kernel/system_api.h"

namespace game {
namespace {

// A frame time or delta that is not a finite number counts as no time: a NaN would never let a
// particle expire and the pool would fill.
float FiniteOrZero(float value) { return std::isfinite(value) ? value : 0.0f; }

// Particles to emit from a count given as a float: truncated toward zero, saturated, never
// negative.
int64_t CountFromFloat(double value) { return std::max<int32_t>(0, FloatToInt32Saturated(value)); }

// n = floor(rate x dt), plus one with the probability of the fraction (one draw per call).
int64_t StreamCount(float rate, float dt) {
  const float x = rate * dt;
  const float whole = std::floor(x);
  int64_t n = CountFromFloat(whole);
  const float draw = NextParticleFraction();
  if (x - whole > draw) ++n;
  return n;
}

// Removal from a table: the last active record moves into the hole and the removed one goes to
// the first free position, keeping its reference until it is handed out again.
template <typename Table>
void RemoveFromTable(Table& table, uint32_t& activeCount, uint32_t index) {
  --activeCount;
  auto* removed = table[index];
  auto* last = table[activeCount];
  table[index] = last;
  last->tableIndex = index;
  table[activeCount] = removed;
  removed->tableIndex = activeCount;
}

}  // namespace

namespace {

inline uint32_t ModulateColourPortable(uint32_t colour, const std::array<float, 4>& ramp) {
  auto channel = [](uint32_t value, float lane) {
    const float scaled = static_cast<float>(value & 0xFFu) * lane;
    const int32_t rounded = FloatToInt32Saturated(std::nearbyint(scaled));
    return static_cast<uint32_t>(std::clamp(rounded, 0, 255));
  };
  const uint32_t a = channel(colour >> 24, ramp[3]);
  const uint32_t r = channel(colour >> 16, ramp[0]);
  const uint32_t g = channel(colour >> 8, ramp[1]);
  const uint32_t b = channel(colour, ramp[2]);
  return (a << 24) | (r << 16) | (g << 8) | b;
}

#if defined(__SSE2__)
// All four channels at once, the ramp in the blue, green, red, alpha lanes of the colour's
// bytes. Clamping before the conversion gives the scalar result: rounding is monotonic, a NaN
// product falls to 0 at the max (its second operand wins), and the conversion rounds to
// nearest even as nearbyint does in the default mode.
inline uint32_t ModulateColourLanes(uint32_t colour, __m128 rampBgra) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i bytes = _mm_cvtsi32_si128(static_cast<int>(colour));
  const __m128i lanes = _mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero);  // b g r a
  __m128 scaled = _mm_mul_ps(_mm_cvtepi32_ps(lanes), rampBgra);
  scaled = _mm_min_ps(_mm_max_ps(scaled, _mm_setzero_ps()), _mm_set1_ps(255.0f));
  __m128i rounded = _mm_cvtps_epi32(scaled);
  rounded = _mm_packs_epi32(rounded, rounded);
  rounded = _mm_packus_epi16(rounded, rounded);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(rounded));
}

inline uint32_t ModulateColourSse2(uint32_t colour, const std::array<float, 4>& ramp) {
  return ModulateColourLanes(colour, _mm_setr_ps(ramp[2], ramp[1], ramp[0], ramp[3]));
}
#endif

inline uint32_t ModulateColourFast(uint32_t colour, const std::array<float, 4>& ramp) {
#if defined(__SSE2__)
  return ModulateColourSse2(colour, ramp);
#else
  return ModulateColourPortable(colour, ramp);
#endif
}

struct Axis {
  float x, y, z;
};

// nearbyint in the default rounding mode without the library call: below 2^23 adding and taking
// away 2^23 rounds to the nearest even integer; the sign keeps a zero result's sign.
inline float NearbyIntFast(float x) {
  if (!(std::fabs(x) < 8388608.0f)) return x;
  const float shift = std::copysign(8388608.0f, x);
  return std::copysign((x + shift) - shift, x);
}

inline float NearbyInt(float x) {
#if defined(__SSE2__)
  return NearbyIntFast(x);
#else
  return std::nearbyint(x);
#endif
}

}  // namespace

float ParticleNearbyInt(float x) { return NearbyIntFast(x); }

uint32_t ModulateColour(uint32_t colour, const std::array<float, 4>& ramp) {
  return ModulateColourFast(colour, ramp);
}

uint32_t ModulateColourScalar(uint32_t colour, const std::array<float, 4>& ramp) {
  return ModulateColourPortable(colour, ramp);
}

void EmitterSlot::InitParticle(Particle& particle) const {
  const Emitter& e = *emitter.get();
  float offset[4] = {};
  float v[4] = {};
  float a[4] = {};
  if (e.shape != nullptr) e.shape->Sample(offset, v, a);
  for (int i = 0; i < 3; ++i) {
    particle.position[i] = position[i] + offset[i];
    particle.velocity[i] = e.inheritVelocity * velocity[i] + v[i];
    particle.acceleration[i] = a[i];
  }
  particle.acceleration[1] = particle.acceleration[1] + e.gravity;
  particle.life = 1.0f;
  const float r = NextParticleFraction();
  const float lifetime = e.minLife + (e.maxLife - e.minLife) * r;
  if (lifetime > 0.0f) {
    particle.ageRate = 1.0f / lifetime;
  } else {
    // No lifetime to live: the particle expires in the step that made it, whatever dt is.
    particle.life = -1.0f;
    particle.ageRate = 0.0f;
  }
  particle.spinAngle = static_cast<float>(NextParticleSeed()) * md::Data().kParticleAngleScale;
  particle.colour = colour;
}

ParticleSystem::ParticleSystem() = default;

ParticleSystem::~ParticleSystem() {
  // Blocks and slots drop their references before the emitters' blocks go away.
  Reset(0.0f);
  ReleaseOutputs();
}

void ParticleSystem::ReleaseOutputs() {
  for (ParticleVertex*& data : vertexData) {
    loom::kernel::XPhysicalFree(data);
    data = nullptr;
  }
}

void ParticleSystem::Init() {
  namespace kernel = loom::kernel;
  ParticleRandomSeed() = RandomSeed();
  ReleaseOutputs();
  outputIndex.store(2, std::memory_order_relaxed);
  for (uint32_t i = 0; i < kParticleOutputCount; ++i) {
    vertexBuffers[i] = {};
    loom::gpu::XGSetVertexBufferHeader(kParticleOutputBytes, 0, 0, 0, &vertexBuffers[i]);
    void* memory = kernel::XPhysicalAlloc(
        kParticleOutputBytes, ~uintptr_t{0}, 0,
        kernel::kPageReadWrite | kernel::kPageWriteCombine | kernel::kMemLargePages);
    if (memory == nullptr) throw std::bad_alloc();
    vertexData[i] = static_cast<ParticleVertex*>(memory);
    loom::gpu::XGOffsetResourceAddress(&vertexBuffers[i], memory);
    vertexCounts[i].store(0, std::memory_order_relaxed);
  }
  blocks = std::make_unique<ParticleBlock[]>(kParticleBlockCount);
  for (uint32_t i = 0; i < kParticleBlockCount; ++i) {
    blockTable[i] = &blocks[i];
    blocks[i].tableIndex = i;
  }
  slots = std::make_unique<EmitterSlot[]>(kEmitterSlotCount);
  for (uint32_t i = 0; i < kEmitterSlotCount; ++i) {
    slotTable[i] = &slots[i];
    slots[i].tableIndex = i;
  }
  activeBlockCount = 0;
  activeSlotCount = 0;
  liveCount = 0;
  previousTime = 0.0f;
  timeScale = 1.0f;
}

void ParticleSystem::Reset(float time) {
  if (blocks != nullptr) {
    for (uint32_t i = 0; i < kParticleBlockCount; ++i) {
      ParticleBlock& block = blocks[i];
      blockTable[i] = &block;
      block.tableIndex = i;
      // An emitter that outlives the reset must not go on filling a block it no longer owns.
      if (block.owner && block.owner->currentBlock == &block) block.owner->currentBlock = nullptr;
      block.owner.Reset();
    }
  }
  if (slots != nullptr) {
    for (uint32_t i = 0; i < kEmitterSlotCount; ++i) {
      slotTable[i] = &slots[i];
      slots[i].tableIndex = i;
      slots[i].emitter.Reset();
    }
  }
  activeBlockCount = 0;
  activeSlotCount = 0;
  liveCount = 0;
  previousTime = time;
  timeScale = 1.0f;
}

EmitterSlot* ParticleSystem::AllocateSlot() {
  if (activeSlotCount >= kEmitterSlotCount) return nullptr;
  EmitterSlot* slot = slotTable[activeSlotCount];
  std::fill_n(slot->position, 4, 0.0f);
  std::fill_n(slot->velocity, 4, 0.0f);
  slot->colour = 0xFFFFFFFFu;
  slot->mode = kEmitBurst;
  slot->finished = 0;
  slot->elapsed = 0.0f;
  slot->duration = 0.0f;
  slot->tableIndex = activeSlotCount;
  slot->emitter.Reset();
  ++activeSlotCount;
  return slot;
}

ParticleBlock* ParticleSystem::AllocateBlock() {
  if (activeBlockCount >= kParticleBlockCount) return nullptr;
  ParticleBlock* block = blockTable[activeBlockCount];
  block->tableIndex = activeBlockCount;
  block->liveCount = 0;
  if (block->owner && block->owner->currentBlock == block) block->owner->currentBlock = nullptr;
  block->owner.Reset();
  ++activeBlockCount;
  return block;
}

void ParticleSystem::RemoveSlot(uint32_t index) {
  RemoveFromTable(slotTable, activeSlotCount, index);
}

void ParticleSystem::RemoveBlock(uint32_t index) {
  RemoveFromTable(blockTable, activeBlockCount, index);
}

void ParticleSystem::SetFrameView(const FrameView& view) { frameView = view; }

void ParticleSystem::PublishOutput() {
  uint32_t index = outputIndex.load(std::memory_order_relaxed);
  if (liveCount > 0) index = (index + 1) % kParticleOutputCount;
  vertexCounts[index].store(liveCount * 4, std::memory_order_release);
  outputIndex.store(index, std::memory_order_release);
}

loom::gpu::D3DVertexBuffer* ParticleSystem::GetVertexBuffer() {
  return &vertexBuffers[outputIndex.load(std::memory_order_acquire)];
}

uint32_t ParticleSystem::GetVertexCount() const {
  return vertexCounts[outputIndex.load(std::memory_order_acquire)].load(std::memory_order_acquire);
}

const ParticleVertex* ParticleSystem::GetVertexData() const {
  return vertexData[outputIndex.load(std::memory_order_acquire)];
}

void ParticleSystem::Step() {
  const float time = frameView.time;
  float dt = FiniteOrZero(time - previousTime);
  if (dt < 0.0f) dt = 0.0f;
  dt = FiniteOrZero(dt * timeScale);
  if (dt < 0.0f) dt = 0.0f;
  previousTime = time;
  EmitFromSlots(dt);
  EmitTrails(dt);
  UpdateBlocks(dt);
}

void ParticleSystem::EmitFromSlots(float dt) {
  for (uint32_t i = 0; i < activeSlotCount; ++i) EmitParticles(*slotTable[i], dt);
  for (uint32_t i = activeSlotCount; i-- > 0;) {
    if (slotTable[i]->finished != 0) RemoveSlot(i);
  }
}

void ParticleSystem::PutParticles(EmitterSlot& slot, int64_t n) {
  Emitter* emitter = slot.emitter.get();
  if (emitter == nullptr) return;
  auto fill = [&](ParticleBlock& block) {
    while (n > 0 && block.liveCount < kParticlesPerBlock) {
      Particle& particle = block.particles[block.liveCount];
      ++block.liveCount;
      slot.InitParticle(particle);
      --n;
      if (++liveCount >= kMaxLiveParticles) return false;
    }
    return true;
  };
  if (n <= 0 || liveCount >= kMaxLiveParticles) return;
  if (emitter->currentBlock != nullptr && !fill(*emitter->currentBlock)) return;
  while (n > 0) {
    ParticleBlock* block = AllocateBlock();
    if (block == nullptr) return;
    block->owner.Assign(emitter);
    emitter->currentBlock = block;
    if (!fill(*block)) return;
  }
}

void ParticleSystem::EmitParticles(EmitterSlot& slot, float dt) {
  if (liveCount >= kMaxLiveParticles) return;
  const Emitter* emitter = slot.emitter.get();
  int64_t n = 0;
  switch (slot.mode) {
    case kEmitDelayed:
      slot.elapsed += dt;
      if (!(slot.elapsed < slot.duration)) slot.mode = kEmitBurst;
      return;
    case kEmitStream:
      if (emitter != nullptr) n = StreamCount(emitter->emitAmount, dt);
      break;
    case kEmitBurst:
      if (emitter != nullptr) n = CountFromFloat(emitter->emitAmount);
      break;
    default:
      break;
  }
  PutParticles(slot, n);
  if (slot.mode == kEmitBurst) {
    slot.finished = 1;
  } else if (slot.mode == kEmitStream) {
    slot.elapsed += dt;
    if (!(slot.elapsed < slot.duration)) slot.finished = 1;
  }
}

void ParticleSystem::EmitTrails(float dt) {
  const uint32_t blockCount = activeBlockCount;
  for (uint32_t b = 0; b < blockCount; ++b) {
    ParticleBlock& block = *blockTable[b];
    const Emitter* owner = block.owner.get();
    if (block.liveCount == 0 || owner == nullptr || (owner->flags & kEmitterHasTrail) == 0 ||
        !owner->trailEmitter) {
      continue;
    }
    for (uint32_t i = 0; i < block.liveCount; ++i) {
      if (liveCount >= kMaxLiveParticles) return;
      const Particle& p = block.particles[i];
      EmitterSlot trail;
      std::copy_n(p.position, 3, trail.position);
      trail.position[3] = p.life;
      std::copy_n(p.velocity, 3, trail.velocity);
      trail.velocity[3] = p.ageRate;
      trail.colour = ModulateColour(p.colour, owner->colourRamp.Evaluate(1.0f - p.life));
      trail.emitter.Assign(owner->trailEmitter.get());
      EmitTrailParticles(trail, dt);
    }
  }
}

void ParticleSystem::EmitTrailParticles(EmitterSlot& slot, float dt) {
  if (liveCount >= kMaxLiveParticles || !slot.emitter) return;
  PutParticles(slot, StreamCount(slot.emitter->emitAmount, dt));
}

void ParticleSystem::UpdateBlocks(float dt) {
  uint32_t i = 0;
  while (i < activeBlockCount) {
    ParticleBlock& block = *blockTable[i];
    Emitter* owner = block.owner.get();
    if (block.liveCount != 0) {
      const bool withExpiry =
          owner != nullptr && (owner->flags & kEmitterHasExpiry) != 0 && owner->expiryEmitter;
      MoveParticles(block, dt, withExpiry);
      ++i;
    } else {
      if (owner != nullptr && owner->currentBlock == &block) owner->currentBlock = nullptr;
      RemoveBlock(i);
    }
  }
}

bool MoveParticleRunScalar(Particle* particles, uint32_t count, float dt, float keep,
                           float spinStep) {
  bool expired = false;
  for (uint32_t i = 0; i < count; ++i) {
    Particle& p = particles[i];
    for (int c = 0; c < 3; ++c) {
      p.velocity[c] = (p.velocity[c] + dt * p.acceleration[c]) * keep;
      p.position[c] = p.position[c] + dt * p.velocity[c];
    }
    p.life = p.life - dt * p.ageRate;
    p.spinAngle = p.spinAngle + spinStep;
    expired = expired || !(p.life >= 0.0f);
  }
  return expired;
}

bool MoveParticleRun(Particle* particles, uint32_t count, float dt, float keep, float spinStep) {
#if defined(__SSE2__)
  // A particle is three registers: (position, life), (velocity, age rate) and (acceleration,
  // spin angle); each lane takes the scalar form's operations in its order.
  const __m128 vdt = _mm_set1_ps(dt);
  const __m128 vkeep = _mm_set1_ps(keep);
  const __m128 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
  __m128 expired = _mm_setzero_ps();  // lane 3: some life is not at or above 0
  for (uint32_t i = 0; i < count; ++i) {
    Particle& p = particles[i];
    const __m128 positionLife = _mm_loadu_ps(p.position);
    const __m128 velocityRate = _mm_loadu_ps(p.velocity);
    const __m128 acceleration = _mm_loadu_ps(p.acceleration);
    const __m128 velocity =
        _mm_mul_ps(_mm_add_ps(velocityRate, _mm_mul_ps(vdt, acceleration)), vkeep);
    const __m128 position = _mm_add_ps(positionLife, _mm_mul_ps(vdt, velocity));
    const __m128 life = _mm_sub_ps(positionLife, _mm_mul_ps(vdt, velocityRate));
    _mm_storeu_ps(p.position, _mm_or_ps(_mm_and_ps(xyz, position), _mm_andnot_ps(xyz, life)));
    _mm_storeu_ps(p.velocity,
                  _mm_or_ps(_mm_and_ps(xyz, velocity), _mm_andnot_ps(xyz, velocityRate)));
    p.spinAngle = p.spinAngle + spinStep;
    expired = _mm_or_ps(expired, _mm_cmpnge_ps(life, _mm_setzero_ps()));
  }
  return (_mm_movemask_ps(expired) & 8) != 0;
#else
  return MoveParticleRunScalar(particles, count, dt, keep, spinStep);
#endif
}

void ParticleSystem::MoveParticles(ParticleBlock& block, float dt, bool withExpiry) {
  const Emitter* owner = block.owner.get();
  const float drag = owner != nullptr ? owner->drag : 0.0f;
  const float spinRate = owner != nullptr ? owner->spinRate : 0.0f;
  if (!MoveParticleRun(block.particles.data(), block.liveCount, dt, 1.0f - dt * drag,
                       dt * spinRate)) {
    return;
  }
  // Each particle moves once whatever the order, so the expiries can follow the motion: the
  // last particle fills an expired one's place and is looked at there next.
  uint32_t i = 0;
  while (i < block.liveCount) {
    Particle& p = block.particles[i];
    // Not at or above 0 (a NaN included): the particle has expired.
    if (p.life >= 0.0f) {
      ++i;
      continue;
    }
    if (withExpiry) {
      if (EmitterSlot* slot = AllocateSlot()) {
        slot->mode = kEmitBurst;
        std::copy_n(p.position, 3, slot->position);
        std::copy_n(p.velocity, 3, slot->velocity);
        slot->colour = ModulateColour(p.colour, owner->colourRamp.Evaluate(1.0f));
        slot->emitter.Assign(owner->expiryEmitter.get());
      }
    }
    --block.liveCount;
    if (i != block.liveCount) p = block.particles[block.liveCount];
    --liveCount;
  }
}

namespace {

constexpr float kParticleSpinThreshold = 1.1920929e-7f;
constexpr float kParticleTwoPi = 6.28318548f;
constexpr float kParticleCornerU[4] = {0.0f, 0.0f, 1.0f, 1.0f};

// What every quad of a frame shares: the corner directions and, for turned quads, each
// corner's dot and cross product with the view axis, which do not depend on the angle.
struct QuadFrame {
  Axis f;
  Axis corners[4];
  float dots[4];
  Axis crosses[4];
};

QuadFrame MakeQuadFrame(const Matrix& view) {
  auto normalised = [&](int row) {
    const float* m = view.m[row];
    const float lengthSquared = (m[0] * m[0] + m[1] * m[1]) + m[2] * m[2];
    if (!(lengthSquared > 0.0f)) return Axis{0.0f, 0.0f, 0.0f};
    const float k = 1.0f / std::sqrt(lengthSquared);
    return Axis{m[0] * k, m[1] * k, m[2] * k};
  };
  const Axis r = normalised(0);
  const Axis u = normalised(1);
  QuadFrame frame{normalised(2),
                  {{-(r.x + u.x), -(r.y + u.y), -(r.z + u.z)},
                   {u.x - r.x, u.y - r.y, u.z - r.z},
                   {r.x + u.x, r.y + u.y, r.z + u.z},
                   {r.x - u.x, r.y - u.y, r.z - u.z}},
                  {},
                  {}};
  const Axis& f = frame.f;
  for (int i = 0; i < 4; ++i) {
    const Axis& k = frame.corners[i];
    frame.dots[i] = (f.x * k.x + f.y * k.y) + f.z * k.z;
    frame.crosses[i] = {f.y * k.z - f.z * k.y, f.z * k.x - f.x * k.z, f.x * k.y - f.y * k.x};
  }
  return frame;
}

// What every quad of a block shares, from its emitter.
struct QuadBlock {
  const ColourRamp* ramp;
  float vs[4];
  float endSize;
  float sizeRange;
  float endTexParam;
  float texParamRange;
  bool spinning;
};

QuadBlock MakeQuadBlock(const Emitter& e, float bandHeight) {
  const float bandStart = static_cast<float>(e.spriteIndex) * bandHeight;
  const float bandEnd = bandStart + bandHeight;
  return QuadBlock{&e.colourRamp,
                   {bandStart, bandEnd, bandEnd, bandStart},
                   e.endSize,
                   e.startSize - e.endSize,
                   e.endTexParam,
                   e.startTexParam - e.endTexParam,
                   std::fabs(e.spinRate) >= kParticleSpinThreshold};
}

// The spin angle less its whole turns, in [-pi, pi], as cosine and sine.
inline void SpinCosSin(float spinAngle, float& c, float& s) {
  const float a = spinAngle - kParticleTwoPi * NearbyInt(spinAngle / kParticleTwoPi);
  c = std::cos(a);
  s = std::sin(a);
}

// One particle's four corners: the centre plus size times each (turned) corner direction, the
// colour, and the corner's texture coordinates. The reference the vector form is held to.
inline void WriteQuadScalar(ParticleVertex* quad, const Particle& p, const QuadFrame& frame,
                            const QuadBlock& block) {
  const float life = p.life;
  const float size = block.endSize + life * block.sizeRange;
  const float texParam = block.endTexParam + life * block.texParamRange;
  const uint32_t colour = ModulateColourPortable(p.colour, block.ramp->Evaluate(1.0f - life));
  Axis d[4] = {frame.corners[0], frame.corners[1], frame.corners[2], frame.corners[3]};
  if (block.spinning) {
    float c;
    float s;
    SpinCosSin(p.spinAngle, c, s);
    const Axis& f = frame.f;
    for (int i = 0; i < 4; ++i) {
      const Axis& k = frame.corners[i];
      const Axis& cross = frame.crosses[i];
      const float along = frame.dots[i] * (1.0f - c);
      d[i] = Axis{(k.x * c + f.x * along) + cross.x * s, (k.y * c + f.y * along) + cross.y * s,
                  (k.z * c + f.z * along) + cross.z * s};
    }
  }
  for (int k = 0; k < 4; ++k) {
    quad[k] = ParticleVertex{p.position[0] + size * d[k].x,
                             p.position[1] + size * d[k].y,
                             p.position[2] + size * d[k].z,
                             colour,
                             kParticleCornerU[k],
                             block.vs[k],
                             texParam};
  }
}

#if defined(__SSE2__)
// The frame's constants with one corner (x, y, z, 0) a register, the dots one lane a corner.
struct QuadFrameSse2 {
  __m128 f;
  __m128 corners[4];
  __m128 crosses[4];
  __m128 dots;
};

QuadFrameSse2 MakeQuadFrameSse2(const QuadFrame& frame) {
  auto lanes = [](const Axis& a) { return _mm_setr_ps(a.x, a.y, a.z, 0.0f); };
  QuadFrameSse2 out;
  out.f = lanes(frame.f);
  for (int k = 0; k < 4; ++k) {
    out.corners[k] = lanes(frame.corners[k]);
    out.crosses[k] = lanes(frame.crosses[k]);
  }
  out.dots = _mm_loadu_ps(frame.dots);
  return out;
}

// The block's constants: each corner's (u, v, 0, 0), and its emitter's ramp with the colours in
// the blue, green, red, alpha lanes of the colour bytes and each key's step to the next taken
// once, the very subtraction the ramp's own evaluation makes.
struct QuadBlockSse2 {
  __m128 uv[4];
  __m128 colours[ColourRamp::kMaxKeys];
  __m128 steps[ColourRamp::kMaxKeys];
  float endTimes[ColourRamp::kMaxKeys];
  float invDurations[ColourRamp::kMaxKeys];
  int32_t keyCount;
  float endSize;
  float sizeRange;
  float endTexParam;
  float texParamRange;
  bool spinning;
};

void MakeQuadBlockSse2(const QuadBlock& block, QuadBlockSse2& out) {
  for (int k = 0; k < 4; ++k) out.uv[k] = _mm_setr_ps(kParticleCornerU[k], block.vs[k], 0.0f, 0.0f);
  const ColourRamp& ramp = *block.ramp;
  out.keyCount = std::min(ramp.count, ColourRamp::kMaxKeys);
  for (int i = 0; i < out.keyCount; ++i) {
    const auto& c = ramp.keys[i].colour;
    out.colours[i] = _mm_setr_ps(c[2], c[1], c[0], c[3]);
    out.endTimes[i] = ramp.keys[i].endTime;
    out.invDurations[i] = ramp.keys[i].invDuration;
  }
  for (int i = 0; i + 1 < out.keyCount; ++i) {
    out.steps[i] = _mm_sub_ps(out.colours[i], out.colours[i + 1]);
  }
  out.endSize = block.endSize;
  out.sizeRange = block.sizeRange;
  out.endTexParam = block.endTexParam;
  out.texParamRange = block.texParamRange;
  out.spinning = block.spinning;
}

// ColourRamp::Evaluate in the lanes above.
inline __m128 EvaluateRampSse2(const QuadBlockSse2& block, float age) {
  if (block.keyCount <= 0) return _mm_setzero_ps();
  for (int i = 0; i + 1 < block.keyCount; ++i) {
    if (block.endTimes[i] > age) {
      const float t = (block.endTimes[i] - age) * block.invDurations[i];
      return _mm_add_ps(block.colours[i + 1], _mm_mul_ps(block.steps[i], _mm_set1_ps(t)));
    }
  }
  return block.colours[block.keyCount - 1];
}

// The quad as seven 16-byte stores that cover its 112 bytes exactly, so no store reaches into
// the neighbouring quads another job writes; corner k is P_k = (x, y, z, colour) and
// T_k = (u, v, t, -), and the stores take 3 lanes of T_k and the next corner's first lane.
// Streaming stores (a 16-byte aligned output) bypass the caches as the console's
// write-combined output did: a job would otherwise fetch every line it writes part of, and
// lines that two jobs write parts of would move between their cores.
template <bool kStream>
inline void StoreQuadWord(float* to, __m128 value) {
  if constexpr (kStream) {
    _mm_stream_ps(to, value);
  } else {
    _mm_storeu_ps(to, value);
  }
}

template <bool kStream>
inline void WriteQuadSse2(ParticleVertex* quad, const Particle& p, const QuadFrameSse2& frame,
                          const QuadBlockSse2& block) {
  const float life = p.life;
  const float size = block.endSize + life * block.sizeRange;
  const float texParam = block.endTexParam + life * block.texParamRange;
  const uint32_t colour = ModulateColourLanes(p.colour, EvaluateRampSse2(block, 1.0f - life));
  __m128 d0 = frame.corners[0];
  __m128 d1 = frame.corners[1];
  __m128 d2 = frame.corners[2];
  __m128 d3 = frame.corners[3];
  if (block.spinning) {
    float c;
    float s;
    SpinCosSin(p.spinAngle, c, s);
    const __m128 along = _mm_mul_ps(frame.dots, _mm_set1_ps(1.0f - c));
    const __m128 vc = _mm_set1_ps(c);
    const __m128 vs = _mm_set1_ps(s);
    auto turn = [&](int k, __m128 alongK) {
      return _mm_add_ps(_mm_add_ps(_mm_mul_ps(frame.corners[k], vc), _mm_mul_ps(frame.f, alongK)),
                        _mm_mul_ps(frame.crosses[k], vs));
    };
    d0 = turn(0, _mm_shuffle_ps(along, along, _MM_SHUFFLE(0, 0, 0, 0)));
    d1 = turn(1, _mm_shuffle_ps(along, along, _MM_SHUFFLE(1, 1, 1, 1)));
    d2 = turn(2, _mm_shuffle_ps(along, along, _MM_SHUFFLE(2, 2, 2, 2)));
    d3 = turn(3, _mm_shuffle_ps(along, along, _MM_SHUFFLE(3, 3, 3, 3)));
  }
  const __m128 centre = _mm_loadu_ps(p.position);  // the fourth lane (life) is masked off
  const __m128 vsize = _mm_set1_ps(size);
  const __m128 xyzMask = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
  const __m128 colourLane = _mm_castsi128_ps(_mm_setr_epi32(0, 0, 0, static_cast<int>(colour)));
  auto corner = [&](__m128 d) {
    return _mm_or_ps(_mm_and_ps(_mm_add_ps(centre, _mm_mul_ps(vsize, d)), xyzMask), colourLane);
  };
  const __m128 p0 = corner(d0);
  const __m128 p1 = corner(d1);
  const __m128 p2 = corner(d2);
  const __m128 p3 = corner(d3);
  const __m128 tLane =
      _mm_and_ps(_mm_set1_ps(texParam), _mm_castsi128_ps(_mm_setr_epi32(0, 0, -1, 0)));
  const __m128 t0 = _mm_or_ps(block.uv[0], tLane);
  const __m128 t1 = _mm_or_ps(block.uv[1], tLane);
  const __m128 t2 = _mm_or_ps(block.uv[2], tLane);
  const __m128 t3 = _mm_or_ps(block.uv[3], tLane);
  const __m128 w1 = _mm_shuffle_ps(t0, _mm_shuffle_ps(t0, p1, _MM_SHUFFLE(0, 0, 2, 2)),
                                   _MM_SHUFFLE(2, 0, 1, 0));  // u0 v0 t x1
  const __m128 w2 = _mm_shuffle_ps(p1, _mm_shuffle_ps(p1, t1, _MM_SHUFFLE(0, 0, 3, 3)),
                                   _MM_SHUFFLE(2, 0, 2, 1));          // y1 z1 c u1
  const __m128 w3 = _mm_shuffle_ps(t1, p2, _MM_SHUFFLE(1, 0, 2, 1));  // v1 t x2 y2
  const __m128 w4 = _mm_shuffle_ps(p2, t2, _MM_SHUFFLE(1, 0, 3, 2));  // z2 c u2 v2
  const __m128 w5 = _mm_shuffle_ps(_mm_shuffle_ps(t2, p3, _MM_SHUFFLE(0, 0, 2, 2)), p3,
                                   _MM_SHUFFLE(2, 1, 2, 0));  // t x3 y3 z3
  const __m128 w6 = _mm_shuffle_ps(_mm_shuffle_ps(p3, t3, _MM_SHUFFLE(0, 0, 3, 3)), t3,
                                   _MM_SHUFFLE(2, 1, 2, 0));  // c u3 v3 t
  float* out = &quad[0].x;
  StoreQuadWord<kStream>(out, p0);  // x0 y0 z0 c
  StoreQuadWord<kStream>(out + 4, w1);
  StoreQuadWord<kStream>(out + 8, w2);
  StoreQuadWord<kStream>(out + 12, w3);
  StoreQuadWord<kStream>(out + 16, w4);
  StoreQuadWord<kStream>(out + 20, w5);
  StoreQuadWord<kStream>(out + 24, w6);
}
#endif

// Calls writeBlock(block, start, number) for every active block of the share, `start` being
// the block's first particle of the share and `number` its place in the whole sequence (and so
// its quad's place in the output).
//
// The jobs take every third or sixth particle, so side by side they would write the same cache
// lines of the output all the time. Each starts at its own place in the block table instead
// (its first index over its stride of the way in) and wraps round; the quads and where they go
// stay the same.
template <typename WriteBlock>
void ForEachShareBlock(const ParticleSystem& system, uint32_t first, uint32_t stride,
                       WriteBlock&& writeBlock) {
  const uint32_t blocks = system.activeBlockCount;
  const uint32_t firstBlock =
      first < stride ? static_cast<uint32_t>(uint64_t{blocks} * first / stride) : 0;
  uint32_t base = 0;  // the sequence number of the first block's first particle
  for (uint32_t b = 0; b < firstBlock; ++b) base += system.blockTable[b]->liveCount;
  uint32_t offset = (first + stride - base % stride) % stride;  // `first` when base is 0
  for (uint32_t n = 0; n < blocks; ++n) {
    uint32_t b = firstBlock + n;
    if (b >= blocks) {
      b -= blocks;
      if (b == 0) {
        base = 0;
        offset = first;
      }
    }
    const ParticleBlock& block = *system.blockTable[b];
    const uint32_t live = block.liveCount;
#if defined(__SSE2__)
    // The next block's count, read as soon as this one is done, and its first particles.
    if (n + 1 < blocks) {
      const ParticleBlock* next = system.blockTable[b + 1 < blocks ? b + 1 : 0];
      _mm_prefetch(reinterpret_cast<const char*>(&next->liveCount), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(next->particles.data()), _MM_HINT_T0);
    }
#endif
    if (offset < live && block.owner) writeBlock(block, offset, base + offset);
    base += live;
    // Every stride-th particle of the whole sequence, across block boundaries.
    offset = offset >= live ? offset - live : (stride - (live - offset) % stride) % stride;
  }
}

// The output the jobs fill now, or null when there is nothing to write.
ParticleVertex* ShareOutput(const ParticleSystem& system, uint32_t stride) {
  if (system.liveCount == 0 || system.activeBlockCount == 0 || stride == 0) return nullptr;
  const uint32_t target =
      (system.outputIndex.load(std::memory_order_relaxed) + 1) % kParticleOutputCount;
  return system.vertexData[target];
}

}  // namespace

void ParticleWorkerStepScalar(ParticleSystem& system, uint32_t first, uint32_t stride) {
  ParticleVertex* out = ShareOutput(system, stride);
  if (out == nullptr) return;
  const float bandHeight = md::Data().kSpriteBandHeight;
  const QuadFrame frame = MakeQuadFrame(system.frameView.view);
  ForEachShareBlock(
      system, first, stride, [&](const ParticleBlock& block, uint32_t start, uint32_t number) {
        const QuadBlock constants = MakeQuadBlock(*block.owner.get(), bandHeight);
        for (uint32_t i = start; i < block.liveCount && number < kMaxLiveParticles; i += stride) {
          WriteQuadScalar(out + size_t{number} * 4, block.particles[i], frame, constants);
          number += stride;
        }
      });
}

void ParticleWorkerStep(ParticleSystem& system, uint32_t first, uint32_t stride) {
#if defined(__SSE2__)
  ParticleVertex* out = ShareOutput(system, stride);
  if (out == nullptr) return;
  const float bandHeight = md::Data().kSpriteBandHeight;
  const QuadFrameSse2 frame = MakeQuadFrameSse2(MakeQuadFrame(system.frameView.view));
  QuadBlockSse2 constants;
  const bool stream = reinterpret_cast<uintptr_t>(out) % 16 == 0;
  ForEachShareBlock(
      system, first, stride, [&](const ParticleBlock& block, uint32_t start, uint32_t number) {
        MakeQuadBlockSse2(MakeQuadBlock(*block.owner.get(), bandHeight), constants);
        const uint32_t live = block.liveCount;
        const uint32_t ahead = 4 * stride;  // a share's particles lie 156 or 312 bytes apart
        for (uint32_t i = start; i < live && number < kMaxLiveParticles; i += stride) {
          if (i + ahead < live)
            _mm_prefetch(reinterpret_cast<const char*>(&block.particles[i + ahead]), _MM_HINT_T0);
          if (stream) {
            WriteQuadSse2<true>(out + size_t{number} * 4, block.particles[i], frame, constants);
          } else {
            WriteQuadSse2<false>(out + size_t{number} * 4, block.particles[i], frame, constants);
          }
          number += stride;
        }
      });
  // The streamed quads are in memory before the job says it is done.
  if (stream) _mm_sfence();
#else
  ParticleWorkerStepScalar(system, first, stride);
#endif
}

}  // namespace game
