/*
 * Stores colour ramp keys and keeps emitter trees alive by counting. A reference counts on a whole
 * subtree, and a parent's own child references add to that, so a child lasts until its parent's
 * destructor lets go.
 */
#include "game/fireworks/emitter.h"

#include <limits>

#include "game/module_data.h"

namespace game {

void ColourRamp::AddKey(float duration, const std::array<float, 4>& colour) {
  if (count >= kMaxKeys) return;
  const float previousEnd = count >= 1 ? keys[count - 1].endTime : 0.0f;
  Key& key = keys[count];
  key.colour = colour;
  // Durations 0.25 then 0.5 give end times 0.25 and 0.75, with reciprocals 4 and 2.
  key.endTime = previousEnd + duration;
  key.invDuration = duration == 0.0f ? std::numeric_limits<float>::infinity() : 1.0f / duration;
  ++count;
}

EmitterRef::EmitterRef(Emitter* emitter) : emitter_(emitter) {
  if (emitter_ != nullptr) Emitter::AddRefTree(emitter_);
}

EmitterRef::~EmitterRef() {
  if (emitter_ != nullptr) Emitter::ReleaseTree(emitter_);
}

EmitterRef& EmitterRef::Assign(Emitter* emitter) {
  // Counting the new tree first keeps it alive when it is the one already held.
  if (emitter != nullptr) Emitter::AddRefTree(emitter);
  Emitter* old = emitter_;
  emitter_ = emitter;
  if (old != nullptr) Emitter::ReleaseTree(old);
  return *this;
}

Emitter::Emitter() : gravity(md::Data().kParticleGravity) {}

Emitter::~Emitter() {
  delete shape;
  shape = nullptr;
  expiryEmitter.Reset();
  trailEmitter.Reset();
}

void Emitter::AddRefTree(Emitter* emitter) {
  ++emitter->refCount;
  if (Emitter* trail = emitter->trailEmitter.get()) AddRefTree(trail);
  if (Emitter* expiry = emitter->expiryEmitter.get()) AddRefTree(expiry);
}

void Emitter::ReleaseTree(Emitter* emitter) {
  --emitter->refCount;
  if (Emitter* trail = emitter->trailEmitter.get()) ReleaseTree(trail);
  if (Emitter* expiry = emitter->expiryEmitter.get()) ReleaseTree(expiry);
  // With root 1 and child 2, the walk leaves 0 and 1; deleting the root then drops the child's
  // last count.
  if (emitter->refCount <= 0) delete emitter;
}

// Attach children before anything references this emitter: a later child lacks the parent's counts
// and would be released too often.
void Emitter::SetChildren(Emitter* trail, Emitter* expiry) {
  flags = 0;
  if (trail != nullptr) {
    trailEmitter.Assign(trail);
    flags |= kEmitterHasTrail;
  }
  if (expiry != nullptr) {
    expiryEmitter.Assign(expiry);
    flags |= kEmitterHasExpiry;
  }
}

}  // namespace game
