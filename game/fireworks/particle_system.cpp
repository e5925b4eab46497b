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
// All four channels at once. Clamping before the conversion gives the scalar result: rounding
// is monotonic, a NaN product falls to 0 at the max (its second operand wins), and the
// conversion rounds to nearest even as nearbyint does in the default mode.
inline uint32_t ModulateColourSse2(uint32_t colour, const std::array<float, 4>& ramp) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i bytes = _mm_cvtsi32_si128(static_cast<int>(colour));
  const __m128i lanes = _mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero);  // b g r a
  __m128 scaled = _mm_mul_ps(_mm_cvtepi32_ps(lanes), _mm_setr_ps(ramp[2], ramp[1], ramp[0], ramp[3]));
  scaled = _mm_min_ps(_mm_max_ps(scaled, _mm_setzero_ps()), _mm_set1_ps(255.0f));
  __m128i rounded = _mm_cvtps_epi32(scaled);
  rounded = _mm_packs_epi32(rounded, rounded);
  rounded = _mm_packus_epi16(rounded, rounded);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(rounded));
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

// One particle's four corners: the centre plus size times each corner direction, the colour,
// and the corner's texture coordinates.
inline void WriteQuad(ParticleVertex* quad, const float (&centre)[3], float size, const Axis (&d)[4],
                      uint32_t colour, const float (&vs)[4], float texParam) {
  static constexpr float kU[4] = {0.0f, 0.0f, 1.0f, 1.0f};
#if defined(__SSE2__)
  // Two 16-byte stores a corner, in order: the second store's last lane runs into the next
  // corner's x, which that corner's first store then writes; the last corner stores its tail
  // in 8 and 4 bytes, since the next quad may be another job's.
  static_assert(sizeof(ParticleVertex) == 28);
  const __m128 c = _mm_setr_ps(centre[0], centre[1], centre[2], 0.0f);
  const __m128 s = _mm_set1_ps(size);
  const __m128 colourLane = _mm_castsi128_ps(_mm_setr_epi32(0, 0, 0, static_cast<int>(colour)));
  const __m128 xyzMask = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
  for (int k = 0; k < 4; ++k) {
    const __m128 position = _mm_add_ps(c, _mm_mul_ps(s, _mm_setr_ps(d[k].x, d[k].y, d[k].z, 0.0f)));
    float* corner = &quad[k].x;
    _mm_storeu_ps(corner, _mm_or_ps(_mm_and_ps(position, xyzMask), colourLane));
    const __m128 tail = _mm_setr_ps(kU[k], vs[k], texParam, 0.0f);
    if (k < 3) {
      _mm_storeu_ps(corner + 4, tail);
    } else {
      _mm_storel_pi(reinterpret_cast<__m64*>(corner + 4), tail);
      _mm_store_ss(corner + 6, _mm_movehl_ps(tail, tail));
    }
  }
#else
  for (int k = 0; k < 4; ++k) {
    quad[k] = ParticleVertex{centre[0] + size * d[k].x, centre[1] + size * d[k].y,
                             centre[2] + size * d[k].z, colour, kU[k], vs[k], texParam};
  }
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

void ParticleSystem::MoveParticles(ParticleBlock& block, float dt, bool withExpiry) {
  const Emitter* owner = block.owner.get();
  const float drag = owner != nullptr ? owner->drag : 0.0f;
  const float spinRate = owner != nullptr ? owner->spinRate : 0.0f;
  const float keep = 1.0f - dt * drag;
  uint32_t i = 0;
  while (i < block.liveCount) {
    Particle& p = block.particles[i];
    for (int c = 0; c < 3; ++c) {
      p.velocity[c] = (p.velocity[c] + dt * p.acceleration[c]) * keep;
      p.position[c] = p.position[c] + dt * p.velocity[c];
    }
    p.life = p.life - dt * p.ageRate;
    p.spinAngle = p.spinAngle + dt * spinRate;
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

void ParticleWorkerStep(ParticleSystem& system, uint32_t first, uint32_t stride) {
  if (system.liveCount == 0 || system.activeBlockCount == 0 || stride == 0) return;
  const uint32_t target =
      (system.outputIndex.load(std::memory_order_relaxed) + 1) % kParticleOutputCount;
  ParticleVertex* out = system.vertexData[target];
  if (out == nullptr) return;
  const float bandHeight = md::Data().kSpriteBandHeight;

  auto normalised = [&](int row) {
    const float* m = system.frameView.view.m[row];
    const float lengthSquared = (m[0] * m[0] + m[1] * m[1]) + m[2] * m[2];
    if (!(lengthSquared > 0.0f)) return Axis{0.0f, 0.0f, 0.0f};
    const float k = 1.0f / std::sqrt(lengthSquared);
    return Axis{m[0] * k, m[1] * k, m[2] * k};
  };
  const Axis r = normalised(0);
  const Axis u = normalised(1);
  const Axis f = normalised(2);
  const Axis corners[4] = {{-(r.x + u.x), -(r.y + u.y), -(r.z + u.z)},
                           {u.x - r.x, u.y - r.y, u.z - r.z},
                           {r.x + u.x, r.y + u.y, r.z + u.z},
                           {r.x - u.x, r.y - u.y, r.z - u.z}};
  constexpr float kSpinThreshold = 1.1920929e-7f;
  constexpr float kTwoPi = 6.28318548f;

  // The quads of one block: every stride-th particle from `start`, `number` being the first
  // one's place in the whole sequence (and so its quad's place in the output).
  auto writeBlock = [&](const ParticleBlock& block, uint32_t start, uint32_t number) {
    const Emitter* e = block.owner.get();
    if (e == nullptr) return;
    const uint32_t live = block.liveCount;
    const float bandStart = static_cast<float>(e->spriteIndex) * bandHeight;
    const float bandEnd = bandStart + bandHeight;
    const float vs[4] = {bandStart, bandEnd, bandEnd, bandStart};
    const bool spinning = std::fabs(e->spinRate) >= kSpinThreshold;
    const float endSize = e->endSize;
    const float sizeRange = e->startSize - e->endSize;
    const float endTexParam = e->endTexParam;
    const float texParamRange = e->startTexParam - e->endTexParam;
    for (uint32_t i = start; i < live && number < kMaxLiveParticles; i += stride) {
      const Particle& p = block.particles[i];
      const float life = p.life;
      const float size = endSize + life * sizeRange;
      const float texParam = endTexParam + life * texParamRange;
      const uint32_t colour = ModulateColourFast(p.colour, e->colourRamp.Evaluate(1.0f - life));
      Axis d[4] = {corners[0], corners[1], corners[2], corners[3]};
      if (spinning) {
        const float a = p.spinAngle - kTwoPi * NearbyInt(p.spinAngle / kTwoPi);
        const float c = std::cos(a);
        const float s = std::sin(a);
        for (Axis& k : d) {
          const float dot = (f.x * k.x + f.y * k.y) + f.z * k.z;
          const Axis cross{f.y * k.z - f.z * k.y, f.z * k.x - f.x * k.z, f.x * k.y - f.y * k.x};
          const float along = dot * (1.0f - c);
          k = Axis{(k.x * c + f.x * along) + cross.x * s, (k.y * c + f.y * along) + cross.y * s,
                   (k.z * c + f.z * along) + cross.z * s};
        }
      }
      WriteQuad(out + size_t{number} * 4, p.position, size, d, colour, vs, texParam);
      number += stride;
    }
  };

  // The jobs take every third or sixth particle, so side by side they would write the same cache
  // lines of the output all the time. Each starts at its own place in the block table instead
  // (its first index over its stride of the way in) and wraps round; the quads and where they go
  // stay the same.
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
    writeBlock(block, offset, base + offset);
    base += live;
    // Every stride-th particle of the whole sequence, across block boundaries.
    offset = offset >= live ? offset - live : (stride - (live - offset) % stride) % stride;
  }
}

}  // namespace game
