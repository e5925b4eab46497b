// game/fireworks/particle_system.h: the firework particle simulation and the five threads it
// runs on: the coordinator and four particle jobs, meeting the main thread through the
// frame-sync events (game/flow/frame_sync.h).
//
// Everything lives in fixed pools made once: 2,048 blocks of 128 particles, 512 emitter slots,
// at most 70,000 live particles and three output vertex buffers. Tables keep their active
// records first; removal moves the last active record into the hole. The coordinator alone
// changes the pools; the jobs read them and write only their own vertices of the next output.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "game/fireworks/effect_ring.h"
#include "game/fireworks/emitter.h"
#include "game/flow/frame_sync.h"
#include "runtime/gpu/d3d_resources.h"

namespace game {

class GameInstance;

inline constexpr uint32_t kParticleBlockCount = 2048;
inline constexpr uint32_t kParticlesPerBlock = 128;
inline constexpr uint32_t kEmitterSlotCount = 512;
inline constexpr uint32_t kMaxLiveParticles = 70000;
inline constexpr uint32_t kParticleOutputCount = 3;

struct Particle {
  float position[3];
  float life;  // 1 at birth, below 0 once expired
  float velocity[3];
  float ageRate;  // 1 / lifetime in seconds
  float acceleration[3];
  float spinAngle;
  uint32_t colour;  // ARGB
};
static_assert(sizeof(Particle) == 52);

// One corner of a particle quad as the particle shaders read it.
struct ParticleVertex {
  float x, y, z;
  uint32_t colour;  // ARGB
  float u, v;
  float texParam;
};
static_assert(sizeof(ParticleVertex) == 28);
inline constexpr uint32_t kParticleOutputBytes = kMaxLiveParticles * 4 * sizeof(ParticleVertex);

struct ParticleBlock {
  std::array<Particle, kParticlesPerBlock> particles;  // the first liveCount mean anything
  uint32_t liveCount = 0;
  uint32_t tableIndex = 0;
  EmitterRef owner;
};

struct EmitterSlot {
  float position[4] = {};
  float velocity[4] = {};
  uint32_t colour = 0xFFFFFFFFu;
  EmitterRef emitter;
  uint32_t tableIndex = 0;
  int32_t mode = kEmitBurst;
  uint8_t finished = 0;
  float elapsed = 0.0f;
  float duration = 0.0f;

  // One new particle of this slot's emitter.
  void InitParticle(Particle& particle) const;
};

// The colour a particle shows: each ARGB channel times its ramp lane, rounded, clamped. The
// scalar form is the reference for processors without SSE2; both give the same bits.
uint32_t ModulateColour(uint32_t colour, const std::array<float, 4>& rampColour);
uint32_t ModulateColourScalar(uint32_t colour, const std::array<float, 4>& rampColour);
// The worker step's rounding of a spin angle's turns: nearbyint's value, sign of zero included.
float ParticleNearbyInt(float x);

class ParticleSystem {
 public:
  ParticleSystem();
  ~ParticleSystem();
  ParticleSystem(const ParticleSystem&) = delete;
  ParticleSystem& operator=(const ParticleSystem&) = delete;

  // The three output vertex buffers, the particle pool and its tables; the coordinator's
  // generator starts from the game's seed as it stands now.
  void Init();
  void Reset(float time);
  EmitterSlot* AllocateSlot();
  ParticleBlock* AllocateBlock();
  void SetFrameView(const FrameView& view);
  // The buffer the jobs just filled becomes the published one (unless nothing lives).
  void PublishOutput();
  // The published buffer and its vertex count, for the renderer between the output-ready event
  // and the next frame command.
  loom::gpu::D3DVertexBuffer* GetVertexBuffer();
  uint32_t GetVertexCount() const;
  const ParticleVertex* GetVertexData() const;
  // One simulation step: emission, trails, motion and expiry.
  void Step();

  ParticleBlock* blockAt(uint32_t i) { return blockTable[i]; }
  EmitterSlot* slotAt(uint32_t i) { return slotTable[i]; }

  std::unique_ptr<ParticleBlock[]> blocks;
  std::array<ParticleBlock*, kParticleBlockCount> blockTable{};
  uint32_t activeBlockCount = 0;
  std::unique_ptr<EmitterSlot[]> slots;
  std::array<EmitterSlot*, kEmitterSlotCount> slotTable{};
  uint32_t activeSlotCount = 0;
  uint32_t liveCount = 0;
  FrameView frameView;
  float previousTime = 0.0f;
  float timeScale = 1.0f;
  std::array<loom::gpu::D3DVertexBuffer, kParticleOutputCount> vertexBuffers{};
  std::array<ParticleVertex*, kParticleOutputCount> vertexData{};
  std::array<std::atomic<uint32_t>, kParticleOutputCount> vertexCounts{};
  std::atomic<uint32_t> outputIndex{2};

  // Emission and motion, in the order Step runs them.
  void EmitFromSlots(float dt);
  void EmitParticles(EmitterSlot& slot, float dt);
  void EmitTrails(float dt);
  void EmitTrailParticles(EmitterSlot& slot, float dt);
  void UpdateBlocks(float dt);
  void MoveParticles(ParticleBlock& block, float dt, bool withExpiry);

 private:
  // Puts up to n particles of the slot's emitter into its current block and new blocks; false
  // once the pool is full.
  void PutParticles(EmitterSlot& slot, int64_t n);
  void RemoveSlot(uint32_t index);
  void RemoveBlock(uint32_t index);
  void ReleaseOutputs();
};

// One step of motion for a run of particles: velocity gains dt x acceleration and keeps `keep`
// of itself, position gains dt x velocity, life loses dt x age rate, the spin angle gains
// spinStep. True when a life is left below 0 or not a number. The vector form and the portable
// one give the same bits.
bool MoveParticleRun(Particle* particles, uint32_t count, float dt, float keep, float spinStep);
bool MoveParticleRunScalar(Particle* particles, uint32_t count, float dt, float keep,
                           float spinStep);

// Writes the quads of every live particle g with g mod stride = first into the next output.
void ParticleWorkerStep(ParticleSystem& system, uint32_t first, uint32_t stride);
// The same quads through the portable per-particle path, which processors without SSE2 take:
// the reference the vector path must match byte for byte.
void ParticleWorkerStepScalar(ParticleSystem& system, uint32_t first, uint32_t stride);

// The hardware thread, first and stride of each job, by job index (hardware threads 1, 2, 3, 5).
struct ParticleJob {
  uint32_t hardwareThread;
  uint32_t first;
  uint32_t stride;
};
inline constexpr std::array<ParticleJob, 4> kParticleJobs = {
    ParticleJob{1, 1, 3}, ParticleJob{2, 0, 6}, ParticleJob{3, 3, 6}, ParticleJob{5, 2, 3}};

// The loops of the five threads. They return only once `stop` is set and their next wait is
// answered; the game never sets it.
void RunFireworksCoordinator(ParticleSystem& system, RingBuffer& ring, FrameSyncEventTable& events,
                             const std::atomic<bool>& stop);
void RunParticleJob(ParticleSystem& system, int job, FrameSyncEventTable& events,
                    const std::atomic<bool>& stop);
// One coordinator pass after the frame command was queued: drain, jobs, publish, wait for the
// renderer, drain, step, step done.
void RunCoordinatorPass(ParticleSystem& system, RingBuffer& ring, FrameSyncEventTable& events);

// Thread entries; none returns. Each pins its thread (coordinator and first job to hardware
// thread 1, the others to 2, 3 and 5) when the host allows six or more processors.
uint32_t FireworksCoordinatorThread();
uint32_t FireworksCoordinatorMain(GameInstance& game);
uint32_t ParticleJobThreadHw1();
uint32_t ParticleJobThreadHw2();
uint32_t ParticleJobThreadHw3();
uint32_t ParticleJobThreadHw5();

}  // namespace game
