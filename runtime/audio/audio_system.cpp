/*
 * Serialises render passes against callback replacement with one mutex, and keeps a per-thread
 * flag that tells a pass whether it may wait.
 */
#include "runtime/audio/audio_system.h"

#include <algorithm>
#include <utility>

namespace loom::audio {

AudioSystem::AudioSystem(system::FunctionDispatcher* dispatcher) : dispatcher_(dispatcher) {}

AudioSystem::~AudioSystem() = default;

void AudioSystem::SetRenderCallback(RenderCallback callback) {
  std::lock_guard lock(render_mutex_);
  render_callback_ = std::move(callback);
}

namespace {
thread_local bool t_passMayWait = true;
}  // namespace

bool PassMayWait() { return t_passMayWait; }

ScopedDevicePass::ScopedDevicePass() : previous_(t_passMayWait) { t_passMayWait = false; }

// Puts back the value it found rather than true, so ending a nested scope leaves the outer one in
// force.
ScopedDevicePass::~ScopedDevicePass() { t_passMayWait = previous_; }

void AudioSystem::RenderPass(PassBuffer out) {
  std::lock_guard lock(render_mutex_);
  // Cleared first, so an empty callback leaves silence.
  std::fill(out.begin(), out.end(), 0.0f);
  if (render_callback_) {
    render_callback_(out);
  }
  ++passes_rendered_;
}

uint64_t AudioSystem::passes_rendered() const {
  std::lock_guard lock(render_mutex_);
  return passes_rendered_;
}

}  // namespace loom::audio
