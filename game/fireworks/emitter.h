// game/fireworks/emitter.h: the recipe of one kind of firework particle, its colour ramp and
// the counted references that keep emitter trees alive. Builders make an emitter on the main
// thread and hand it over inside a spawn command; from then on only the coordinator changes it
// and the particle jobs only read it, so the counts are plain integers.
#pragma once

#include <array>
#include <cstdint>

namespace game {

struct ParticleBlock;
class Emitter;

inline constexpr uint32_t kEmitterHasTrail = 1;   // EMITTER_HAS_TRAIL
inline constexpr uint32_t kEmitterHasExpiry = 2;  // EMITTER_HAS_EXPIRY

// The colour over a particle's life (age 0 at birth, 1 at expiry): up to eight keys, each
// fading to the next over its duration. End times and reciprocal durations are stored ready for
// the per-particle lookup, which then needs no division.
struct ColourRamp {
  struct Key {
    std::array<float, 4> colour{};  // red, green, blue, alpha
    float endTime = 0.0f;
    float invDuration = 0.0f;
  };
  static constexpr int kMaxKeys = 8;

  void Clear() { count = 0; }
  // A ninth key is ignored; a duration of 0 stores +inf, so the colour jumps at its end.
  void AddKey(float duration, const std::array<float, 4>& colour);
  // An empty ramp gives transparent black. Inline: the particle jobs call it once per quad.
  std::array<float, 4> Evaluate(float age) const {
    if (count <= 0) return {};
    for (int i = 0; i + 1 < count; ++i) {
      const Key& key = keys[i];
      if (key.endTime > age) {
        const Key& next = keys[i + 1];
        const float t = (key.endTime - age) * key.invDuration;
        std::array<float, 4> out;
        for (int lane = 0; lane < 4; ++lane) {
          out[lane] = next.colour[lane] + (key.colour[lane] - next.colour[lane]) * t;
        }
        return out;
      }
    }
    return keys[count - 1].colour;
  }

  std::array<Key, kMaxKeys> keys{};
  int32_t count = 0;
};

// Where a new particle starts relative to its slot, and with what velocity and acceleration.
class EmitterShape {
 public:
  virtual ~EmitterShape() = default;
  virtual void Sample(float offset[4], float velocity[4], float acceleration[4]) = 0;
};

// A counted reference: holding one counts once on the emitter and on every emitter below it.
class EmitterRef {
 public:
  EmitterRef() = default;
  explicit EmitterRef(Emitter* emitter);
  EmitterRef(const EmitterRef& other) : EmitterRef(other.emitter_) {}
  ~EmitterRef();
  // Takes the new reference first, then drops the old one.
  EmitterRef& operator=(const EmitterRef& other) { return Assign(other.emitter_); }
  EmitterRef& Assign(Emitter* emitter);
  void Reset() { Assign(nullptr); }

  Emitter* get() const { return emitter_; }
  Emitter* operator->() const { return emitter_; }
  explicit operator bool() const { return emitter_ != nullptr; }

 private:
  Emitter* emitter_ = nullptr;
};

class Emitter {
 public:
  Emitter();
  // Destroys the shape, then drops the expiry child and the trail child.
  ~Emitter();
  Emitter(const Emitter&) = delete;
  Emitter& operator=(const Emitter&) = delete;

  // One more reference on this emitter and every emitter below it.
  static void AddRefTree(Emitter* emitter);
  // One reference fewer on this emitter and every emitter below it; an emitter left with no
  // reference is destroyed and freed.
  static void ReleaseTree(Emitter* emitter);
  // Flags 0, then the trail (bit 0) and the expiry child (bit 1) for those given.
  void SetChildren(Emitter* trail, Emitter* expiry);

  float startSize = 0.0f;
  float endSize = 0.0f;
  float startTexParam = 0.0f;
  float endTexParam = 0.0f;
  ColourRamp colourRamp;
  int32_t spriteIndex = 0;
  EmitterShape* shape = nullptr;  // owned
  float emitAmount = 0.0f;
  uint32_t flags = 0;
  EmitterRef trailEmitter;
  EmitterRef expiryEmitter;
  float minLife = 0.0f;
  float maxLife = 0.0f;
  float inheritVelocity = 0.0f;
  float drag = 0.0f;
  float gravity;
  float spinRate = 0.0f;
  ParticleBlock* currentBlock = nullptr;
  int32_t refCount = 0;
};

}  // namespace game
